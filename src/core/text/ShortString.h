#pragma once
// Short strings: at most 255 Windows-1252 characters, stored in records as one length
// byte followed by 255 character bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zib {

inline constexpr std::size_t kShortStringMax = 255;
inline constexpr std::size_t kShortStringField = 256;

// The first 255 characters of a text.
inline std::string CutShort(std::string_view s) {
    return std::string(s.substr(0, kShortStringMax));
}

// Removes every leading and trailing character of code 32 or less.
std::string Trim(std::string_view s);
// The same, as a view of `s`.
std::string_view TrimView(std::string_view s);

// Writes `s` (cut to 255) into a 256-byte field: length byte, characters, zero padding.
void PutShortString(std::uint8_t* field, std::string_view s);
// Reads the significant characters of a 256-byte field.
std::string GetShortString(const std::uint8_t* field);

}  // namespace zib
