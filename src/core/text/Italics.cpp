#include "core/text/Italics.h"

namespace zib {

namespace {

// Every occurrence of `tag`, found left to right without going back over the join.
std::string RemoveAll(std::string_view text, std::string_view tag) {
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (std::size_t at = text.find(tag); at != std::string_view::npos; at = text.find(tag, from)) {
        out.append(text.substr(from, at - from));
        from = at + tag.size();
    }
    out.append(text.substr(from));
    return out;
}

}  // namespace

std::string WithoutItalicTags(std::string_view description) {
    return RemoveAll(RemoveAll(description, "<i>"), "</i>");
}

}  // namespace zib
