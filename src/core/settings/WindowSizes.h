#pragma once
// The sizes of the windows that can be resized, kept between runs in the settings store
// beside the folders: one text value "LARGEURxHAUTEUR" (pixels) per window, under the key
// "Fenetres" of the program's key.

#include <optional>
#include <string>

#include "core/util/Status.h"

namespace zib {

class TRegFile;

struct WindowSize {
    int width = 0;
    int height = 0;
    bool operator==(const WindowSize&) const = default;
};

// The size kept for window `name`, or nothing when none is kept, the value is not such a
// size or lies outside 100 to 20 000 pixels, or the store cannot be read.
std::optional<WindowSize> ReadWindowSize(TRegFile& settings, const std::string& name);
// Keeps `size` for window `name`; the store's error, when it cannot be saved, in French.
Status WriteWindowSize(TRegFile& settings, const std::string& name, WindowSize size);

}  // namespace zib
