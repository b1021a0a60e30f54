/*
 * Trims texts and copies them to and from fixed 256-byte record fields.
 */
#include "core/text/ShortString.h"

#include <algorithm>
#include <cstring>

namespace zib {

std::string_view TrimView(std::string_view s) {
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    size_t b = 0, e = s.size();
    while (b < e && blank(s[b])) ++b;
    while (e > b && blank(s[e - 1])) --e;
    // For a text of blanks only, `b` has reached `e` and the view is empty.
    return s.substr(b, e - b);
}

std::string Trim(std::string_view s) { return std::string(TrimView(s)); }

void PutShortString(std::uint8_t* field, std::string_view s) {
    size_t n = std::min(s.size(), kShortStringMax);
    field[0] = static_cast<std::uint8_t>(n);
    std::memcpy(field + 1, s.data(), n);
    // Clears the rest, so that nothing of a longer earlier text stays in the field.
    std::memset(field + 1 + n, 0, kShortStringMax - n);
}

std::string GetShortString(const std::uint8_t* field) {
    return std::string(reinterpret_cast<const char*>(field + 1), field[0]);
}

}  // namespace zib
