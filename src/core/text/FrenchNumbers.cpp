#include "core/text/FrenchNumbers.h"

#include <cmath>
#include <cstdio>

namespace zib {

std::string GroupDigits(std::int64_t n) {
    const bool negative = n < 0;
    // The magnitude as unsigned, so that the smallest 64-bit number has one too.
    std::uint64_t m = negative ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    std::string digits = std::to_string(m);
    std::string out;
    if (negative) out.push_back('-');
    const std::size_t first = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    out.append(digits, 0, first);
    for (std::size_t i = first; i < digits.size(); i += 3) {
        out.append(kThousandsSeparator);
        out.append(digits, i, 3);
    }
    return out;
}

std::string CountOf(std::int64_t n, std::string_view singular, std::string_view plural) {
    std::string out = GroupDigits(n);
    out.push_back(' ');
    out.append(n >= -1 && n <= 1 ? singular : plural);
    return out;
}

std::string ExactSize(std::int64_t bytes) { return CountOf(bytes, "octet", "octets"); }

std::string ReadableSize(std::int64_t bytes) {
    if (bytes < 0) return "taille inconnue";
    if (bytes < 1024) return ExactSize(bytes);
    static const char* const kUnits[] = {"ko", "Mo", "Go", "To"};
    double value = static_cast<double>(bytes) / 1024.0;
    std::size_t unit = 0;
    // Rounded to two decimals first, so that 1 048 575 bytes read "1,00 Mo", not "1024,00 ko".
    while (unit + 1 < std::size(kUnits) && std::round(value * 100.0) >= 1024.0 * 100.0) {
        value /= 1024.0;
        ++unit;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    std::string out = text;
    if (const auto dot = out.find('.'); dot != std::string::npos) out[dot] = ',';
    out.push_back(' ');
    out.append(kUnits[unit]);
    return out;
}

namespace {

// The length of a blank at s[i]: a space, a tab, a no-break space or a narrow no-break
// space (UTF-8); 0 when there is none.
std::size_t BlankAt(std::string_view s, std::size_t i) {
    if (s[i] == ' ' || s[i] == '\t') return 1;
    if (s.compare(i, 2, "\xC2\xA0") == 0) return 2;
    if (s.compare(i, 3, "\xE2\x80\xAF") == 0) return 3;
    return 0;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::optional<std::int64_t> ParseSize(std::string_view text) {
    const std::size_t n = text.size();
    std::size_t i = 0;
    auto skipBlanks = [&] {
        for (std::size_t b; i < n && (b = BlankAt(text, i)) != 0;) i += b;
    };
    skipBlanks();
    // The whole part: groups of digits, one blank between two groups; every group after
    // the first has three digits.
    std::string whole;
    std::size_t groups = 0;
    while (i < n && IsDigit(text[i])) {
        std::size_t length = 0;
        while (i < n && IsDigit(text[i])) {
            whole.push_back(text[i++]);
            ++length;
        }
        if (groups++ > 0 && length != 3) return std::nullopt;
        if (groups == 1 && length > 3) {
            // An ungrouped figure: no group may follow it.
            if (i < n && BlankAt(text, i) != 0) {
                const std::size_t after = i + BlankAt(text, i);
                if (after < n && IsDigit(text[after])) return std::nullopt;
            }
            break;
        }
        if (i < n && BlankAt(text, i) != 0) {
            const std::size_t after = i + BlankAt(text, i);
            if (after < n && IsDigit(text[after])) i = after;
        }
    }
    if (whole.empty()) return std::nullopt;
    std::string fraction;
    if (i < n && (text[i] == ',' || text[i] == '.')) {
        ++i;
        while (i < n && IsDigit(text[i])) fraction.push_back(text[i++]);
        if (fraction.empty()) return std::nullopt;
    }
    skipBlanks();
    std::string unit;
    while (i < n && BlankAt(text, i) == 0) unit.push_back(Lower(text[i++]));
    skipBlanks();
    if (i != n) return std::nullopt;

    double factor = 1;
    if (unit.empty() || unit == "o" || unit == "octet" || unit == "octets") {
        if (!fraction.empty()) return std::nullopt;  // no fraction of a byte
    } else if (unit == "ko" || unit == "kio") {
        factor = 1024.0;
    } else if (unit == "mo" || unit == "mio") {
        factor = 1024.0 * 1024.0;
    } else if (unit == "go" || unit == "gio") {
        factor = 1024.0 * 1024.0 * 1024.0;
    } else {
        return std::nullopt;
    }
    if (whole.size() > 18) return std::nullopt;
    if (factor == 1) return std::stoll(whole);
    const double value =
        (std::stod(whole) + (fraction.empty() ? 0.0 : std::stod("0." + fraction))) * factor;
    if (!(value < 9.2e18)) return std::nullopt;
    // A hair above the figure typed, so that 9,45 Mo (9 909 043,2 bytes) reads 9 909 043
    // whatever the rounding of the product.
    return static_cast<std::int64_t>(std::floor(value + 1e-6));
}

}  // namespace zib
