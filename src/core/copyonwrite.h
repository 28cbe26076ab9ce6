// copyonwrite.h - a value whose copies share its contents until one of them is written: a copy
// costs a pointer, and the first write to a copy whose contents another copy shares gives it
// contents of its own (a copy of the shared ones, or fresh ones where the write replaces them
// all). Reads go through const access only, so a read never unshares; the only non-const
// references are those write() and fresh() give, which count as a write.
//
// For the large tables of a run (operator matrices, reduced-matrix-element tables) that the
// copies a command keeps of the run share with the run itself, so that keeping a run as found
// never copies them and the run it puts back holds exactly what it found.
//
// A reference from write() or fresh() is the copy's own only until the copy is copied again:
// write through it before taking another copy, not after.
#pragma once

#include <memory>
#include <utility>

template <class T>
class CopyOnWrite {
public:
    CopyOnWrite() = default;
    CopyOnWrite(const CopyOnWrite&) = default;
    CopyOnWrite(CopyOnWrite&& o) noexcept : p_(std::exchange(o.p_, emptyContents())) {}
    CopyOnWrite& operator=(const CopyOnWrite&) = default;
    CopyOnWrite& operator=(CopyOnWrite&& o) noexcept {
        if (this != &o) p_ = std::exchange(o.p_, emptyContents());
        return *this;
    }
    // Contents replaced as a whole.
    CopyOnWrite& operator=(const T& v) {
        fresh() = v;
        return *this;
    }
    CopyOnWrite& operator=(T&& v) {
        fresh() = std::move(v);
        return *this;
    }

    // ------------------------------------------------------------ reading
    const T& get() const { return *p_; }
    operator const T&() const { return *p_; }
    const T* operator->() const { return p_.get(); }
    template <class... I>
    decltype(auto) operator()(I... i) const {
        return get()(i...);
    }
    template <class... A>
    auto lbound(A... a) const {
        return get().lbound(a...);
    }
    template <class... A>
    auto ubound(A... a) const {
        return get().ubound(a...);
    }
    auto rows() const { return get().rows(); }
    auto cols() const { return get().cols(); }
    auto size() const { return get().size(); }
    auto empty() const { return get().empty(); }
    auto bounds() const { return get().bounds(); }
    auto data() const { return get().data(); }
    template <class J>
    auto col(J j) const {
        return get().col(j);
    }

    // ------------------------------------------------------------ writing
    // The contents for a write that keeps them: a copy of shared ones first.
    T& write() {
        if (p_.use_count() > 1) p_ = std::make_shared<T>(*p_);
        return *p_;
    }
    // The contents for a write that replaces them all: fresh ones instead of shared ones.
    T& fresh() {
        if (p_.use_count() > 1) p_ = std::make_shared<T>();
        return *p_;
    }
    // Re-dimensioned and cleared, emptied: the contents are replaced.
    template <class... A>
    void redim(A... a) {
        fresh().redim(a...);
    }
    void clear() { fresh().clear(); }

    // ------------------------------------------------------------ sharing
    // Another copy shares the contents (the next write gives this one its own).
    bool sharesContents() const { return p_.use_count() > 1 && p_ != emptyContents(); }
    // The two hold the very same contents (not equal ones: the same).
    bool sharesWith(const CopyOnWrite& o) const { return p_ == o.p_; }

private:
    // The empty contents every new or moved-from value starts from (shared, so never written).
    static const std::shared_ptr<T>& emptyContents() {
        static const std::shared_ptr<T> empty = std::make_shared<T>();
        return empty;
    }
    std::shared_ptr<T> p_ = emptyContents();
};
