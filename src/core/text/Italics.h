#pragma once
// The italic tags a description may hold ("<i>" and "</i>"), removed where a text is
// compared or checked the way a reader sees it.

#include <string>
#include <string_view>

namespace zib {

// Removes every "<i>", then every "</i>" (exact lower-case match, each pass scanning the
// text once from the left, so "<<i>i>" becomes "<i>").
std::string WithoutItalicTags(std::string_view description);

}  // namespace zib
