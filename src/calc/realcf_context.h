// realcf_context.h - the run-local state of one call of the real-Hamiltonian program,
// shared by its phases (reader, tables, free-ion operators, blocks, listings), and its failures.
#pragma once

#include <string>
#include <vector>

#include "calc/realcf_textfile.h"
#include "calc/runrequest.h"
#include "core/arrays.h"
#include "calc/realcf_errors.h"

// Values of one run of realCFmain shared by its phases.
struct RealCFRun {
    // The request as the run works on it: the names asked for when they were empty are
    // written into it.
    RunRequest req{"", "", "", "", "0", "0", "", 0.0};

    // File 1: the parameter file.
    calcio::InputFile par;

    // Reader results.
    Int16 parFileVersion = 1;
    std::string optionline;
    int optionLineNo = 0;      // the line (from 1) of the option line, 0 without one
    bool ccfTagRead = false;   // the file holds a line after an option line with "/ccf"
    std::string ccfTagLine;    // that line, the correlation tag line
    int ccfTagLineNo = 0;
    Int16 ncfpnorm = 0;          // 0 Wybourne, 1 Stevens, 2 unit operators
    std::string nelecRMEtext;
    bool earlyEnd = false;       // the file ended after the other free-ion parameters
    Int16 ncfLinesAnnounced = 0; // m of the crystal-field count record
    std::vector<std::string> majorNames;  // caption words of the five major free-ion records

    // Option results.
    double ssScale = 1.0;
    bool wrongRankSS = false;
    bool opimkpk = false;
    bool t2correctionWord = false;

    // Free-ion operator set-up.
    double eavBary = 0.0, slaterF2 = 0.0, slaterF4 = 0.0, slaterF6 = 0.0;
    bool refToGround = false;
    DMatrix hamLS, ssTermMat, sooTermMat;

    // Frame.
    bool freeIonOnly = false;
    Int16 totalStates = 0;       // |J MJ> basis size counted before the Hamiltonian phase
    Int16 nlowestvec = 0;
    Int16 nvecout = 0;
};
