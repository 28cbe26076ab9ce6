// ptgroups.cpp - reads the site point-group table (RME/crystalgroups.txt) and keeps the
// current group; irrep names in Mulliken (1) and Koster et al. 1963 (2) notation.
#include "input/model/ptgroups.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/inputchecks.h"
#include "input/model/splitlineitems.h"
#include "input/model/installpaths.h"
#include "platform/vbtext.h"
#include "rmetools/rmemanifest.h"

namespace input {

// Turns a comma-separated text table into an array of group records and hands out working copies
// of them. readPtGroupTable flattens the file into one list of values and fills ptGroups from it
// in a single pass; ptGroupNames and makeCurrentGroup then draw on that shared array, so the
// reading has to come first. A run holds its own ptGroupRecord, which setCurrentPtGroup overwrites
// from the array and applyIrNotation relabels in place.
Array1<ptGroupRecord> ptGroups;   // empty until the table is read

namespace {

// The values of a comma-separated file: a value ends at a comma or a line end,
// a quoted value is taken without its quotes.
std::vector<std::string> csvValues(std::istream& in) {
    // Line ends are not kept in the result: an empty line adds one empty value, and so does a
    // comma at the end of a line.
    std::vector<std::string> values;
    std::string line;
    while (std::getline(in, line)) {
        // The blank trimming below does not strip a carriage return, so it would stay on the last
        // value of the line.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::size_t i = 0;
        while (true) {
            std::size_t b = line.find_first_not_of(" \t", i);
            // Commas inside the quotes belong to the value, and text between the closing quote and
            // the next comma is dropped: "A,B" x,C gives A,B and C. Without a closing quote the
            // rest of the line is the value.
            if (b != std::string::npos && line[b] == '"') {
                std::size_t q = line.find('"', b + 1);
                values.push_back(line.substr(b + 1, q == std::string::npos ? std::string::npos : q - b - 1));
                std::size_t c = q == std::string::npos ? std::string::npos : line.find(',', q);
                if (c == std::string::npos) break;
                i = c + 1;
                continue;
            }
            std::size_t c = line.find(',', i);
            std::string v = line.substr(i, c == std::string::npos ? std::string::npos : c - i);
            std::size_t e = v.find_last_not_of(" \t");
            std::size_t s = v.find_first_not_of(" \t");
            values.push_back(s == std::string::npos ? "" : v.substr(s, e - s + 1));
            if (c == std::string::npos) break;
            i = c + 1;
        }
    }
    return values;
}
}  // namespace

// Slots that are not filled later hold four blanks, the same width fixed4 gives to a name.
ptGroupRecord::ptGroupRecord() {
    for (auto& n : irrepNames1) n.fill("    ");
    for (auto& n : irrepNames2) n.fill("    ");
    irrepLabels1.fill("    ");
    irrepLabels2.fill("    ");
}

std::string fixed4(const std::string& s) {
    std::string t = s.substr(0, 4);
    t.resize(4, ' ');
    return t;
}

PtGroupReadResult readPtGroupTable(const std::string& path) {
    PtGroupReadResult r;
    r.path = path;
    ptGroups.redim(1, 35);
    // The names of the irreducible representations label every level: a table that is not the
    // one laid out with the program is not kept.
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        r.fileFound = true;
        r.isFolder = true;
    } else if (std::filesystem::exists(path, ec)) {
        const rmemanifest::Check c = rmemanifest::verify(path);
        if (c.verdict == rmemanifest::Verdict::Damaged) r.damaged = c.why;
    }
    // Through the one bounded read: a named pipe or a device in the table's place is named as
    // damaged, not opened.
    std::string bytes;
    // A folder skips the read and leaves the problem empty, so the later branches test isFolder as
    // well.
    const std::string problem =
        r.isFolder ? std::string() : core::readInputFile(path, "point-group table", core::kMaxRmeTableBytes, bytes);
    std::error_code gone;
    // A failed read of an existing path counts as found but damaged; a missing file stays not
    // found. A reason already given by the manifest check is kept.
    if (!r.isFolder && !problem.empty() && std::filesystem::exists(path, gone)) {
        r.fileFound = true;
        if (r.damaged.empty()) r.damaged = problem;
    }
    std::istringstream in(bytes);
    if (!r.isFolder && problem.empty()) {
        r.fileFound = true;
        std::vector<std::string> v = csvValues(in);
        std::size_t i = 0;
        int n = 0;
        while (i < v.size()) {
            const std::string& val = v[i++];
            if (val.find('[') == std::string::npos || val.find(']') == std::string::npos) continue;
            // The 33rd name line ends the loop before n is raised, so file groups cannot reach the
            // built-in records.
            if (n >= 32) break;  // records 33 and 34 are the program's own
            ++n;
            ptGroupRecord& g = ptGroups(n);
            g.groupname = val;
            g.ptGroupNo = static_cast<Int16>(n);
            std::vector<std::string> lists[4];
            // The four lists are taken by position, whatever they hold, so an empty list still
            // needs its value in the file. Where the file ends early the remaining lists stay
            // empty.
            for (int j = 0; j < 4 && i < v.size(); ++j) lists[j] = splitlineitems(v[i++]);
            for (int nota = 1; nota <= 2; ++nota) {
                const auto& first = lists[nota == 1 ? 0 : 2];
                const auto& second = lists[nota == 1 ? 1 : 3];
                if (nota == 1) {
                    // The counts come from the notation 1 lists and hold for both notations: with
                    // 5 names there and 3 in notation 2, names 4 and 5 of notation 2 become
                    // blanks. The limit of 12 fits arrays whose slot 0 is unused.
                    g.nIrreps1 = static_cast<Int16>(std::min<std::size_t>(first.size(), 12));
                    g.nIrreps2 = static_cast<Int16>(std::min<std::size_t>(second.size(), 12));
                }
                for (int k = 1; k <= g.nIrreps1; ++k) {
                    std::string name = k <= static_cast<int>(first.size()) ? vb::Trim(first[k - 1]) : "";
                    g.irrepNames1[nota][k] = fixed4(name);
                    g.irrepOrder1[k] = static_cast<Int16>(k);
                    if (nota == 1) g.irrepLabels1[k] = fixed4(name);
                }
                // Needs the labels filled just above. Only the first and last are examined: A1g
                // first and T2u last give -1.
                if (nota == 1)
                    g.iparity = (g.nIrreps1 > 0 && g.irrepLabels1[1].find('g') != std::string::npos &&
                                 g.irrepLabels1[g.nIrreps1].find('u') != std::string::npos)
                                    ? -1 : 0;
                for (int k = 1; k <= g.nIrreps2; ++k) {
                    std::string name = k <= static_cast<int>(second.size()) ? vb::Trim(second[k - 1]) : "";
                    g.irrepNames2[nota][k] = fixed4(name);
                    g.irrepOrder2[k] = static_cast<Int16>(k);
                    if (nota == 1) g.irrepLabels2[k] = fixed4(name);
                }
            }
        }
        r.groupsRead = n;
        // The groups are dropped only after counting, and before the two built-in records are
        // named, so those remain available.
        if (!r.damaged.empty()) ptGroups.redim(1, 35);
    }
    ptGroups(kFreeIonGroup).groupname = "Free-ion";
    ptGroups(kFreeIonGroup).ptGroupNo = kFreeIonGroup;
    ptGroups(kUserDefinedGroup).groupname = "User-defined";
    ptGroups(kUserDefinedGroup).ptGroupNo = kUserDefinedGroup;
    return r;
}

