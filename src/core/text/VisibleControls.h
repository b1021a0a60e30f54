#pragma once
// Names and texts from elsewhere (a file name, a catalogue record, a visitor's order) shown
// in a message or a listing without letting them drive the terminal or hide what follows.
//
// One form everywhere: a control character below 32 as "^@".."^_" (escape is "^["), DEL
// as "^?", a control U+0080..U+009F as "M-^@".."M-^_" (U+009B, a terminal's one-byte
// escape, is "M-^["), and a byte that begins no valid UTF-8 sequence as "M-" followed by
// the form of its low seven bits ("M-i" for a Latin-1 é, "M-^?" for 0xFF). Every other
// character stays as it is; "^" itself is not changed, so the form is for reading only.

#include <string>
#include <string_view>

namespace zib {

// `text` (UTF-8, or bytes that may not be) in the form above, as UTF-8. A catalogue text
// (Windows-1252) goes through Cp1252ToUtf8 first.
std::string VisibleControls(std::string_view text);
// The same, appended to `out`.
void AppendVisibleControls(std::string& out, std::string_view text);

}  // namespace zib
