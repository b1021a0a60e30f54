/*
 * Rewrites control characters and bytes that are not valid UTF-8 in a visible "^X" or "M-" form,
 * and copies the other text unchanged. `plain` marks where the text not yet copied begins; it is
 * flushed before each rewritten character and once at the end.
 */
#include "core/text/VisibleControls.h"

#include "core/text/Cp1252.h"

namespace zib {

namespace {

// The form of a seven-bit code: a control as "^X", DEL as "^?", anything else itself.
void AppendLow(std::string& out, unsigned char low) {
    // Adding 0x40 gives the printable partner: 0x1B becomes "^[".
    if (low < 0x20) {
        out += '^';
        out += static_cast<char>(low + 0x40);
    } else if (low == 0x7F) {
        out += "^?";
    } else {
        out += static_cast<char>(low);
    }
}

}  // namespace

void AppendVisibleControls(std::string& out, std::string_view text) {
    // Runs of plain characters are appended whole.
    std::size_t plain = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b >= 0x20 && b < 0x7F) {
            ++i;
            continue;
        }
        std::size_t next = i;
        char32_t cp = 0;
        // Decoding moves `next`, not `i`, because `i` still marks the end of the plain run to
        // copy.
        const bool valid = b < 0x80 || DecodeUtf8(text, next, cp);
        if (b >= 0x80 && valid && cp >= 0xA0) {
            i = next;
            continue;
        }
        out.append(text.substr(plain, i - plain));
        if (b < 0x80) {
            AppendLow(out, b);  // C0 or DEL
            i += 1;
        } else if (valid) {
            out += "M-";  // C1: U+0080..U+009F
            AppendLow(out, static_cast<unsigned char>(cp - 0x80));
            i = next;
        } else {
            // Only one byte is consumed, so decoding resumes at the next: a lone 0xE9 gives "M-i".
            out += "M-";
            AppendLow(out, static_cast<unsigned char>(b - 0x80));
            i += 1;
        }
        plain = i;
    }
    out.append(text.substr(plain));
}

std::string VisibleControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    AppendVisibleControls(out, text);
    return out;
}

}  // namespace zib