PtGroupReadResult readPtGroupTable() { return readPtGroupTable(installedRmeFile("crystalgroups.txt")); }

std::vector<std::string> ptGroupNames() {
    std::vector<std::string> names;
    // Unnamed records are skipped, so a list position is not a group number: after 10 groups from
    // the file, "Free-ion" is the 11th entry but record 33.
    for (int g = 1; g <= 34 && g <= ptGroups.ubound(); ++g)
        if (!ptGroups(g).groupname.empty()) names.push_back(ptGroups(g).groupname);
    return names;
}

void makeCurrentGroup(ptGroupRecord& cur, int g) {
    // A number outside the table (0: no group) leaves no name or representation of the group
    // chosen before.
    if (g >= 1 && g <= 35 && g <= ptGroups.ubound()) cur = ptGroups(g);
    else cur = ptGroupRecord();
    cur.ptGroupNo = static_cast<Int16>(g);
    for (int k = 1; k <= cur.nIrreps1 && k <= 12; ++k) cur.irrepOrder1[k] = static_cast<Int16>(k);
    cur.irrepOrder1[0] = 0;
    for (int k = 1; k <= cur.nIrreps2 && k <= 12; ++k) cur.irrepOrder2[k] = static_cast<Int16>(k);
    cur.irrepOrder2[0] = 0;
}

void setCurrentPtGroup(ptGroupRecord& cur, int g) {
    // Saved first because the copy overwrites the whole record, its notation included.
    Int16 notation = cur.irnotation;
    makeCurrentGroup(cur, g);
    cur.irnotation = notation;
    if (notation >= 1 && notation <= 3) applyIrNotation(cur, notation);
}

void applyIrNotation(ptGroupRecord& cur, Int16 c) {
    cur.irnotation = c;
    // Any other code is stored but leaves the labels as they are. For code 3 the names must
    // already be in the record, since the table reader fills only notations 1 and 2.
    if (c < 1 || c > 3) return;
    for (int i = 1; i <= cur.nIrreps1 && i <= 12; ++i) cur.irrepLabels1[i] = cur.irrepNames1[c][i];
    for (int i = 1; i <= cur.nIrreps2 && i <= 12; ++i) cur.irrepLabels2[i] = cur.irrepNames2[c][i];
}

}  // namespace input
