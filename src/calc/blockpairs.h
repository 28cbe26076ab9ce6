// blockpairs.h - the pairs of basis states of one block that the crystal-field components
// couple: what the recalculations of a fit read of cfMatElem to sum a block's matrix, and what
// the derivatives of its states read to sum each row. One list serves both; it records what it
// was found from, and is taken again only while that holds.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "states/calcrun.h"

struct BlockPairs {
    // A pair (i >= j, the states o+i and o+j) with a slot that is not zero (+0 or -0), in the
    // order of the scan: column j by column, i = j..n down it.
    struct Pair {
        int i, j;
        Single eq;                    // slot 1: the equal-MJ mask of the free-ion rows
        std::uint32_t first, count;  // its crystal-field slots in `slots`
    };
    // A crystal-field slot of a pair that is not zero: slot s + 1 of cfMatElem.
    struct Slot {
        int s;
        Single c;
    };
    std::uint64_t cfWrites = 0;  // cfMatElem's write count, and its bounds, when scanned
    std::array<long, 6> bounds{};
    int o = 0, n = 0, rows = 0;  // the block's states o+1..o+n; crystal-field slots 2..rows+1
    std::vector<Pair> pairs;
    std::vector<Slot> slots;

    // Whether these are the pairs of the block in cfMatElem as it is now.
    bool holdFor(const WriteCountedArray3& cf, int o, int n, int rows) const;
};

// The pairs of states o+1..o+n over the crystal-field slots 2..rows+1 of cfMatElem, scanned
// now (the array read as it is, not counted as a write).
std::shared_ptr<const BlockPairs> scanBlockPairs(const WriteCountedArray3& cf, int o, int n, int rows);
