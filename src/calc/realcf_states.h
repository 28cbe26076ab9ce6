// realcf_states.h - how the real program's crystal-field states were made, kept with the
// run's eigenvectors (StatesRecipe, states/calcrun.h): a command's guard that would otherwise
// keep the eigenvectors it found while the command's calculations replace them keeps this
// instead, and has them made again by the same code in the same mode when it puts the run
// back.
#pragma once

#include <cstdint>

#include "calc/realcf_context.h"
#include "states/calcrun.h"

// The two makers of the real crystal-field eigenvectors: the blocks of a calculation from the
// parameter file (crystalFieldPhase) and a fit's recalculation from the components and the
// values (fastRecalculation).
enum class RealStatesMaker { Blocks, Recalculation };

// A fingerprint of everything the maker's eigenvectors are made from in `crun` (not the mode,
// which the recipe keeps itself): the maker takes it before it starts, while its inputs are
// as it takes them.
std::uint64_t realStatesInputs(RealStatesMaker maker, const CalcRun& crun);

// The maker completed the run's eigenvectors from inputs of fingerprint `inputs` in the mode
// of `run`, and left the run's level records with the fingerprints `records`: the recipe goes
// with them.
void recordRealStates(CalcRun& crun, const RealCFRun& run, RealStatesMaker maker, std::uint64_t inputs,
                      const RecordsFingerprint& records);
