/*
 * Builds two French captions in UTF-8, each joining fixed wording with one address from the
 * settings.
 */
#include "core/generation/SiteSettings.h"

namespace zib {

std::string WindowCaption(const SiteSettings& site) {
    return "Générateur du site des zibulons (" + site.publicAddress + ")";
}

std::string ApplicationTitle(const SiteSettings& site) {
    return "Générateur du site des zibulons sur " + site.hostingDomain + " (kwo)";
}

}  // namespace zib
