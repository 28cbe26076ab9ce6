#!/usr/bin/env python3
# Writes the .xlsx fixtures of the workbook-loader tests as other spreadsheet programs lay out their
# packages, part by part with Python's zipfile (nothing of the program is used). Run by hand in this
# folder, and commit what it writes:
#     python3 make_fixtures.py
#
# Each layout is written for the three tables the program loads from a workbook: observed levels
# (<layout>_levels.xlsx), fitted parameters (<layout>_parameters.xlsx) and a susceptibility table
# (<layout>_chi.xlsx). A second sheet "Notes" holds a decoy table with other numbers, so that a
# reader taking the wrong sheet shows.
#   gnumeric  - _rels/.rels lists the custom and extended properties before the document (their
#               relationship types also hold "officeDocument"), default namespace, shared strings.
#   office    - the order of the common office suites: rId3 extended properties, rId2 core
#               properties, rId1 the document; the workbook's relationships rId3 styles, rId2
#               theme, rId1 the sheet; the spreadsheet namespace under the prefix "x:", attributes
#               in another order, rich-text shared strings with phonetic runs, entities, styles.
#   strict    - the strict namespaces (purl.oclc.org) and relationship types, absolute targets,
#               inline strings, rows and cells without references (positions by order), a formula
#               text cell (t="str").
#   sheetorder - the decoy sheet is the first part in the zip and worksheets/sheet1.xml, the
#               table is sheet2.xml and comes first in the workbook's sheet order.
import zipfile

LEVELS = [
    ["Nd3+:LaF3 levels & more (written by another spreadsheet program)"],
    ["State Label", "Obs.Energy", "Error", "State#"],
    ["4I9/2", 0, 1, 1],
    ["4I9/2", 43.9506, 1, 3],
    ["4I11/2", 1970.62, 1, 11],
    ["4F3/2", "U", 1, None],
]
PARAMETERS = [
    ["Nd3+:LaF3 fitted parameters (written by another spreadsheet program)"],
    ["Parameter", "Opt.", "Initial", "Previous", "Final_fit", "Error"],
    ["F^2", 1, 73018, 73018, 73020.5, 12.25],
    ["Spin-orbit", 1, 885.3, 885.3, 884.75, 0.5],
    ["B22", 0, -48, -48, -48, 0],
]
CHI = [
    ["Magnetic Susceptibility results (unit: emu/mol)", None, None, "2026-12-16", "elsewhere.xlsx"],
    ["Curie Constant C (K*emu/mol):", "C(Average)", "C(x)", "C(y)", "C(z)"],
    ["Value:", 1.5, 1.25, 1.75, 1.5],
    ["X Constant (emu/mol):", "X(Average)", "X(x)", "X(y)", "X(z)"],
    ["Value:", 0.001, 0.002, 0.0015, 0.001],
    ["Temperature/K", "X(Average)", "X(x)", "X(y)", "X(z)"],
    [10, 0.15, 0.125, 0.175, 0.15],
    [100, 0.015, 0.0125, 0.0175, 0.015],
    [300, 0.005, 0.00417, 0.00583, 0.005],
]
DECOY = [
    ["not read: only the first sheet counts"],
    ["State Label", "Obs.Energy", "Error", "State#"],
    ["decoy", 999, 9, 9],
]

T_REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
S_REL = "http://purl.oclc.org/ooxml/officeDocument/relationships"
T_MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
S_MAIN = "http://purl.oclc.org/ooxml/spreadsheetml/main"
PKG_REL = "http://schemas.openxmlformats.org/package/2006/relationships"
CORE = "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties"


def col(c):
    s = ""
    c += 1
    while c:
        c, r = divmod(c - 1, 26)
        s = chr(65 + r) + s
    return s


def esc(t):
    return t.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def rels(items):
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<Relationships xmlns="%s">' % PKG_REL +
            "".join('<Relationship Id="%s" Type="%s" Target="%s"/>' % i for i in items) + "</Relationships>")


CONTENT_TYPES = ('<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                 '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                 '<Default Extension="xml" ContentType="application/xml"/></Types>')
APP = '<?xml version="1.0"?><Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties"><Application>Other</Application></Properties>'
CUSTOM = '<?xml version="1.0"?><Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/custom-properties"/>'
CORE_XML = '<?xml version="1.0"?><cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties"/>'


class Strings:
    def __init__(self):
        self.items = []

    def index(self, t):
        if t not in self.items:
            self.items.append(t)
        return self.items.index(t)


