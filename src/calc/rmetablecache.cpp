// rmetablecache.cpp - the kept tables of reduced matrix elements (see rmetablecache.h).
#include "calc/rmetablecache.h"

#include <cstring>

#include "states/calcrun.h"
#include "states/states_shared.h"

namespace rmecache {

namespace {
// Enough for every table of a few configurations (about 20 per configuration).
constexpr std::size_t kMaxEntries = 64;

// Copies the value's raw bytes at a fixed width, so T must be a plain type without padding.
template <class T>
void appendBytes(std::string& out, const T& v) {
    char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    out.append(b, sizeof(T));
}

// Compares by bits instead of by value: -0.0 equals 0.0 but has its sign bit set, so it is kept as
// an element and comes back exactly.
std::uint64_t bitsOf(double v) {
    std::uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}
}  // namespace

// The length goes in front of the text. Without it, "ab" then "c" and "a" then "bc" would give the
// same bytes, and two different readings would share a table.
Context& Context::add(const std::string& s) {
    appendBytes(bytes_, static_cast<std::uint64_t>(s.size()));
    bytes_ += s;
    return *this;
}
Context& Context::add(double v) {
    appendBytes(bytes_, v);
    return *this;
}
// No mark of the type is stored, so the code that looks up a table and the code that keeps it must
// add the same items in the same order.
Context& Context::add(long long v) {
    appendBytes(bytes_, v);
    return *this;
}
// nTerms goes in first and fixes how many term entries follow. LSterms must reach from 1 to
// nTerms.
Context& Context::addTerms(const CalcRun& crun) {
    add(static_cast<long long>(crun.nTerms)).add(static_cast<long long>(crun.spinMultMin)).add(static_cast<double>(crun.shellL));
    for (int t = 1; t <= crun.nTerms; ++t) {
        const termRecord& r = crun.LSterms(t);
        add(static_cast<double>(r.S)).add(static_cast<double>(r.L));
        add(static_cast<long long>(r.icasimirG2)).add(static_cast<long long>(r.icasimirR7));
    }
    return *this;
}

TableCache& TableCache::shared() {
    static TableCache cache;
    return cache;
}

// The caller must hold mutex_, and the pointer is good only while it does. Each combination of
// kind, path and context has at most one entry, so the first match decides: with another stamp the
// answer is nullptr, and the outdated entry stays until slot replaces it or it is dropped.
TableCache::Entry* TableCache::find(const std::string& path, const platform::FileStamp& stamp, const Context& ctx,
                                    bool matrix) {
    for (Entry& e : entries_)
        if (e.matrix == matrix && e.path == path && e.ctx == ctx.bytes()) return e.stamp == stamp ? &e : nullptr;
    return nullptr;
}

// Call with mutex_ held. An entry of the same key is removed before the size is tested, so
// renewing a table in a full cache pushes no other one out. The entry returned is new and empty,
// which lets keepMatrix simply append to its rows.
TableCache::Entry& TableCache::slot(const std::string& path, const Context& ctx, bool matrix) {
    auto& es = entries_;
    for (auto it = es.begin(); it != es.end(); ++it)
        if (it->matrix == matrix && it->path == path && it->ctx == ctx.bytes()) {
            es.erase(it);
            break;
        }
    // At 64 entries the front one goes. The order is that of keeping, as a lookup does not move an
    // entry back.
    if (es.size() >= kMaxEntries) es.pop_front();
    es.emplace_back();
    Entry& e = es.back();
    e.path = path;
    e.ctx = ctx.bytes();
    e.matrix = matrix;
    return e;
}

bool TableCache::findMatrix(const std::string& path, const platform::FileStamp& stamp, const Context& ctx,
                            DMatrix& m) {
    std::lock_guard<std::mutex> lock(mutex_);
    const Entry* e = find(path, stamp, ctx, true);
    // A matrix with other bounds counts as not found. It is left untouched, so the caller can
    // still fill it from the file.
    if (!e || m.lbound(1) != e->lo1 || m.ubound(1) != e->hi1 || m.lbound(2) != e->lo2 || m.ubound(2) != e->hi2)
        return false;
    // Only non-zero elements are stored, so older values in m would survive without this.
    matZero(m);
    for (std::size_t k = 0; k < e->rows.v.size(); ++k) m(e->rows.ij[2 * k], e->rows.ij[2 * k + 1]) = e->rows.v[k];
    return true;
}

void TableCache::keepMatrix(const std::string& path, const platform::FileStamp& stamp, const Context& ctx,
                            const DMatrix& m) {
    // A table whose stamp is not marked settled is not kept, and the next run reads its file
    // again.
    if (!stamp.settled) return;
    std::lock_guard<std::mutex> lock(mutex_);
    Entry& e = slot(path, ctx, true);
    e.stamp = stamp;
    e.lo1 = m.lbound(1);
    e.hi1 = m.ubound(1);
    e.lo2 = m.lbound(2);
    e.hi2 = m.ubound(2);
    // A matrix uses the row form with one number per row: element k has its indices at ij[2k] and
    // ij[2k+1] and its value at v[k].
    e.rows.per = 1;
    for (long i = e.lo1; i <= e.hi1; ++i)
        for (long j = e.lo2; j <= e.hi2; ++j)
            if (bitsOf(m(i, j)) != 0) {
                e.rows.ij.push_back(static_cast<std::int32_t>(i));
                e.rows.ij.push_back(static_cast<std::int32_t>(j));
                e.rows.v.push_back(m(i, j));
            }
}

std::optional<Rows> TableCache::findRows(const std::string& path, const platform::FileStamp& stamp,
                                         const Context& ctx) {
    std::lock_guard<std::mutex> lock(mutex_);
    const Entry* e = find(path, stamp, ctx, false);
    if (!e) return std::nullopt;
    // The copy is made while the lock is held, so the caller's rows stay valid when the entry is
    // later replaced or dropped.
    return e->rows;
}

void TableCache::keepRows(const std::string& path, const platform::FileStamp& stamp, const Context& ctx, Rows rows) {
    if (!stamp.settled) return;
    std::lock_guard<std::mutex> lock(mutex_);
    Entry& e = slot(path, ctx, false);
    e.stamp = stamp;
    e.rows = std::move(rows);
}

void TableCache::countRead() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++reads_;
}

// The count runs on over clear and takeContents, so a caller measures reads by the difference
// between two calls.
long long TableCache::freshReads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return reads_;
}

// An empty stamp is a state like any other: a key noted twice without a stamp gives true, then
// false.
bool TableCache::firstNotice(const std::string& key, const std::optional<platform::FileStamp>& stamp) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = notices_.find(key);
    if (it != notices_.end() && it->second == stamp) return false;
    constexpr std::size_t kMaxNotices = 4096;
    // A full list is forgotten as a whole, which bounds its memory; the price is that a notice
    // already given may be given once more.
    if (notices_.size() >= kMaxNotices) notices_.clear();
    notices_[key] = stamp;
    return true;
}

TableCache::Contents TableCache::takeContents() {
    std::lock_guard<std::mutex> lock(mutex_);
    Contents c{std::move(entries_), std::move(notices_)};
    // A moved-from container may still hold something, so both are emptied explicitly to keep the
    // promise that the cache is left empty.
    entries_.clear();
    notices_.clear();
    return c;
}

// Tables and notices gathered since takeContents are discarded, not merged.
void TableCache::putBackContents(Contents contents) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_ = std::move(contents.entries);
    notices_ = std::move(contents.notices);
}

void TableCache::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
    notices_.clear();
}

}  // namespace rmecache
