#pragma once
// Links built from catalogue texts.

#include <string>
#include <string_view>

namespace zib {

// A Windows-1252 name (a clip's file name, a page's stem) as the path part of a link:
// its UTF-8 bytes percent-encoded, letters, digits and "-._~" kept, every other byte
// written "%XX" (upper-case hexadecimal). A name made only of kept characters comes out
// unchanged; no encoded name can end an HTML attribute or start a query or a fragment.
std::string PercentEncode(std::string_view cp1252);

}  // namespace zib
