/*
 * Builds the window titles and upload paths from a SiteSettings, trimming final slashes on copies
 * so the settings stay unchanged.
 */
#include "core/settings/SiteSettings.h"

namespace zib {

std::string WindowCaption(const SiteSettings& site) {
    return "Générateur du site des zibulons (" + site.publicAddress + ")";
}

std::string ApplicationTitle(const SiteSettings& site) {
    return "Générateur du site des zibulons sur " + site.hostingDomain + " (kwo)";
}

std::string UploadHost(const SiteSettings& site) {
    std::string host = site.server;
    while (!host.empty() && host.back() == '/') host.pop_back();
    return host;
}

std::string RemoteSoundsFolder(const SiteSettings& site) {
    // The root folder "/" is trimmed to nothing, which avoids a doubled slash in the result.
    std::string folder = site.remoteFolder;
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    return folder + "/sons";
}

}  // namespace zib
