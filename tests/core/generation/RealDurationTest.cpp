// Durations on the pages: the real one for a clip whose WAV file is of another format than
// the site's 11 025 bytes per second, the figure its size gives for every other clip.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "SiteFixture.h"
#include "WavFiles.h"

using namespace zib;
using zibtest::SiteFixture;

namespace {

// One page, one author, five clips, all published and new. Stored sizes and what the
// size gives, (Taille - 136) / 11025:
//   cd.wav      529 244  47,99  a 3 s clip at 44.1 kHz, 16 bits, stereo: shows 3,00
//   site.wav     22 094   1,99  a 2 s clip in the site's format: keeps 1,99
//   absent.wav  110 386  10,00  no file: keeps 10,00
//   casse.wav     5 000   0,44  truncated header: keeps 0,44
//   ../dehors.wav 4 546   0,40  a name that leaves the sound folder: never read, and the
//                               clip left out of the pages (the catalogue's rule)
struct Durations : SiteFixture {
    ScopedClock clock{EncodeDateTime(1997, 12, 15, 10, 30, 0)};
    Durations() {
        Page("p", "Page");
        Auteur(0, "Auteur");
        zibtest::WriteWav(wav + "cd.wav", 44100, 16, 2, 3.0);
        zibtest::WriteWav(wav + "site.wav", 11025, 8, 1, 2.0);
        zibtest::WriteFile(wav + "casse.wav", zibtest::WavBytes(11025, 16, 1, 100).substr(0, 30));
        zibtest::WriteWav(dir.folder() + "dehors.wav", 22050, 16, 1, 1.0);
        Son(0, "cd.wav", "CD", EncodeDate(1997, 12, 10), 529244);
        Son(0, "site.wav", "Site", EncodeDate(1997, 12, 9), 22094);
        Son(0, "absent.wav", "Absent", EncodeDate(1997, 12, 8), 110386);
        Son(0, "casse.wav", "Casse", EncodeDate(1997, 12, 7), 5000);
        Son(0, "../dehors.wav", "Dehors", EncodeDate(1997, 12, 6), 4546);
    }
    // The duration cell of the row of `fileName` in `page`.
    std::string DurationOf(const std::string& page, const std::string& fileName) {
        const std::string text = Html(page);
        const std::size_t row = text.find("sons/" + fileName + "\"");
        if (row == std::string::npos) return "(pas de ligne)";
        const std::string cell = "<td width=5% align=center>";
        std::size_t at = text.find(cell, row);
        at = text.find(cell, at + 1) + cell.size();
        return text.substr(at, text.find("</td>", at) - at);
    }
};

TEST(RealDuration, PagesShowTheRealDurationOfOtherFormatsAndTheIndexAddsIt) {
    Durations s;
    ASSERT_TRUE(s.Run("01/01/1990").failures.empty());
    for (const char* page : {"p.html", "nouveautes.html"}) {
        SCOPED_TRACE(page);
        EXPECT_EQ(s.DurationOf(page, "cd.wav"), "3,00");
        EXPECT_EQ(s.DurationOf(page, "site.wav"), "1,99");
        EXPECT_EQ(s.DurationOf(page, "absent.wav"), "10,00");
        EXPECT_EQ(s.DurationOf(page, "casse.wav"), "0,44");
        EXPECT_EQ(s.DurationOf(page, "../dehors.wav"), "(pas de ligne)");
    }
    // The four clips on the pages: 666 724 bytes are 651 ko; the time is 3 s plus
    // (137 480 - 3 x 136) / 11 025 = 12,43 s for the others: 15 seconds (from the sizes
    // alone it would be 60).
    EXPECT_NE(s.Html("index.html")
                  .find("5 fichiers dont 4 disponibles,<br>soit 651ko, soit 0 minutes et 15 "
                        "secondes"),
              std::string::npos)
        << s.Html("index.html");
}

TEST(RealDuration, ACatalogueWithoutOtherFormatsKeepsItsPagesByteForByte) {
    // The same catalogue once without WAV files, once with the site's format for every clip
    // (sizes as stored): the pages are the same.
    Durations without;
    std::filesystem::remove(without.wav + "cd.wav");
    ASSERT_TRUE(without.Run("01/01/1990").failures.empty());
    std::vector<std::string> bare;
    for (const auto& n : without.HtmlFiles()) bare.push_back(without.Html(n));

    zibtest::WriteWav(without.wav + "cd.wav", 11025, 8, 1, 48.0);
    ASSERT_TRUE(without.Run("01/01/1990").failures.empty());
    std::vector<std::string> siteFormat;
    for (const auto& n : without.HtmlFiles()) siteFormat.push_back(without.Html(n));
    EXPECT_EQ(bare, siteFormat);
    EXPECT_EQ(without.DurationOf("p.html", "cd.wav"), "47,99");
}

TEST(RealDuration, AFifoNamedLikeAClipDoesNotStopTheRun) {
    Durations s;
    std::filesystem::remove(s.wav + "cd.wav");
    ASSERT_EQ(::mkfifo((s.wav + "cd.wav").c_str(), 0644), 0);
    ASSERT_TRUE(s.Run("01/01/1990").failures.empty());
    EXPECT_EQ(s.DurationOf("p.html", "cd.wav"), "47,99");
}

}  // namespace
