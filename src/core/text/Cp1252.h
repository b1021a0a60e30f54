#pragma once
// Texts of the catalogue are single-byte Windows-1252 strings; the interface speaks UTF-8.
//
// Conventions used across the core:
//  - record fields, folder values and everything written into generated files are
//    `std::string`s holding Windows-1252 bytes;
//  - messages for the user are UTF-8;
//  - a file system path is the UTF-8 form of a Windows-1252 text (ToFsPath).

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/util/Status.h"

namespace zib {

// Every byte maps to one code point: the 27 letters of 0x80..0x9F to their Unicode
// characters, and the five bytes that Windows-1252 leaves undefined (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) to the control characters of the same number, as Windows itself does.
// The conversion is therefore exact both ways.
std::string Cp1252ToUtf8(std::string_view cp1252);

// UTF-8 to Windows-1252. Fails with a French message that names the first character that
// cannot be held (or says the text is not valid UTF-8). Never replaces a character silently.
Result<std::string> Utf8ToCp1252(std::string_view utf8);

// The offset of the first byte that does not begin a valid UTF-8 sequence (overlong forms
// and surrogates included), or std::string_view::npos when the whole text is valid.
std::size_t FirstInvalidUtf8(std::string_view text);

// Decodes the UTF-8 sequence at text[i] into `cp` and moves `i` past it; returns
// false, leaving `i` alone, when no valid sequence starts there (overlong forms and
// surrogates are not valid).
bool DecodeUtf8(std::string_view text, std::size_t& i, char32_t& cp);

// For texts of the program itself (literal pieces of pages, fixed names), all of which
// Windows-1252 can hold. A character it cannot hold becomes '?'.
std::string Cp1252(std::string_view utf8);

// The path on disk for a Windows-1252 path text.
inline std::string ToFsPath(std::string_view cp1252) { return Cp1252ToUtf8(cp1252); }

// True when no byte of `text` is outside ASCII: the text then reads the same in Windows-1252
// and UTF-8. Eight bytes at a time: a generation asks it of every clip's texts.
inline bool IsAscii(std::string_view text) {
    const char* p = text.data();
    std::size_t n = text.size();
    std::uint64_t bits = 0;
    for (; n >= 8; n -= 8, p += 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        bits |= word;
    }
    for (; n > 0; --n, ++p) bits |= static_cast<unsigned char>(*p);
    return (bits & 0x8080808080808080u) == 0;
}

// The code point a Windows-1252 byte stands for.
char32_t Cp1252CodePoint(unsigned char byte);

// Appends the UTF-8 bytes of one code point.
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace zib
