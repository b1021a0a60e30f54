#pragma once
// A small catalogue in a temporary folder (db/, wav/, html/) and helpers to read back the
// generated files.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "TempDir.h"
#include "core/catalogue/Catalogue.h"
#include "core/generation/GenerationRun.h"
#include "core/generation/OutputFile.h"
#include "core/generation/SiteModel.h"
#include "core/text/Cp1252.h"

namespace zibtest {

// Lines joined with CR LF, each one ended by CR LF; UTF-8 in, Windows-1252 out.
inline std::string Crlf(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\r\n";
    return zib::Cp1252(out);
}

inline zib::SiteSettings TestSite() {
    zib::SiteSettings s;
    s.webmasterEmail = "wm@example.org";
    s.otherSites = {"http://un.example.net/", "http://deux.example.net/",
                    "http://trois.example.net/"};
    s.publicAddress = "zibulons.example.net/kiro/";
    s.hostingDomain = "example.net";
    s.server = "ftp://ftp.example.net";
    return s;
}

// The footer with the test site's address, for a run on `day` ("15/12/1997").
inline std::string Footer(const std::string& day) {
    return "<p>&nbsp;</p><hr size=\"1\" width=\"75%\"><font size=-1><p "
           "align=\"center\">Derni&#232;re "
           "modification le " +
           day + " - <a href=\"mailto:wm@example.org\">wm@example.org</a></p></font></body></html>";
}

struct SiteFixture {
    TempDir dir;
    std::string db = dir.folder() + "db/";
    std::string wav = dir.folder() + "wav/";
    std::string html = dir.folder() + "html/";
    zib::Catalogue catalogue;
    std::vector<std::string> progress;

    SiteFixture() {
        std::filesystem::create_directories(db);
        std::filesystem::create_directories(wav);
        std::filesystem::create_directories(html);
        catalogue.folders = {db, wav, html};
        catalogue.Open();
    }

    // Texts are given in UTF-8 and stored in Windows-1252.
    void Page(const std::string& stem, const std::string& title) {
        (void)catalogue.PageFile->AddRecord(zib::TPageRec{zib::Cp1252(stem), zib::Cp1252(title)});
    }
    void Auteur(int page, const std::string& description) {
        (void)catalogue.AuteurFile->AddRecord(zib::TAuteurRec{page, zib::Cp1252(description)});
    }
    // Sons.db written by hand: the records' bytes, as another program may have left them.
    void WriteSons(const std::vector<zib::TSonRec>& records) {
        catalogue.Close();
        std::ofstream out(db + "Sons.db", std::ios::binary | std::ios::trunc);
        for (const zib::TSonRec& r : records) {
            std::uint8_t raw[zib::TSonRec::kSize] = {};
            r.Encode(raw);
            out.write(reinterpret_cast<const char*>(raw), sizeof raw);
        }
        out.close();
        catalogue.Open();
    }
    // A clip's file in the WAV folder (empty: the record's size is what counts).
    void Wav(const std::string& fileName) { zibtest::WriteFile(wav + fileName, ""); }
    void Son(int author, const std::string& fileName, const std::string& description, double date,
             int size) {
        zib::TSonRec r;
        r.Auteur = author;
        r.Fichier = zib::Cp1252(fileName);
        r.Description = zib::Cp1252(description);
        r.DateAjout = date;
        r.Taille = size;
        (void)catalogue.SonFile->AddRecord(r);
    }

    // The run, as the window keeps one: its dates stay from one run to the next.
    zib::SiteSettings site = TestSite();
    zib::RegionalSettings regional = zib::RegionalSettings::French();
    zib::GenerationRun run{[this](const std::string& t) { progress.push_back(t); }};
    zib::GenerationResult Run(const std::string& date) {
        return run.Run(catalogue, regional, site, date);
    }
    // A run with other settings.
    zib::GenerationResult RunWith(const zib::SiteSettings& other, const std::string& date) {
        return run.Run(catalogue, regional, other, date);
    }

    std::string Html(const std::string& name) const { return ReadFile(html + name); }
    bool Exists(const std::string& name) const { return std::filesystem::exists(html + name); }
    // The files of the HTML folder (not its "images" folder).
    std::vector<std::string> HtmlFiles() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(html))
            if (e.is_regular_file()) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
};

}  // namespace zibtest
