// fingerprint.h - a 64-bit fingerprint of bytes, for telling cheaply whether an array or a set
// of values is still the one it was (never for security).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace core {

inline constexpr std::uint64_t kFingerprintSeed = 1469598103934665603ULL;

// Four multiply-xor lanes over 32-byte strides (fast on arrays of many megabytes), folded
// together with the tail; `h` chains one fingerprint onto another.
inline std::uint64_t fingerprint(const void* data, std::size_t bytes, std::uint64_t h = kFingerprintSeed) {
    constexpr std::uint64_t P = 1099511628211ULL;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    std::uint64_t lane[4] = {h, h ^ 0x9e3779b97f4a7c15ULL, h ^ 0xc2b2ae3d27d4eb4fULL, h ^ 0x165667b19e3779f9ULL};
    std::size_t i = 0;
    for (; i + 32 <= bytes; i += 32)
        for (int k = 0; k < 4; ++k) {
            std::uint64_t w;
            std::memcpy(&w, p + i + 8 * k, 8);
            lane[k] = (lane[k] ^ w) * P;
            lane[k] ^= lane[k] >> 29;
        }
    std::uint64_t r = bytes;
    for (int k = 0; k < 4; ++k) r = ((r ^ lane[k]) * P) ^ (r >> 31);
    for (; i < bytes; ++i) r = (r ^ p[i]) * P;
    return r;
}

// The first `count` elements of an array with data().
template <class A>
std::uint64_t fingerprintOf(const A& a, std::size_t count, std::uint64_t h = kFingerprintSeed) {
    return count == 0 ? h : fingerprint(a.data(), count * sizeof(*a.data()), h);
}

// A fingerprint of many small values, gathered into a buffer and taken a buffer at a time
// (chained), which is as fast as over one array: for the fields of many records.
class Fingerprinter {
public:
    explicit Fingerprinter(std::uint64_t h = kFingerprintSeed) : h_(h) {}
    void bytes(const void* p, std::size_t k) {
        if (n_ + k > sizeof buf_) flush();
        if (k > sizeof buf_) {
            h_ = fingerprint(p, k, h_);
            return;
        }
        std::memcpy(buf_ + n_, p, k);
        n_ += k;
    }
    template <class T>
    void value(const T& v) {
        bytes(&v, sizeof v);
    }
    std::uint64_t result() {
        flush();
        return h_;
    }

private:
    void flush() {
        if (n_ > 0) h_ = fingerprint(buf_, n_, h_);
        n_ = 0;
    }
    unsigned char buf_[4096];
    std::size_t n_ = 0;
    std::uint64_t h_;
};

}  // namespace core
