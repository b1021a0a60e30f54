#pragma once
// Little-endian fields of the program's binary files: the catalogue's records, the
// settings store's values and the headers of WAV files.

#include <cstdint>
#include <cstring>

namespace zib {

// The unsigned number held in the `bytes` bytes at `p`, least significant first.
inline std::uint64_t GetLe(const std::uint8_t* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// Writes the low `bytes` bytes of `v` at `p`, least significant first.
inline void PutLe(std::uint8_t* p, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline std::uint16_t GetUint16LE(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(GetLe(p, 2));
}
inline std::uint32_t GetUint32LE(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(GetLe(p, 4));
}
inline std::int32_t GetInt32LE(const std::uint8_t* p) {
    return static_cast<std::int32_t>(GetUint32LE(p));
}
inline void PutInt32LE(std::uint8_t* p, std::int32_t v) {
    PutLe(p, static_cast<std::uint32_t>(v), 4);
}

// An IEEE 754 double stored least significant byte first.
inline double GetDoubleLE(const std::uint8_t* p) {
    const std::uint64_t u = GetLe(p, 8);
    double d;
    std::memcpy(&d, &u, sizeof d);
    return d;
}
inline void PutDoubleLE(std::uint8_t* p, double v) {
    std::uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    PutLe(p, u, 8);
}

}  // namespace zib
