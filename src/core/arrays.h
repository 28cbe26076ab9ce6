// arrays.h - dynamic arrays with chosen index bounds (1-based by default),
// the storage of every table of the program. Matrices are column-major, so a
// column (an eigenvector) is contiguous; element (i, j) is read as m(i, j).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

using Single = float;
using Int16 = std::int16_t;

// A one-dimensional array with index range lo..hi (empty when hi < lo).
template <class T>
class Array1 {
public:
    Array1() = default;
    explicit Array1(long hi) { redim(1, hi); }
    Array1(long lo, long hi) { redim(lo, hi); }

    // Re-dimension and clear (every element becomes T()).
    void redim(long hi) { redim(1, hi); }
    void redim(long lo, long hi) {
        lo_ = lo;
        hi_ = hi < lo - 1 ? lo - 1 : hi;
        data_.assign(static_cast<std::size_t>(hi_ - lo_ + 1), T());
    }
    // Re-dimension keeping the elements that stay in range (lower bound unchanged).
    void redimPreserve(long hi) {
        hi_ = hi < lo_ - 1 ? lo_ - 1 : hi;
        data_.resize(static_cast<std::size_t>(hi_ - lo_ + 1), T());
    }
    void clear() { lo_ = 1; hi_ = 0; data_.clear(); }
    // Room for n elements, so that growing to n moves none (bounds and elements unchanged).
    void reserve(long n) {
        if (n > 0) data_.reserve(static_cast<std::size_t>(n));
    }

    long lbound() const { return lo_; }
    long ubound() const { return hi_; }
    long size() const { return hi_ - lo_ + 1; }
    bool empty() const { return hi_ < lo_; }

    T& operator()(long i) { return data_[index(i)]; }
    const T& operator()(long i) const { return data_[index(i)]; }
    T& operator[](long i) { return data_[index(i)]; }
    const T& operator[](long i) const { return data_[index(i)]; }

    void fill(const T& v) { data_.assign(data_.size(), v); }
    T* data() { return data_.data(); }
    const T* data() const { return data_.data(); }
    auto begin() { return data_.begin(); }
    auto end() { return data_.end(); }
    auto begin() const { return data_.begin(); }
    auto end() const { return data_.end(); }

private:
    std::size_t index(long i) const {
        if (i < lo_ || i > hi_)
            throw std::out_of_range("Subscript out of range: " + std::to_string(i));
        return static_cast<std::size_t>(i - lo_);
    }
    long lo_ = 1;
    long hi_ = 0;
    std::vector<T> data_;
};

// A two-dimensional array with index ranges rlo..rhi and clo..chi,
// stored column by column.
template <class T>
class Array2 {
public:
    Array2() = default;
    Array2(long rhi, long chi) { redim(1, rhi, 1, chi); }
    Array2(long rlo, long rhi, long clo, long chi) { redim(rlo, rhi, clo, chi); }

    void redim(long rhi, long chi) { redim(1, rhi, 1, chi); }
    void redim(long rlo, long rhi, long clo, long chi) {
        rlo_ = rlo; rhi_ = rhi < rlo - 1 ? rlo - 1 : rhi;
        clo_ = clo; chi_ = chi < clo - 1 ? clo - 1 : chi;
        data_.assign(static_cast<std::size_t>(rows()) * static_cast<std::size_t>(cols()), T());
    }
    void clear() { rlo_ = clo_ = 1; rhi_ = chi_ = 0; data_.clear(); }

    long lbound(int dim = 1) const { return dim == 1 ? rlo_ : clo_; }
    long ubound(int dim = 1) const { return dim == 1 ? rhi_ : chi_; }
    long rows() const { return rhi_ - rlo_ + 1; }
    long cols() const { return chi_ - clo_ + 1; }
    bool empty() const { return rows() <= 0 || cols() <= 0; }

    T& operator()(long i, long j) { return data_[index(i, j)]; }
    const T& operator()(long i, long j) const { return data_[index(i, j)]; }

    // Contiguous column j (rows rlo..rhi); col(j)[0] is element (rlo, j).
    T* col(long j) { return data_.data() + index(rlo_, j); }
    const T* col(long j) const { return data_.data() + index(rlo_, j); }

    void fill(const T& v) { data_.assign(data_.size(), v); }
    T* data() { return data_.data(); }
    const T* data() const { return data_.data(); }

private:
    std::size_t index(long i, long j) const {
        if (i < rlo_ || i > rhi_ || j < clo_ || j > chi_)
            throw std::out_of_range("Subscript out of range: (" + std::to_string(i) + ", " +
                                    std::to_string(j) + ")");
        return static_cast<std::size_t>(j - clo_) * static_cast<std::size_t>(rows()) +
               static_cast<std::size_t>(i - rlo_);
    }
    long rlo_ = 1, rhi_ = 0, clo_ = 1, chi_ = 0;
    std::vector<T> data_;
};

// A three-dimensional array (used for the packed complex eigenvectors,
// part 1 real and part 2 imaginary), stored with the first index fastest.
template <class T>
class Array3 {
public:
    Array3() = default;
    Array3(long n1, long n2, long n3) { redim(1, n1, 1, n2, 1, n3); }
    void redim(long n1, long n2, long n3) { redim(1, n1, 1, n2, 1, n3); }
    void redim(long l1, long h1, long l2, long h2, long l3, long h3) {
        l_[0] = l1; h_[0] = h1 < l1 - 1 ? l1 - 1 : h1;
        l_[1] = l2; h_[1] = h2 < l2 - 1 ? l2 - 1 : h2;
        l_[2] = l3; h_[2] = h3 < l3 - 1 ? l3 - 1 : h3;
        data_.assign(static_cast<std::size_t>(n(0)) * n(1) * n(2), T());
    }
    void clear() { redim(0, 0, 0); }
    long lbound(int dim) const { return l_[dim - 1]; }
    long ubound(int dim) const { return h_[dim - 1]; }
    // lbound(1), ubound(1), lbound(2), ubound(2), lbound(3), ubound(3).
    std::array<long, 6> bounds() const { return {l_[0], h_[0], l_[1], h_[1], l_[2], h_[2]}; }
    T& operator()(long i, long j, long k) { return data_[index(i, j, k)]; }
    const T& operator()(long i, long j, long k) const { return data_[index(i, j, k)]; }
    T* data() { return data_.data(); }
    const T* data() const { return data_.data(); }

private:
    std::size_t n(int d) const { return static_cast<std::size_t>(h_[d] - l_[d] + 1); }
    std::size_t index(long i, long j, long k) const {
        if (i < l_[0] || i > h_[0] || j < l_[1] || j > h_[1] || k < l_[2] || k > h_[2])
            throw std::out_of_range("Subscript out of range");
        return (static_cast<std::size_t>(k - l_[2]) * n(1) + static_cast<std::size_t>(j - l_[1])) * n(0) +
               static_cast<std::size_t>(i - l_[0]);
    }
    long l_[3] = {1, 1, 1}, h_[3] = {0, 0, 0};
    std::vector<T> data_;
};

// The declarations the program's modules use.
using DArray = Array1<double>;
using SArray = Array1<Single>;
using IArray = Array1<Int16>;
using StrArray = Array1<std::string>;
using DMatrix = Array2<double>;
using SMatrix = Array2<Single>;
using IMatrix = Array2<Int16>;
