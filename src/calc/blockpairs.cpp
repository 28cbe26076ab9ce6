// blockpairs.cpp - the scan of a block's coupled pairs in cfMatElem.
#include "calc/blockpairs.h"

// Compares the write count instead of the contents, so any counted write to the array makes the
// list stale, even one that changed no value.
bool BlockPairs::holdFor(const WriteCountedArray3& cf, int o_, int n_, int rows_) const {
    return cfWrites == cf.writes() && bounds == cf.bounds() && o == o_ && n == n_ && rows == rows_;
}

std::shared_ptr<const BlockPairs> scanBlockPairs(const WriteCountedArray3& counted, int o, int n, int rows) {
    auto made = std::make_shared<BlockPairs>();
    BlockPairs& k = *made;
    const Array3<Single>& cf = counted;  // read without counting a write
    k.cfWrites = counted.writes();
    k.bounds = cf.bounds();
    k.o = o;
    k.n = n;
    k.rows = rows;
    const std::size_t stride = static_cast<std::size_t>(cf.ubound(1) - cf.lbound(1) + 1);
    for (int j = 1; j <= n; ++j) {
        // Starts at slot 1 of the diagonal element; the slots of a pair lie side by side, and the
        // next i is one stride further.
        const Single* column = &cf(1, o + j, o + j);
        for (int i = j; i <= n; ++i) {
            const Single* c = column + static_cast<std::size_t>(i - j) * stride;  // c[s] = slot s + 1
            BlockPairs::Pair pr{i, j, c[0], static_cast<std::uint32_t>(k.slots.size()), 0};
            for (int s = 1; s <= rows; ++s)
                if (c[s] != 0) k.slots.push_back({s, c[s]});
            pr.count = static_cast<std::uint32_t>(k.slots.size()) - pr.first;
            // A pair with only its equal-MJ mask set is kept with count 0; a dropped pair has
            // added no slots, so `first` stays right for the next one.
            if (pr.eq != 0 || pr.count > 0) k.pairs.push_back(pr);
        }
    }
    return made;
}
