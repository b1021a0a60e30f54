#pragma once
// WAV files made by the tests: a plain 44-byte RIFF header followed by silence.

#include <cstdint>
#include <fstream>
#include <string>

namespace zibtest {

inline void PutLE(std::string& s, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The bytes of a PCM WAV file holding `frames` frames of silence.
inline std::string WavBytes(std::uint32_t rate, std::uint16_t bits, std::uint16_t channels,
                            std::uint32_t frames) {
    const std::uint32_t blockAlign = channels * bits / 8u;
    const std::uint32_t dataBytes = frames * blockAlign;
    std::string s = "RIFF";
    PutLE(s, 36 + dataBytes, 4);
    s += "WAVEfmt ";
    PutLE(s, 16, 4);
    PutLE(s, 1, 2);  // PCM
    PutLE(s, channels, 2);
    PutLE(s, rate, 4);
    PutLE(s, rate * blockAlign, 4);
    PutLE(s, blockAlign, 2);
    PutLE(s, bits, 2);
    s += "data";
    PutLE(s, dataBytes, 4);
    s.append(dataBytes, bits == 8 ? '\x80' : '\0');
    return s;
}

// A WAV file of `seconds` seconds.
inline void WriteWav(const std::string& path, std::uint32_t rate, std::uint16_t bits,
                     std::uint16_t channels, double seconds) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << WavBytes(rate, bits, channels, static_cast<std::uint32_t>(seconds * rate + 0.5));
}

}  // namespace zibtest
