#pragma once
// The site's settings: the addresses the generated site and the window titles show, the
// server the site is uploaded to and the disk budget. They are kept in the settings store
// (core/settings/SiteConfig.h); the values below are what an absent setting reads as:
// placeholders for the webmaster to replace, and the budget of the original site.
//
// Every text is plain ASCII (the addresses are written into the pages as they are).

#include <array>
#include <cstdint>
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
    // The server the site is uploaded to: "ftps://host[:port]", "sftp://host[:port]" or
    // "ftp://host[:port]".
    std::string server = "ftp://ftp.example.org";
    // The login name on the server; empty: the one lftp finds (~/.netrc, bookmarks).
    std::string login;
    // The site's folder on the server, absolute.
    std::string remoteFolder = "/";
    // The disk budget in bytes: the newest clips are published while their total size
    // stays within it.
    std::int64_t diskBudget = 9909043;

    bool operator==(const SiteSettings&) const = default;
};

// "Générateur du site des zibulons (" + public address + ")", UTF-8.
std::string WindowCaption(const SiteSettings& site);
// "Générateur du site des zibulons sur " + hosting domain + " (kwo)", UTF-8.
std::string ApplicationTitle(const SiteSettings& site);

// The server as the upload script names it: the whole address ("sftp://host[:port]"); a
// plain "ftp://" stays, since a host without a scheme is uploaded to with TLS.
std::string UploadHost(const SiteSettings& site);
// The server's folder of clips: the site's folder followed by "sons" ("/sons" by default).
std::string RemoteSoundsFolder(const SiteSettings& site);

}  // namespace zib