def sheet_shared(rows, strings, prefix="", reverse_attrs=False, styled=False):
    p = prefix + ":" if prefix else ""
    out = []
    for r, row in enumerate(rows):
        cells = []
        for c, v in enumerate(row):
            if v is None:
                continue
            ref = col(c) + str(r + 1)
            if isinstance(v, str):
                attrs = [("r", ref), ("t", "s")]
                body = "<%sv>%d</%sv>" % (p, strings.index(v), p)
            else:
                attrs = [("r", ref)]
                if styled and isinstance(v, float):
                    attrs.append(("s", "1"))
                body = "<%sv>%s</%sv>" % (p, repr(v), p)
            if reverse_attrs:
                attrs.reverse()
            cells.append("<%sc %s>%s</%sc>" % (p, " ".join('%s="%s"' % a for a in attrs), body, p))
        out.append('<%srow r="%d">%s</%srow>' % (p, r + 1, "".join(cells), p))
    ns = ('xmlns:%s="%s"' % (prefix, T_MAIN)) if prefix else ('xmlns="%s"' % T_MAIN)
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<%sworksheet %s><%ssheetData>%s</%ssheetData></%sworksheet>'
            % (p, ns, p, "".join(out), p, p))


def sst(strings, prefix="", rich=False):
    p = prefix + ":" if prefix else ""
    items = []
    for t in strings.items:
        if rich and len(t) > 3:
            # the text in two runs, the second bold, and a phonetic run that is no part of it
            h = len(t) // 2
            items.append("<%ssi><%sr><%st>%s</%st></%sr><%sr><%srPr><%sb/></%srPr><%st xml:space=\"preserve\">%s</%st></%sr>"
                         "<%srPh sb=\"0\" eb=\"1\"><%st>yomi</%st></%srPh></%ssi>"
                         % (p, p, p, esc(t[:h]), p, p, p, p, p, p, p, esc(t[h:]), p, p, p, p, p, p, p))
        else:
            items.append("<%ssi><%st>%s</%st></%ssi>" % (p, p, esc(t), p, p))
    ns = ('xmlns:%s="%s"' % (prefix, T_MAIN)) if prefix else ('xmlns="%s"' % T_MAIN)
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<%ssst %s count="%d" uniqueCount="%d">%s</%ssst>'
            % (p, ns, len(items), len(items), "".join(items), p))


def workbook(sheets, main=T_MAIN, rel=T_REL, prefix=""):
    p = prefix + ":" if prefix else ""
    ns = ('xmlns:%s="%s"' % (prefix, main)) if prefix else ('xmlns="%s"' % main)
    s = "".join('<%ssheet name="%s" sheetId="%d" r:id="%s"/>' % (p, n, k + 1, i) for k, (n, i) in enumerate(sheets))
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<%sworkbook %s xmlns:r="%s"><%ssheets>%s</%ssheets></%sworkbook>'
            % (p, ns, rel, p, s, p, p))


def write(name, parts):
    with zipfile.ZipFile(name, "w", zipfile.ZIP_DEFLATED) as z:
        for part, text in parts:
            z.writestr(part, text)


def gnumeric(name, rows):
    st = Strings()
    data, decoy = sheet_shared(rows, st), sheet_shared(DECOY, st)
    write(name, [
        ("[Content_Types].xml", CONTENT_TYPES),
        ("_rels/.rels", rels([("rId1", T_REL + "/custom-properties", "docProps/custom.xml"),
                              ("rId2", T_REL + "/extended-properties", "docProps/app.xml"),
                              ("rId3", CORE, "docProps/core.xml"),
                              ("rId4", T_REL + "/officeDocument", "xl/workbook.xml")])),
        ("docProps/custom.xml", CUSTOM), ("docProps/app.xml", APP), ("docProps/core.xml", CORE_XML),
        ("xl/workbook.xml", workbook([("Sheet1", "rId1"), ("Notes", "rId2")])),
        ("xl/_rels/workbook.xml.rels", rels([("rId1", T_REL + "/worksheet", "worksheets/sheet1.xml"),
                                             ("rId2", T_REL + "/worksheet", "worksheets/sheet2.xml"),
                                             ("rId3", T_REL + "/styles", "styles.xml"),
                                             ("rId4", T_REL + "/sharedStrings", "sharedStrings.xml")])),
        ("xl/worksheets/sheet1.xml", data), ("xl/worksheets/sheet2.xml", decoy),
        ("xl/sharedStrings.xml", sst(st)),
        ("xl/styles.xml", '<?xml version="1.0"?><styleSheet xmlns="%s"><cellXfs count="1"><xf numFmtId="0"/></cellXfs></styleSheet>' % T_MAIN),
    ])


