// rmetablecache.h - tables of reduced matrix elements kept between runs. A table is read and
// checked once; later runs of the same configuration take the kept numbers as long as the file
// keeps its stamp (device, inode, size, modification and change times). A changed, replaced or
// removed file is read (and checked) again; a table that failed to read or was refused is never
// kept, so its refusal reaches the user on every run.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "states/calcrun.h"
#include "core/matrix.h"
#include "platform/paths.h"

namespace rmecache {

// Everything besides the file's content that a reading depends on (table kind, items per row,
// electron count, the LS terms and their filter, bounds of the destination), as exact bytes.
class Context {
public:
    Context& add(const std::string& s);
    Context& add(double v);
    Context& add(long long v);
    // The state list LSterms(1..nTerms) (S, L, Casimir labels), nTerms, spinMultMin, shellL.
    Context& addTerms(const CalcRun& crun);
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};

// One kept table: an LS matrix (its non-zero elements by bit pattern) or checked rows.
struct Rows {
    std::vector<std::int32_t> ij;  // i, j of each row
    std::vector<double> v;         // the row's numbers, `per` of them each
    int per = 0;
};

class TableCache {
public:
    // The cache of the program's table readers.
    static TableCache& shared();

    // The kept LS matrix of `path` read into `m` (zeroed first; same bounds as when kept).
    bool findMatrix(const std::string& path, const platform::FileStamp& stamp, const Context& ctx, DMatrix& m);
    void keepMatrix(const std::string& path, const platform::FileStamp& stamp, const Context& ctx, const DMatrix& m);
    // The kept rows of `path` (a copy); nothing when not kept.
    std::optional<Rows> findRows(const std::string& path, const platform::FileStamp& stamp, const Context& ctx);
    void keepRows(const std::string& path, const platform::FileStamp& stamp, const Context& ctx, Rows rows);

    // True the first time `key` is noted with `stamp` (or after the stamp changed, or after a
    // clear), false on the same again: what was said about a file in that state is not said again.
    bool firstNotice(const std::string& key, const std::optional<platform::FileStamp>& stamp);

    // Counts the tables read from their files (the readers call it on every fresh read).
    void countRead();
    long long freshReads() const;
    void clear();

private:
    TableCache() = default;
    struct Entry {
        std::string path;
        std::string ctx;
        bool matrix = false;
        platform::FileStamp stamp;
        long lo1 = 0, hi1 = -1, lo2 = 0, hi2 = -1;
        Rows rows;  // of a matrix: i, j and value of its non-zero elements
    };

public:
    // What the cache keeps (tables and notices), taken out whole, which leaves the cache empty,
    // and put back later in place of what it kept then.
    struct Contents {
        std::deque<Entry> entries;
        std::map<std::string, std::optional<platform::FileStamp>> notices;
    };
    Contents takeContents();
    void putBackContents(Contents contents);

private:
    Entry* find(const std::string& path, const platform::FileStamp& stamp, const Context& ctx, bool matrix);
    Entry& slot(const std::string& path, const Context& ctx, bool matrix);

    mutable std::mutex mutex_;
    std::deque<Entry> entries_;  // oldest first
    std::map<std::string, std::optional<platform::FileStamp>> notices_;
    long long reads_ = 0;
};

}  // namespace rmecache
