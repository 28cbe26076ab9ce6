// tablecache.h - the program's table cache set aside for a test that needs an empty one: what
// the cache kept when the test began is put back when it ends.
#pragma once

#include <utility>

#include "calc/rmetablecache.h"

namespace testsupport {

class EmptyTableCache {
public:
    EmptyTableCache() : kept_(rmecache::TableCache::shared().takeContents()) {}
    EmptyTableCache(const EmptyTableCache&) = delete;
    EmptyTableCache& operator=(const EmptyTableCache&) = delete;
    ~EmptyTableCache() { rmecache::TableCache::shared().putBackContents(std::move(kept_)); }

private:
    rmecache::TableCache::Contents kept_;
};

}  // namespace testsupport