def office(name, rows):
    st = Strings()
    data, decoy = sheet_shared(rows, st, "x", True, True), sheet_shared(DECOY, st, "x", True)
    styles = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<x:styleSheet xmlns:x="%s">'
              '<x:numFmts count="1"><x:numFmt formatCode="General" numFmtId="164"/></x:numFmts>'
              '<x:cellXfs count="2"><x:xf numFmtId="0"/><x:xf applyNumberFormat="1" numFmtId="164"/></x:cellXfs></x:styleSheet>' % T_MAIN)
    write(name, [
        ("[Content_Types].xml", CONTENT_TYPES),
        ("_rels/.rels", rels([("rId3", T_REL + "/extended-properties", "docProps/app.xml"),
                              ("rId2", CORE, "docProps/core.xml"),
                              ("rId1", T_REL + "/officeDocument", "xl/workbook.xml")])),
        ("docProps/app.xml", APP), ("docProps/core.xml", CORE_XML),
        ("xl/workbook.xml", workbook([("Table", "rId1"), ("Notes", "rId4")], prefix="x")),
        ("xl/_rels/workbook.xml.rels", rels([("rId3", T_REL + "/styles", "styles.xml"),
                                             ("rId2", T_REL + "/theme", "theme/theme1.xml"),
                                             ("rId5", T_REL + "/sharedStrings", "sharedStrings.xml"),
                                             ("rId4", T_REL + "/worksheet", "worksheets/sheet2.xml"),
                                             ("rId1", T_REL + "/worksheet", "worksheets/sheet1.xml")])),
        ("xl/theme/theme1.xml", '<?xml version="1.0"?><a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" name="t"/>'),
        ("xl/worksheets/sheet1.xml", data), ("xl/worksheets/sheet2.xml", decoy),
        ("xl/sharedStrings.xml", sst(st, "x", rich=True)),
        ("xl/styles.xml", styles),
    ])


def sheet_inline(rows, main):
    out = []
    for r, row in enumerate(rows):
        cells = []
        for c, v in enumerate(row):
            if v is None:
                cells.append("<c/>")  # an empty cell keeps the positions after it
            elif isinstance(v, str) and c == 3:
                cells.append('<c t="str"><f>"%s"</f><v>%s</v></c>' % (esc(v), esc(v)))
            elif isinstance(v, str):
                cells.append('<c t="inlineStr"><is><t>%s</t></is></c>' % esc(v))
            else:
                cells.append("<c><v>%s</v></c>" % repr(v))
        out.append("<row>%s</row>" % "".join(cells))
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<worksheet xmlns="%s"><sheetData>%s</sheetData></worksheet>'
            % (main, "".join(out)))


def strict(name, rows):
    write(name, [
        ("[Content_Types].xml", CONTENT_TYPES),
        ("_rels/.rels", rels([("rId2", S_REL + "/extended-properties", "/docProps/app.xml"),
                              ("rId1", S_REL + "/officeDocument", "/xl/workbook.xml")])),
        ("docProps/app.xml", APP),
        ("xl/workbook.xml", workbook([("Levels", "rId7"), ("Notes", "rId8")], S_MAIN, S_REL)),
        ("xl/_rels/workbook.xml.rels", rels([("rId8", S_REL + "/worksheet", "/xl/worksheets/notes.xml"),
                                             ("rId7", S_REL + "/worksheet", "/xl/worksheets/table.xml")])),
        ("xl/worksheets/notes.xml", sheet_inline(DECOY, S_MAIN)),
        ("xl/worksheets/table.xml", sheet_inline(rows, S_MAIN)),
    ])


def sheetorder(name, rows):
    st = Strings()
    decoy, data = sheet_shared(DECOY, st), sheet_shared(rows, st)
    write(name, [
        ("xl/worksheets/sheet1.xml", decoy),
        ("[Content_Types].xml", CONTENT_TYPES),
        ("_rels/.rels", rels([("rId1", T_REL + "/officeDocument", "xl/workbook.xml")])),
        ("xl/workbook.xml", workbook([("Table", "rId2"), ("Notes", "rId1")])),
        ("xl/_rels/workbook.xml.rels", rels([("rId1", T_REL + "/worksheet", "worksheets/sheet1.xml"),
                                             ("rId2", T_REL + "/worksheet", "worksheets/sheet2.xml"),
                                             ("rId3", T_REL + "/sharedStrings", "sharedStrings.xml")])),
        ("xl/sharedStrings.xml", sst(st)),
        ("xl/worksheets/sheet2.xml", data),
    ])


for layout in (gnumeric, office, strict, sheetorder):
    for table, rows in (("levels", LEVELS), ("parameters", PARAMETERS), ("chi", CHI)):
        layout("%s_%s.xlsx" % (layout.__name__, table), rows)
