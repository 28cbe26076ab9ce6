// ptgroups.h - the site point-group table read from RME/crystalgroups.txt and the
// current group; irreducible-representation names in Mulliken (1) and Koster et al. 1963 (2) notation.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/arrays.h"

namespace input {

// One site point group. Names are fixed 4-character texts (cut or blank-padded).
struct ptGroupRecord {
    std::string groupname;                                   // the name line as read
    std::array<std::array<std::string, 13>, 5> irrepNames1;  // (notation 0..4, irrep 0..12), first list (even N)
    std::array<std::array<std::string, 13>, 5> irrepNames2;  // the same, second list (odd N, double group)
    std::array<std::string, 13> irrepLabels1;                // labels in the notation in use, 1..12
    std::array<std::string, 13> irrepLabels2;
    std::array<Int16, 13> irrepOrder1{};                     // display order, identity after reading
    std::array<Int16, 13> irrepOrder2{};
    Int16 irnotation = 0;   // 1 Mulliken, 2 Koster et al 1963, 3 user, 4 crystal quantum number
    Int16 nIrreps1 = 0;     // at most 12
    Int16 nIrreps2 = 0;
    Int16 iparity = 0;      // -1 when the first list carries g/u labels
    Int16 ptGroupNo = 0;    // 1..35

    ptGroupRecord();
};

// Fixed 4-character text: longer cut, shorter padded with blanks on the right.
std::string fixed4(const std::string& s);

// The table: records 1..35 (33 "Free-ion", 34 "User-defined", 35 never filled);
// empty (ubound 0) until readPtGroupTable has run.
extern Array1<ptGroupRecord> ptGroups;
constexpr int kFreeIonGroup = 33;
constexpr int kUserDefinedGroup = 34;

// Result of reading the table.
struct PtGroupReadResult {
    bool fileFound = false;
    int groupsRead = 0;     // name lines found in the file
    std::string path;       // the path tried
    bool isFolder = false;  // a folder stands in its place
    std::string damaged;    // what differs from its entry in the manifest, or ""; its groups are not kept
};

// Reads the point-group file into ptGroups (records 1..n from the file, then
// 33 "Free-ion" and 34 "User-defined", which are filled even when the file is missing).
// Faults inside the file are skipped silently. A folder in its place is not read; of a file that
// differs from its entry in the manifest of its folder the groups are counted but not kept.
PtGroupReadResult readPtGroupTable(const std::string& path);
// The same on the installed file RME/crystalgroups.txt beside the program.
PtGroupReadResult readPtGroupTable();

// Name lines of records 1..34 in order, as the group box lists them.
std::vector<std::string> ptGroupNames();

// Makes group g (0..35) current in `cur` (a run's curPtGroup) as the calculation programs
// do: `cur` becomes a copy of record g (g outside 1..35, 0 for no group, an empty record under
// number g), the display orders become the identity and the notation of `cur` is applied
// again. Touches no window: the windows show the group of a run once it is published.
void setCurrentPtGroup(ptGroupRecord& cur, int g);
// Copies record g into `cur` (g outside 1..35: an empty record under number g) and
// makes the display orders the identity; no notation re-applied.
void makeCurrentGroup(ptGroupRecord& cur, int g);

// Applies notation c = 1, 2 or 3 to `cur` (labels from the names of that notation).
void applyIrNotation(ptGroupRecord& cur, Int16 c);

}  // namespace input
