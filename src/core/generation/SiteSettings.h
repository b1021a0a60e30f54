#pragma once
// The addresses the generated site and the window titles show. They live here, in one
// place; the values below are placeholders for the webmaster to replace.
//
// Every text is plain ASCII (the addresses are written into the pages as they are).

#include <array>
#include <string>

namespace zib {

struct SiteSettings {
    // The footer's mail link on every page.
    std::string webmasterEmail = "webmaster@zibulons.example.org";
    // The three other fan sites of the index page, in this order.
    std::array<std::string, 3> otherSites = {
        "http://www.example.net/zibulons/",
        "http://zibulons.example.com/",
        "http://www.example.org/~fan/zibulons.html",
    };
    // The site's public address, host and path without the scheme (window caption).
    std::string publicAddress = "zibulons.example.org/kiro/";
    // The hosting service's domain (application title).
    std::string hostingDomain = "example.org";
    // The FTP server the site is uploaded to.
    std::string ftpHost = "ftp.example.org";

    bool operator==(const SiteSettings&) const = default;
};

// "Générateur du site des zibulons (" + public address + ")", UTF-8.
std::string WindowCaption(const SiteSettings& site);
// "Générateur du site des zibulons sur " + hosting domain + " (kwo)", UTF-8.
std::string ApplicationTitle(const SiteSettings& site);

}  // namespace zib
