// termsmultiplets.h - LS terms of f^N (any shell) from the state-label file and the
// J-multiplets they allow, with S, L, seniority and Casimir codes (Judd 1963, ch. 5).
#pragma once

#include <string>
#include <vector>

#include "states/states_shared.h"

// Path of a table in the reduced-matrix-element folder beside the program, found
// without regard to letter case: shell letter + electron count + name ("f3state.lab").
std::string rmeTablePath(const std::string& shellLetterText, int nElectrons, const std::string& name);

// Reads the state-label file at `path` into terms(1..count). A missing file is asked
// for ("get State labels from file "); the answer replaces `path`. Format code < 3:
// header line, fields label, seniority, W, U; >= 3: no header, label = field 2.
// Returns false when no term was read (the Log Book then has "ZERO State LABELS!!!")
// or the terms exceed the list's capacity.
// A file read before with the same stamp (platform::fileStamp) gives the same terms without
// being read again; a file read with a message is read again on the next call.
bool readStateLabels(Int16 formatCode, std::string& path, Int16& count, Array1<termRecord>& terms);
// The number of state-label files read from disk so far (kept ones not counted).
long long stateLabelFileReads();

// The line without outer blanks cut at each run of blanks; fields(1..n).
void splitTermFields(const std::string& line, StrArray& fields);

// 12 g(G2) of a U code (0, 10, 11, 20, ...) and 5 g(R7) of a W code (0, 100, 110, ...);
// an unknown code shows "Invalid Casimir's operator: " / "Invalid Casimir's R7 operator: " and gives 0.
Int16 casimirG2(const std::string& ucode);
Int16 casimirR7(const std::string& wcode);
// The same; `complained` set when the code was refused with the message.
Int16 casimirG2(const std::string& ucode, bool& complained);
Int16 casimirR7(const std::string& wcode, bool& complained);

// S = (2S+1 - 1)/2 from the first character of each label, L from the second.
// An unknown orbital letter shows "UNIDENTIFIED L !!!" ("Error in orbital label")
// and throws ComputationAborted (the calling operation ends, not the program).
void termSL(Int16 count, Array1<termRecord>& terms);

// Orbital quantum number of an orbital letter of "SPDFGHIKLMNOQ" (either case);
// -1 when the letter is none of them; a blank gives 0.
Single orbitalL(const std::string& letter);

// Lists the J-multiplets of terms 1..count (terms in order, J rising) and writes
// the listing to run file 4. Returns false when they exceed the list's capacity.
bool listJmultiplets(CalcRun& crun, Int16 count, const Array1<termRecord>& terms, Int16& nmult,
                     Array1<multipletRecord>& multiplets);

// sqrt(2x + 1).
double sqrt2Jplus1(Single x);
