#include "core/text/Fold.h"

#include <array>

#include "core/text/Italics.h"

namespace zib {

namespace {

// For each byte, what it folds to (one or two characters; 0 ends).
struct Table {
    std::array<std::array<char, 3>, 256> to{};
    Table() {
        for (int b = 0; b < 256; ++b) to[b] = {static_cast<char>(b), 0, 0};
        for (int b = 'A'; b <= 'Z'; ++b) to[b][0] = static_cast<char>(b - 'A' + 'a');
        auto set = [&](unsigned char b, const char* s) { to[b] = {s[0], s[0] ? s[1] : '\0', 0}; };
        // The letters of 0xC0..0xDF; 0xE0..0xFF are their lower-case forms, in the same
        // order (null: not a letter, kept).
        static const char* const letters[32] = {
            "a", "a", "a", "a", "a", "a", "ae", "c",     "e", "e", "e", "e", "i", "i", "i",  "i",
            "d", "n", "o", "o", "o", "o", "o",  nullptr, "o", "u", "u", "u", "u", "y", "th", "ss"};
        for (int k = 0; k < 32; ++k) {
            if (!letters[k]) continue;
            set(static_cast<unsigned char>(0xC0 + k), letters[k]);
            set(static_cast<unsigned char>(0xE0 + k), letters[k]);
        }
        set(0xFF, "y");   // ÿ
        set(0x8A, "s");   // Š
        set(0x9A, "s");   // š
        set(0x8E, "z");   // Ž
        set(0x9E, "z");   // ž
        set(0x9F, "y");   // Ÿ
        set(0x8C, "oe");  // Œ
        set(0x9C, "oe");  // œ
    }
};

const Table& T() {
    static const Table table;
    return table;
}

}  // namespace

std::string FoldText(std::string_view cp1252) {
    std::string out;
    out.reserve(cp1252.size());
    const Table& t = T();
    for (unsigned char c : cp1252) {
        const auto& f = t.to[c];
        out += f[0];
        if (f[1]) out += f[1];
    }
    return out;
}

namespace {

// Removes every `tag` from `text` in place, the occurrences found left to right without
// going back over a join (as SansBalisesItaliques does).
void RemoveAllInPlace(std::string& text, std::string_view tag) {
    std::size_t w = 0;
    for (std::size_t r = 0; r < text.size();) {
        if (text.compare(r, tag.size(), tag) == 0) {
            r += tag.size();
            continue;
        }
        text[w++] = text[r++];
    }
    text.resize(w);
}

}  // namespace

std::string LooseForm(std::string_view cp1252) {
    std::string out, work;
    LooseForm(cp1252, out, work);
    return out;
}

void LooseForm(std::string_view cp1252, std::string& out, std::string& work) {
    work.clear();
    const Table& t = T();
    bool tag = false;
    for (unsigned char c : cp1252) {
        const auto& f = t.to[c];
        work += f[0];
        if (f[1]) work += f[1];
        tag = tag || c == '<';
    }
    if (tag) {
        RemoveAllInPlace(work, "<i>");
        RemoveAllInPlace(work, "</i>");
    }
    out.clear();
    bool blank = false;
    for (unsigned char c : work) {
        if (c <= 32) {
            blank = true;
            continue;
        }
        if (blank && !out.empty()) out += ' ';
        blank = false;
        out += static_cast<char>(c);
    }
}

}  // namespace zib
