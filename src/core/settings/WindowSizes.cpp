/*
 * Keeps window sizes as texts such as "800x600" in the settings store and reads them back. Writing
 * goes through TRegFile, while reading queries the RegistryStore behind it and parses the text
 * strictly. Whatever fails on the way gives nullopt, so a caller cannot tell a missing size from a
 * malformed one.
 */
#include "core/settings/WindowSizes.h"

#include <charconv>
#include <cstdint>
#include <vector>

#include "core/settings/RegFiles.h"
#include "core/settings/RegistryStore.h"

namespace zib {

namespace {

constexpr int kSmallest = 100;
constexpr int kLargest = 20000;

std::string ValueName(const std::string& name) { return "Fenetres\\" + name; }

// The limits are tested after `p` has moved: for "99x600" it stands on the "x", yet the result is
// false.
bool ParseDimension(const char*& p, const char* end, int& out) {
    const auto [next, ec] = std::from_chars(p, end, out);
    if (ec != std::errc() || next == p) return false;
    p = next;
    return out >= kSmallest && out <= kLargest;
}

}  // namespace

std::optional<WindowSize> ReadWindowSize(TRegFile& settings, const std::string& name) {
    // Straight from the store: a read through TRegFile would create the key, and save the
    // store, when no size was ever kept.
    RegistryStore& store = settings.Store();
    HKey key = 0;
    if (store.OpenKey(settings.RootKey, settings.Key + "\\Fenetres", key) != ERROR_SUCCESS)
        return std::nullopt;
    std::uint32_t type = 0, bytes = 0;
    std::string text;
    // The first query, without a buffer, asks only for the type and length that the second one
    // needs. "20000x20000" takes 11 characters, well under the limit.
    if (store.QueryValue(key, name, &type, nullptr, &bytes) == ERROR_SUCCESS && type == REG_SZ &&
        bytes < 64) {
        std::vector<std::uint8_t> data(bytes);
        if (store.QueryValue(key, name, &type, data.data(), &bytes) == ERROR_SUCCESS)
            text.assign(data.begin(), data.begin() + bytes);
    }
    store.CloseKey(key);
    // The text as stored, up to its terminating zero.
    if (const auto zero = text.find('\0'); zero != std::string::npos) text.resize(zero);
    if (text.empty()) return std::nullopt;
    const char* p = text.data();
    const char* end = p + text.size();
    WindowSize size;
    // `p == end` must come before the separator is read; the last test refuses anything after the
    // height.
    if (!ParseDimension(p, end, size.width) || p == end || *p++ != 'x' ||
        !ParseDimension(p, end, size.height) || p != end)
        return std::nullopt;
    return size;
}

Status WriteWindowSize(TRegFile& settings, const std::string& name, WindowSize size) {
    if (Status st = settings.WriteValue(
            ValueName(name),
            TRegValue::FromText(std::to_string(size.width) + "x" + std::to_string(size.height)));
        !st)
        return Status::Fail("La taille de la fenêtre n'a pas pu être enregistrée : " +
                            st.message());
    return Status::Ok();
}

}  // namespace zib
