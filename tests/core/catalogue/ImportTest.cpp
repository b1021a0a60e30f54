/*
 * Turns WAV files lying in the sound folder into clips and checks the result, from the search for
 * files that no clip names to the records stored under an author. The fixture builds real folders,
 * sound files and an open catalogue with two authors and one clip, so tests start from author
 * indexes 0 and 1 and a clip count of 1. File names to import and stored descriptions are Cp1252,
 * while names on disk and in the reports are UTF-8. The last test needs no catalogue: it checks
 * the name rules and the proposed descriptions alone.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>

#include "CatalogueTestUtil.h"
#include "TempDir.h"
#include "TimeZone.h"
#include "WavFiles.h"
#include "core/catalogue/Import.h"
#include "core/text/Cp1252.h"

namespace fs = std::filesystem;
using namespace zib;

namespace {

struct Import : ::testing::Test {
    zibtest::TempDir dir;
    std::string db = dir.folder() + "db/";
    std::string wav = dir.folder() + "wav/";
    Catalogue catalogue;
    // Holds the time at noon on 4 May 2024, so the date given to a clip added "now" can be
    // compared exactly.
    ScopedClock clock{EncodeDateTime(2024, 5, 4, 12, 0, 0)};

    Import() {
        fs::create_directories(db);
        fs::create_directories(wav);
        catalogue.folders = {db, wav, dir.folder()};
        catalogue.Open();
        EXPECT_TRUE(catalogue.AuteurFile->AddRecord({0, "Premier"}));
        EXPECT_TRUE(catalogue.AuteurFile->AddRecord({0, "Second"}));
        TSonRec old = zibtest::Son(0, "ancien.wav", "Ancien", 2.0, 5);
        EXPECT_TRUE(catalogue.SonFile->AddRecord(old));
        zibtest::WriteWav(wav + "ancien.wav", 11025, 8, 1, 0.1);
        // One second at 11025 Hz, 8 bits, mono gives 11025 bytes of samples; with a 44-byte header
        // the file has 11069. The underscore and the double space are part of the name and must
        // survive the import unchanged.
        zibtest::WriteWav(wav + "bonjour_les  amis.wav", 11025, 8, 1, 1.0);  // 11 069 bytes
        // The name goes to Cp1252 and back, so the file on disk has the UTF-8 form of the name
        // that the catalogue side handles in Cp1252.
        zibtest::WriteWav(wav + Cp1252ToUtf8(Cp1252("été.wav")), 22050, 16, 2, 0.5);
        // Lies one level above the sound folder: "../dehors.wav" leads to a real file, so its
        // refusal cannot come from the file being absent.
        zibtest::WriteWav(dir.folder() + "dehors.wav", 11025, 8, 1, 1.0);
    }
    // Copies the clips in file order and moves the cursor of the sound file while doing so.
    std::vector<TSonRec> Records() {
        std::vector<TSonRec> out;
        CSonFile& s = *catalogue.SonFile;
        // Next stays on the last record instead of signalling an end, so the number of copies
        // taken bounds the walk. With no record the body does not run.
        for (s.First(); static_cast<std::int32_t>(out.size()) < s.Count(); s.Next())
            out.push_back(s.Buffer());
        return out;
    }
};

// Of the three files in the sound folder, ancien.wav is left out because a clip already names it.
TEST_F(Import, ListsTheFilesNoClipNames) {
    const WavNonCatalogues found = FindUncataloguedWavs(*catalogue.SonFile);
    ASSERT_EQ(found.fileNames.size(), 2u);
    EXPECT_EQ(found.fileNames[0].name, "bonjour_les  amis.wav");
    EXPECT_EQ(found.fileNames[0].size, 11069);
    EXPECT_TRUE(found.fileNames[0].format.IsSiteFormat());
    EXPECT_EQ(found.fileNames[1].fileName, Cp1252("été.wav"));
    EXPECT_EQ(found.fileNames[1].format.channels, 2);
    EXPECT_TRUE(found.refuses.empty());
    EXPECT_TRUE(found.error.empty());

    // A folder that does not exist is reported as an error, which tells it apart from a folder
    // with nothing to import.
    EXPECT_FALSE(FindUncataloguedWavs({}, dir.folder() + "absent/").error.empty());
}

TEST_F(Import, AddsClipsDatedNowWithTheirSizeAndRefusesTheRestWithAReason) {
    const std::vector<ClipToImport> chosen = {
        {"bonjour_les  amis.wav", "  Bonjour   les amis "},
        {Cp1252("été.wav"), Cp1252("L'été")},
        {"ancien.wav", "Déjà là"},            // already a clip
        {"bonjour_les  amis.wav", "Encore"},  // twice in the list
        {"absent.wav", "Absent"},             // no such file
        {"../dehors.wav", "Dehors"},          // outside the sound folder
        {Cp1252("été.wav"), "   "},           // no description (and already taken)
    };
    // Author index 1 is "Second". The call succeeds as a whole even though five of the seven
    // entries are refused.
    const ImportResult r = ImportClips(catalogue, 1, chosen);
    ASSERT_TRUE(r.etat) << r.etat.message();
    EXPECT_EQ(r.added, (std::vector<std::string>{"bonjour_les  amis.wav", "été.wav"}));
    // Refusals come in the order of the list. The last entry has both a taken name and a blank
    // description, and the name is the reason given.
    const std::vector<RefusedName> refused = {
        {"ancien.wav", "un son porte déjà ce nom de fichier"},
        {"bonjour_les  amis.wav", "un son porte déjà ce nom de fichier"},
        {"absent.wav", "ce n'est pas un fichier du dossier des sons"},
        {"../dehors.wav", "le nom contient une barre oblique « / »"},
        {"été.wav", "un son porte déjà ce nom de fichier"},
    };
    EXPECT_EQ(r.refuses, refused);

    const std::vector<TSonRec> recs = Records();
    // One clip from the fixture plus the two added; the new ones are appended in list order at
    // indexes 1 and 2.
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(recs[1].Auteur, 1);
    EXPECT_EQ(recs[1].Fichier, "bonjour_les  amis.wav");
    // The spaces around the description are gone and the run of three inside it has become one,
    // unlike the file name above, which keeps its double space.
    EXPECT_EQ(recs[1].Description, "Bonjour les amis");
    EXPECT_EQ(recs[1].DateAjout, EncodeDateTime(2024, 5, 4, 12, 0, 0));
    EXPECT_EQ(recs[1].Taille, 11069);
    EXPECT_EQ(recs[2].Description, Cp1252("L'été"));
    EXPECT_EQ(recs[2].Taille, static_cast<std::int32_t>(fs::file_size(wav + "été.wav")));
}

// By the file's date: each clip takes its file's modification time, in local time.
TEST_F(Import, ClipsDatedByTheirFilesTakeTheFilesModificationTimeInLocalTime) {
    // Zeroed first, so the fields not set below, daylight saving included, hold 0. Years count
    // from 1900 and months from 0.
    std::tm utc{};
    utc.tm_year = 2003 - 1900;
    utc.tm_mon = 5;  // June: summer time, two hours ahead
    utc.tm_mday = 15;
    utc.tm_hour = 14;
    utc.tm_min = 30;
    utc.tm_sec = 5;
    // timegm reads the fields as UTC whatever the time zone of the machine, so the instant is
    // fixed at 14:30:05 UTC.
    const std::time_t june = ::timegm(&utc);
    // The first entry is the access time and the second the modification time; the import reads
    // the second.
    const timespec times[2] = {{june, 0}, {june, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (wav + "bonjour_les  amis.wav").c_str(), times, 0), 0);
    // 180 days before 15 June 2003 is 17 December 2002, at the same 14:30:05 UTC but in winter
    // time.
    const timespec winter[2] = {{june - 180 * 86400, 0}, {june - 180 * 86400, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (wav + "été.wav").c_str(), winter, 0), 0);

    // The lambda confines the Paris time zone to the import; the previous zone is back before the
    // checks run.
    const ImportResult r = [&] {
        zibtest::ScopedTimeZone paris(zibtest::kParisTime);  // without the time zone files
        return ImportClips(catalogue, 0,
                           {{"bonjour_les  amis.wav", "Un"}, {Cp1252("été.wav"), "Deux"}},
                           DateImport::FileDate);
    }();
    ASSERT_TRUE(r.etat) << r.etat.message();
    const std::vector<TSonRec> recs = Records();
    ASSERT_EQ(recs.size(), 3u);
    // 14:30:05 UTC plus two hours of summer time. The year also shows that the date was not taken
    // from the clock, which stands in 2024.
    EXPECT_EQ(recs[1].DateAjout, EncodeDateTime(2003, 6, 15, 16, 30, 5));
    EXPECT_EQ(recs[2].DateAjout, EncodeDateTime(2002, 12, 17, 15, 30, 5));  // winter: one hour
}

TEST_F(Import, NeedsAnAuthorAndTheCatalogueForItself) {
    // With two authors the valid indexes are 0 and 1: 2 is the first one past the end, and -1
    // stands for no author.
    EXPECT_FALSE(ImportClips(catalogue, 2, {{"bonjour_les  amis.wav", "B"}}).etat);
    EXPECT_FALSE(ImportClips(catalogue, -1, {{"bonjour_les  amis.wav", "B"}}).etat);

    // Another program (the window) holds the catalogue: nothing can be added.
    Catalogue second;
    second.folders = catalogue.folders;
    // Opening beside the first catalogue is not where the refusal is checked; it shows in the
    // status of the import that follows.
    second.Open();
    const ImportResult r = ImportClips(second, 0, {{"bonjour_les  amis.wav", "B"}});
    ASSERT_FALSE(r.etat);
    EXPECT_NE(r.etat.message().find("déjà ouvert en écriture"), std::string::npos)
        << r.etat.message();
    // Still the fixture's single clip: none of the three refused imports left a record behind.
    EXPECT_EQ(Records().size(), 1u);
}

TEST(ImportNames, RulesAndProposedDescriptions) {
    const std::string base = "/sons/";
    // The path limit counts the folder: "/sons/" has 6 characters, so a name of 250 makes 256 and
    // is refused, while 249 makes exactly 255 and passes. A name of 256 breaks both limits and is
    // told about the name.
    const std::pair<std::string, std::string> names[] = {
        {"clip.wav", ""},
        {"", "le nom est vide"},
        {"..", "le nom désigne un dossier"},
        {"a/b.wav", "le nom contient une barre oblique « / »"},
        {"a\tb.wav", "le nom contient un caractère de contrôle"},
        {"a\x7F.wav", "le nom contient un caractère de contrôle"},
        {"clip.wav ", "le nom commence ou finit par une espace"},
        {std::string(256, 'a'), "le nom dépasse 255 caractères"},
        {std::string(250, 'a'), "le chemin du fichier dépasse 255 caractères"},
        {std::string(249, 'a'), ""},
    };
    for (const auto& [name, reason] : names)
        EXPECT_EQ(RefusedNameReason(name, base), reason) << name;

    // Underscores turn into spaces, runs of spaces shrink to one, the ends are trimmed and the
    // extension goes whatever its case. A name that is nothing but an extension proposes an empty
    // description.
    const std::pair<const char*, const char*> proposals[] = {
        {"bonjour_les__amis.wav", "bonjour les amis"},
        {"_Le_Roi_.WAV", "Le Roi"},
        {"sans extension", "sans extension"},
        {".wav", ""},
        // A name is text, never markup of the pages.
        {"<img src=x onerror=alert(document.cookie)>.wav",
         "&lt;img src=x onerror=alert(document.cookie)&gt;"},
        {"Tom_&_Jerry_<i>.wav", "Tom &amp; Jerry &lt;i&gt;"},
    };
    for (const auto& [f, d] : proposals) EXPECT_EQ(ProposedDescription(f), d) << f;
    // Cut to 255 characters between references: 251 letters and "&" stop before "&amp;".
    EXPECT_EQ(ProposedDescription(std::string(251, 'a') + "&b.wav"), std::string(251, 'a'));
    // 250 letters and the five characters of "&amp;" make exactly 255, so the reference is kept
    // whole.
    EXPECT_EQ(ProposedDescription(std::string(250, 'a') + "&b.wav"),
              std::string(250, 'a') + "&amp;");
    // With plain letters the cut falls at 255 exactly: 254 letters and "b" stay, "c" goes.
    EXPECT_EQ(ProposedDescription(std::string(254, 'a') + "bc.wav"), std::string(254, 'a') + "b");
}

}  // namespace
