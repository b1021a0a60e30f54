/*
 * Converts between Windows-1252 bytes and UTF-8, with code points as the middle step. Towards
 * UTF-8, each byte is looked up and appended as a sequence; the other way, DecodeUtf8 moves an
 * index through the text and ByteFor finds the byte. Utf8ToCp1252 and Cp1252 share that loop but
 * not the outcome of a failure: the first stops with a message, the second puts '?' and goes on.
 */
#include "core/text/Cp1252.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

namespace zib {

namespace {

// Code points of the bytes 0x80..0x9F.
constexpr std::array<char32_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98..9F
};

}  // namespace

// The caller must keep `i` below the size of `s`, since the first byte is read unchecked. After a
// failure `cp` may hold a partial value.
bool DecodeUtf8(std::string_view s, size_t& i, char32_t& cp) {
    auto b0 = static_cast<unsigned char>(s[i]);
    int extra;
    char32_t min;
    if (b0 < 0x80) {
        cp = b0;
        ++i;
        return true;
    } else if ((b0 & 0xE0) == 0xC0) {
        cp = b0 & 0x1F;
        extra = 1;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        cp = b0 & 0x0F;
        extra = 2;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        cp = b0 & 0x07;
        extra = 3;
        min = 0x10000;
    } else {
        return false;
    }
    // The last byte needed is at i + extra, so a sequence cut off by the end of the text fails
    // before any read past it.
    if (i + static_cast<size_t>(extra) >= s.size()) return false;
    for (int k = 1; k <= extra; ++k) {
        auto b = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
        if ((b & 0xC0) != 0x80) return false;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82, then to 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    // `min` catches overlong forms: C0 AF decodes to 0x2F, below the 0x80 where two bytes become
    // necessary.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += static_cast<size_t>(extra) + 1;
    return true;
}

namespace {

// The byte for `cp`, or -1 when there is none. U+20AC is entry 0 of the table and gives 0x80;
// U+0080 is not in it and gives -1.
int ByteFor(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
    for (size_t k = 0; k < kHigh.size(); ++k)
        if (kHigh[k] == cp) return static_cast<int>(0x80 + k);
    return -1;
}

}  // namespace

char32_t Cp1252CodePoint(unsigned char byte) {
    return (byte >= 0x80 && byte <= 0x9F) ? kHigh[byte - 0x80] : byte;
}

std::string Cp1252ToUtf8(std::string_view cp1252) {
    std::string out;
    out.reserve(cp1252.size() + cp1252.size() / 4);
    for (char c : cp1252) AppendUtf8(out, Cp1252CodePoint(static_cast<unsigned char>(c)));
    return out;
}

Result<std::string> Utf8ToCp1252(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        char32_t cp;
        if (!DecodeUtf8(utf8, i, cp))
            return Result<std::string>::Fail("Le texte n'est pas un texte UTF-8 valide.");
        int b = ByteFor(cp);
        if (b < 0) {
            std::string shown;
            AppendUtf8(shown, cp);
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
            return Result<std::string>::Fail(
                "Le caractère « " + shown + " » (" + code +
                ") ne peut pas être enregistré : le jeu de caractères Windows-1252 ne le "
                "contient pas.");
        }
        out.push_back(static_cast<char>(b));
    }
    return out;
}

std::size_t FirstInvalidUtf8(std::string_view text) {
    size_t i = 0;
    char32_t cp;
    while (i < text.size()) {
        // Eight ASCII bytes at a time, the usual case.
        std::uint64_t eight;
        // The mask tests the top bit of each byte, so byte order does not matter. The length test
        // must come first to keep the copy inside the text.
        if (i + 8 <= text.size() &&
            (std::memcpy(&eight, text.data() + i, 8), (eight & 0x8080808080808080u) == 0)) {
            i += 8;
            continue;
        }
        if (!DecodeUtf8(text, i, cp)) return i;
    }
    return std::string_view::npos;
}

std::string Cp1252(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        char32_t cp;
        if (!DecodeUtf8(utf8, i, cp)) {
            out.push_back('?');
            ++i;
            continue;
        }
        int b = ByteFor(cp);
        out.push_back(b < 0 ? '?' : static_cast<char>(b));
    }
    return out;
}

// The value alone sets the length: U+00E9 gives C3 A9. Surrogates and values above 0x10FFFF are
// not checked here.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace zib
