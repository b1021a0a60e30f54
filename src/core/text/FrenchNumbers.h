#pragma once
// Counts and sizes as a French reader reads them: "1 fichier", "13 fichiers"; "127 220
// octets"; "3,47 Mo". For messages only: the pages, the catalogue and every file the
// program writes keep their exact figures.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zib {

// The thousands separator of the messages: a no-break space (U+00A0, UTF-8), so that a
// figure is never cut at the end of a line.
inline constexpr std::string_view kThousandsSeparator = "\xC2\xA0";

// `n` with its digits grouped by three: 9909043 gives "9 909 043".
std::string GroupDigits(std::int64_t n);

// `n` followed by the singular or the plural noun, as French has it (0 and 1 take the
// singular): CountOf(1, "fichier", "fichiers") gives "1 fichier", CountOf(13, ...) gives
// "13 fichiers", CountOf(1200, ...) gives "1 200 fichiers".
std::string CountOf(std::int64_t n, std::string_view singular, std::string_view plural);

// An exact size in bytes: "1 octet", "127 220 octets".
std::string ExactSize(std::int64_t bytes);

// A size rounded for a reader, in powers of 1 024: below 1 024 bytes the exact figure
// ("512 octets"), then "ko", "Mo", "Go" with two decimals and a decimal comma ("3,47 Mo",
// "9,45 Mo" for the budget of 9 909 043 bytes). A negative size (unknown) gives "taille
// inconnue".
std::string ReadableSize(std::int64_t bytes);

// Reads a size as the webmaster types it: a whole number of bytes, its digits grouped or
// not by blanks ("9909043", "9 909 043"), or a number with a decimal comma or point
// followed by a unit ("9,45 Mo", "10 Mo", "512 ko", "1 Go", "300 octets"; "o" is the byte,
// units in either case). Powers of 1 024, the result rounded down to a whole byte.
// nullopt when the text is not such a size, or is negative, or too large for 63 bits.
std::optional<std::int64_t> ParseSize(std::string_view text);

}  // namespace zib
