#include "core/settings/WindowSizes.h"

#include <charconv>

#include "core/settings/RegFiles.h"

namespace zib {

namespace {

constexpr int kSmallest = 100;
constexpr int kLargest = 20000;

std::string ValueName(const std::string& name) { return "Fenetres\\" + name; }

bool ParseDimension(const char*& p, const char* end, int& out) {
    const auto [next, ec] = std::from_chars(p, end, out);
    if (ec != std::errc() || next == p) return false;
    p = next;
    return out >= kSmallest && out <= kLargest;
}

}  // namespace

std::optional<WindowSize> ReadWindowSize(TRegFile& settings, const std::string& name) {
    TRegValue v;
    try {
        v = settings.ReadValue(ValueName(name));
    } catch (const ERegFileError&) {
        return std::nullopt;
    }
    if (v.kind() != TRegValue::Text) return std::nullopt;
    const std::string& text = v.AsText();
    const char* p = text.data();
    const char* end = p + text.size();
    WindowSize size;
    if (!ParseDimension(p, end, size.width) || p == end || *p++ != 'x' ||
        !ParseDimension(p, end, size.height) || p != end)
        return std::nullopt;
    return size;
}

Status WriteWindowSize(TRegFile& settings, const std::string& name, WindowSize size) {
    try {
        settings.WriteValue(ValueName(name), TRegValue::FromText(std::to_string(size.width) + "x" +
                                                                 std::to_string(size.height)));
    } catch (const ERegFileError& e) {
        return Status::Fail(std::string("La taille de la fenêtre n'a pas pu être enregistrée : ") +
                            e.what());
    }
    return Status::Ok();
}

}  // namespace zib
