// The record of what a generation published: read back as written, what tells a later
// upload that the site is stale, and the files a run must never let the upload send.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "SiteFixture.h"
#include "core/generation/PublicationRecord.h"

using namespace zib;
using zibtest::SiteFixture;

namespace {

struct TwoClips : SiteFixture {
    ScopedClock clock{EncodeDate(2000, 1, 1)};
    TwoClips() {
        Page("p", "P");
        Auteur(0, "Auteur");
        Son(0, "neuf.wav", "neuf", EncodeDate(1999, 12, 10), 1000);
        Son(0, "autre.wav", "autre", EncodeDate(1999, 12, 9), 2000);
        for (const char* f : {"neuf.wav", "autre.wav"}) Wav(f);
    }
    PublicationRecord Record() const {
        Result<PublicationRecord> record = ReadPublicationRecord(html);
        EXPECT_TRUE(record) << record.message();
        return record ? *record : PublicationRecord{};
    }
};

bool Has(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

TEST(PublicationRecord, ReadsBackWhatItWrites) {
    PublicationRecord r;
    r.htmlFolder = "/home/moi/le site/";
    r.wavFolder = "/home/moi/sons \"à\"/";
    r.catalogue = {{"/db/Pages.db", true, 512, 1718000000123456789, 42},
                   {"/db/Auteurs.db", false, 0, 0, 0}};
    r.settingsDigest = "0123456789abcdef";
    r.siteFiles = {"images/new.gif", "index.html"};
    r.clips = {{"l'été \"A\" 100%.wav", 1000}, {"-d.wav", 9905000}};
    r.leftOut = {"Son n° 3 (« x\\ny ») : Le nom de fichier contient un caractère de contrôle"};
    r.refused = {"x.html : le fichier est un lien symbolique qui mène hors du dossier"};
    Result<PublicationRecord> back = ParsePublicationRecord(FormatPublicationRecord(r));
    ASSERT_TRUE(back) << back.message();
    EXPECT_EQ(*back, r);

    // What is not such a record is refused, with its line.
    for (const char* text : {"", "publication 1\n", "son\t12\ta.wav\n",
                             "publication 1\ndossier-html\t/h/\ndossier-sons\t/s/\nson\tx\ta.wav\n",
                             "publication 1\ndossier-html\t/h/\ndossier-sons\t/s/\n!rm -rf\n"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ParsePublicationRecord(text));
    }
}

// The server, login and folder are taken the day of the upload; the addresses and the
// budget the pages show, and every catalogue file, must be those of the generation.
TEST(PublicationRecord, TellsWhenThePagesNoLongerShowTheCatalogueOrTheSettings) {
    TwoClips s;
    const SiteSettings site = zibtest::TestSite();
    ASSERT_TRUE(s.RunWith(site, "01/01/1999").AllWritten());
    const PublicationRecord record = s.Record();
    EXPECT_EQ(StaleReason(record, site), "");
    SiteSettings upload = site;
    upload.server = "sftp://ailleurs.fr:2222";
    upload.login = "autre";
    upload.remoteFolder = "/www/";
    EXPECT_EQ(StaleReason(record, upload), "");

    const std::vector<void (*)(SiteSettings&)> changes = {
        [](SiteSettings& x) { x.webmasterEmail = "moi@ailleurs.fr"; },
        [](SiteSettings& x) { x.otherSites[2] = "http://autre.fr/"; },
        [](SiteSettings& x) { x.publicAddress = "ailleurs.fr/"; },
        [](SiteSettings& x) { x.diskBudget = 1500; },
    };
    for (std::size_t k = 0; k < changes.size(); ++k) {
        SCOPED_TRACE(k);
        SiteSettings changed = site;
        changes[k](changed);
        EXPECT_NE(StaleReason(record, changed).find("réglages du site"), std::string::npos);
    }

    // A clip deleted from the catalogue: Sons.db changes.
    s.catalogue.SonFile->GoToRecord(1);
    ASSERT_TRUE(s.catalogue.SonFile->DeleteRecord());
    EXPECT_EQ(StaleReason(record, site),
              "le catalogue (Sons.db) a changé depuis la dernière génération");
    ASSERT_TRUE(s.RunWith(site, "01/01/1999").AllWritten());
    EXPECT_EQ(StaleReason(s.Record(), site), "");
    EXPECT_EQ(s.Record().clips, (std::vector<PublicationRecord::Clip>{{"neuf.wav", 1000}}));

    EXPECT_NE(ReadPublicationRecord(s.dir.folder()).message().find("Relancez la génération"),
              std::string::npos);
}

// A starter page or a clip that is a link out of its folder, a pipe, a socket or a link to
// a device is named by the run; the record still holds the clip (its page links to it), and
// the upload checks each file again before it sends anything.
TEST(PublicationRecord, FilesThatAreNoRegularFileOfTheirFolderAreNamed) {
    TwoClips s;
    const std::string secret = s.dir.file("secret");
    zibtest::WriteFile(secret, "machine h login l password p\n");
    std::filesystem::create_symlink(secret, s.html + "info.html");
    // Pages the run does not write: a link to the secret, a pipe, and a page of the
    // webmaster's own, which stays out of the record without a word.
    std::filesystem::create_symlink(secret, s.html + "x.html");
    std::filesystem::create_directories(s.html + "images");
    ASSERT_EQ(::mkfifo((s.html + "images/tube.gif").c_str(), 0600), 0);
    zibtest::WriteFile(s.html + "perso.html", "ma page");
    std::filesystem::remove(s.wav + "neuf.wav");
    std::filesystem::create_symlink("/dev/zero", s.wav + "neuf.wav");
    std::filesystem::remove(s.wav + "autre.wav");
    ASSERT_EQ(::mkfifo((s.wav + "autre.wav").c_str(), 0600), 0);
    const GenerationResult r = s.Run("01/01/1999");
    EXPECT_TRUE(r.failures.empty()) << r.Message();
    const std::string target = std::filesystem::canonical(secret).string();
    EXPECT_EQ(r.problems, (std::vector<std::string>{
                              "Le fichier « info.html » du dossier du site est un lien symbolique "
                              "qui mène hors du dossier (vers « " +
                                  target + " ») : il n'est jamais envoyé.",
                              "Le fichier « x.html » du dossier du site est un lien symbolique "
                              "qui mène hors du dossier (vers « " +
                                  target + " ») : il n'est jamais envoyé.",
                              "Le fichier « images/tube.gif » du dossier du site n'est pas un "
                              "fichier ordinaire : c'est un tube nommé : il n'est jamais envoyé.",
                              "Son « neuf.wav » : le fichier est un lien symbolique qui mène hors "
                              "du dossier (vers « /dev/zero ») : il n'est jamais envoyé.",
                              "Son « autre.wav » : le fichier n'est pas un fichier ordinaire : "
                              "c'est un tube nommé : il n'est jamais envoyé."}));
    // The run did not wait on the pipe, and wrote the starter page nowhere else.
    const PublicationRecord record = s.Record();
    EXPECT_FALSE(Has(record.siteFiles, "info.html"));
    EXPECT_TRUE(Has(record.siteFiles, "encouragements.html"));
    EXPECT_TRUE(Has(record.siteFiles, "images/new.gif"));
    EXPECT_FALSE(Has(record.siteFiles, "macros"));
    EXPECT_FALSE(Has(record.siteFiles, "x.html"));
    EXPECT_FALSE(Has(record.siteFiles, "perso.html"));
    EXPECT_EQ(
        record.refused,
        (std::vector<std::string>{
            "info.html : le fichier est un lien symbolique qui mène hors du dossier (vers « " +
                target + " »)",
            "x.html : le fichier est un lien symbolique qui mène hors du dossier (vers « " +
                target + " »)",
            "images/tube.gif : le fichier n'est pas un fichier ordinaire : c'est un tube "
            "nommé"}));
    EXPECT_EQ(record.clips.size(), 2u);
    EXPECT_EQ(zibtest::ReadFile(secret), "machine h login l password p\n");
}
