/*
 * Builds link text from a Windows-1252 name by copying the unreserved characters and escaping the
 * UTF-8 bytes of the rest.
 */
#include "core/text/PercentEncode.h"

#include "core/text/Cp1252.h"

namespace zib {

namespace {

// Explicit ranges rather than the C library's letter tests, whose answer for bytes above 0x7F can
// depend on the locale.
bool Kept(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

void Escape(std::string& out, unsigned char c) {
    static const char kHex[] = "0123456789ABCDEF";
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

}  // namespace

std::string PercentEncode(std::string_view cp1252) {
    std::string out;
    out.reserve(cp1252.size());
    for (unsigned char c : cp1252) {
        if (Kept(c)) {
            out += static_cast<char>(c);
        } else if (c < 0x80) {
            // An ASCII character is its own UTF-8 byte, so a space gives "%20" and a slash "%2F".
            Escape(out, c);
        } else {
            // One byte above 0x7F becomes several escapes: 0xE9 gives "%C3%A9".
            for (unsigned char b :
                 Cp1252ToUtf8(std::string_view(reinterpret_cast<const char*>(&c), 1)))
                Escape(out, b);
        }
    }
    return out;
}

}  // namespace zib
