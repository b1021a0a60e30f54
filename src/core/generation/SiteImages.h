#pragma once
// The pictures the generated pages show, built into the program from data/images/ (made
// by scripts/make-images.py): the background tile, the four badges and the link arrow.

#include <span>
#include <string_view>

namespace zib {

struct EmbeddedFile {
    std::string_view name;
    std::span<const unsigned char> bytes;
};

// zqzlogo.gif, new.gif, updated.gif, old.gif, oldest.gif and lien.gif, in this order:
// the files of the "images/" folder of the site.
std::span<const EmbeddedFile> SiteImages();

}  // namespace zib
