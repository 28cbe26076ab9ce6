// textboxsave.cpp - the proposals and the save of the converter windows' text boxes.
#include <QFileInfo>
#include <algorithm>
#include <QTextEdit>

#include "platform/atomicfile.h"
#include "platform/qt/dialogs.h"
#include "windows/toolcommands.h"

namespace toolwindows {

namespace {

// The path up to the last "." of its file name; empty when the file name has none.
QString stemOf(const QString& path) {
    // Either separator counts, so a dot in a folder name is not taken for an extension:
    // "run.1/case" has its dot at 3 and slash at 5, giving an empty stem.
    const int slash = std::max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
    const int dot = path.lastIndexOf('.');
    if (dot <= slash) return QString();
    return path.left(dot);
}

}  // namespace

// Puts the window's own extension before the family pattern, unless it is empty or equals the
// family, which would list it twice. ".inm" with "*.in*" gives "*.inm;*.in*".
QString textBoxSaveFilter(const QString& caption, const QString& fext, const QString& family) {
    const QString patterns = fext.isEmpty() || "*" + fext == family ? family : "*" + fext + ";" + family;
    return caption + "|" + patterns + "|All files|*.*";
}

// Without a stem the proposed name stays empty, while title and filter are still filled.
SaveProposal wien2kSaveProposal(const QString& inputPath, const QString& fext, const QString& dtitle) {
    SaveProposal p;
    const QString stem = stemOf(inputPath);
    if (!stem.isEmpty()) p.name = stem + fext;
    p.title = dtitle;
    p.filter = textBoxSaveFilter("Wien2k files", fext, fext == ".vorb" ? "*.vorb" : "*.in*");
    return p;
}

// Any extension but ".dat" is handled like the Wien2k case. For ".dat", outputTag picks the file
// name and title; an unlisted tag keeps dtitle and proposes the stem plus ".dat".
SaveProposal molcasSaveProposal(const QString& inputPath, const QString& outputTag, const QString& fext,
                                const QString& dtitle) {
    SaveProposal p;
    const QString stem = stemOf(inputPath);
    p.title = dtitle;
    if (fext != ".dat") {
        if (!stem.isEmpty()) p.name = stem + fext;
        p.filter = textBoxSaveFilter("Molcas files", fext, "*.log");
        return p;
    }
    p.filter = "Molcas output files|*.dat|All files|*.*";
    struct Kind { const char* digit; const char* name; const char* title; };
    static const Kind kinds[] = {
        {"0", "energy.dat", "Save Molcas output energies"},
        {"1", "Ematrix.dat", "Save Molcas output energy matrix"},
        {"2", "Root.dat", "Save Molcas output root coeffs matrix"},
        {"3", "MO.dat", "Save Molcas output molecular orbitals matrix"},
        {"4", "Combined.dat", "Save Molcas combined output for extraction of CFPs"},
    };
    for (const Kind& k : kinds)
        if (outputTag == QLatin1String(k.digit)) {
            // "run/case.log" with tag "0" proposes "run/case_energy.dat"; with no stem the bare
            // name stands.
            p.name = stem.isEmpty() ? QString(k.name) : stem + "_" + k.name;
            p.title = k.title;
            return p;
        }
    if (!stem.isEmpty()) p.name = stem + ".dat";
    return p;
}

// Returns the saved path. An empty result means no box, a cancelled dialog or a failed write; only
// the last sets *error, so a caller that must tell them apart should pass it in empty.
QString saveTextBox(QWidget* window, QTextEdit* box, const SaveProposal& proposal, QString* error) {
    if (!box) return QString();
    const QString path = qtdialogs::dialogs().saveFile(window, proposal.title, qtdialogs::qtFilter(proposal.filter),
                                                       proposal.name);
    if (path.isEmpty()) return QString();
    // Line feeds as the box holds them: the converters' files are read by Unix programs.
    const QString text = box->toPlainText();
    // The writer reports success as an empty string; toStdString makes the text UTF-8.
    const std::string err = platform::writeFileAtomically(path.toStdString(), text.toStdString());
    if (!err.empty()) {
        if (error) *error = QString::fromStdString(err);
        return QString();
    }
    return path;
}

}  // namespace toolwindows
