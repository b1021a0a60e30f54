#pragma once
// Texts compared the way a reader sees them: for the search of clips and the second pass of
// the order matching.

#include <string>
#include <string_view>

namespace zib {

// A Windows-1252 text in lower case and without accents: every letter of the code page
// becomes its plain lower-case Latin letter ("É" and "é" give "e", "Ç" gives "c", "Ÿ"
// gives "y"); the ligatures "Œ", "œ", "Æ", "æ" and "ß" give "oe", "ae" and "ss". Every other
// byte stays as it is.
std::string FoldText(std::string_view cp1252);

// The form of a description for a loose comparison: folded as above, the italic tags
// "<i>" and "</i>" (in any case) removed, every run of characters of code 32 or less made
// one space, and no space at either end.
std::string LooseForm(std::string_view cp1252);
// The same into `out`, with `work` as room for the steps: a walk over many texts reusing
// both makes no allocation once they are large enough.
void LooseForm(std::string_view cp1252, std::string& out, std::string& work);

}  // namespace zib
