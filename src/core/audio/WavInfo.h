#pragma once
// What the program knows of a WAV file: its format (sample rate, bits per sample, channels),
// its length in frames and its duration. Only the header is read.
//
// The site's own format is 11 025 bytes per second (11 025 Hz, 8 bits, mono); the pages
// work out the duration of such a clip from its size. A clip of any other format shows its
// real duration, frames / sample rate.

#include <cstdint>
#include <string>

#include "core/time/DateTime.h"
#include "core/util/Status.h"

namespace zib {

inline constexpr std::int64_t kSiteBytesPerSecond = 11025;

struct WavFacts {
    std::int32_t sampleRate = 0;  // Hz
    std::int32_t channels = 0;
    std::int32_t bits = 0;  // bits per sample; 0 when the coding has no fixed width
    bool floating = false;  // samples are floating-point numbers
    std::int64_t frames = 0;

    // frames / sampleRate, in seconds.
    double Duration() const {
        return sampleRate > 0 ? static_cast<double>(frames) / sampleRate : 0.0;
    }
    // Bytes of sound per second; 0 when the coding has no fixed width.
    std::int64_t BytesPerSecond() const {
        return static_cast<std::int64_t>(sampleRate) * channels * bits / 8;
    }
    bool IsSiteFormat() const { return BytesPerSecond() == kSiteBytesPerSecond; }
    bool operator==(const WavFacts&) const = default;
};

// Reads the header of the WAV file at `fsPath` (a path on disk). The file is opened without
// blocking and must be a plain file. On failure, the reason in French (UTF-8), such as
// "fichier introuvable" or "en-tête WAV tronqué ou mal formé". `fileSize`, when given,
// receives the file's size in bytes as soon as the file is open (also when its header then
// cannot be read).
Status ReadWavFacts(const std::string& fsPath, WavFacts& out, std::int64_t* fileSize = nullptr);

// True when the failure of ReadWavFacts came from a missing file.
bool IsMissingFileError(const Status& status);

// For the user (UTF-8): "3,00 s, 11 025 Hz, 8 bits, mono", with the regional decimal
// separator.
std::string DescribeWav(const WavFacts& facts, const RegionalSettings& regional);

// A whole number with its thousands set apart by spaces: 44100 gives "44 100".
std::string GroupThousands(std::int64_t value);

}  // namespace zib
