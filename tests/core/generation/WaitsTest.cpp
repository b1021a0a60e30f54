// The files of a large catalogue are written at once by the run's threads, and some wait
// for others: the archive page copies the old pages' blocks, the index shows the other
// pages' sizes and the current pages' totals. Under ThreadSanitizer (scripts/test) a
// missing wait is a reported race, whatever the timing; here the files must also say what
// one thread writing them in order would.

#include <gtest/gtest.h>

#include <string>

#include "OneProcessor.h"
#include "SiteFixture.h"

using namespace zib;
using zibtest::SiteFixture;

namespace {

// Enough clips to be read and written by the helper threads, on twelve pages of ten
// authors, half of them old; the index's figures depend on every page.
struct LargeSite : SiteFixture {
    ScopedClock clock{EncodeDate(2001, 1, 1)};
    LargeSite() {
        for (int j = 0; j < 12; ++j) Page("page" + std::to_string(j), "Page " + std::to_string(j));
        for (int i = 0; i < 120; ++i) Auteur(i % 12, "Auteur " + std::to_string(i));
        std::vector<TSonRec> records;
        for (int k = 0; k < 3 * kSharedFrom; ++k) {
            TSonRec r;
            r.Auteur = (k * 7) % 120;
            r.Fichier = "s" + std::to_string(k) + ".wav";
            r.Description = "Son " + std::to_string(k) + std::string(k % 5 * 20, 'e');
            r.DateAjout = EncodeDate(1990, 1, 1) + k / 3.0;
            r.Taille = 3000 + k % 1000;
            records.push_back(r);
        }
        WriteSons(records);
    }
};

// The block of `author` in `page`: from its heading to the end of its table.
std::string Block(const std::string& page, const std::string& author) {
    const std::string heading = "<td width=100%><strong>" + author + "</strong></td>";
    const auto at = page.find(heading);
    if (at == std::string::npos) return {};
    const auto start = page.rfind("<p>&nbsp;</p>", at);
    return page.substr(start, page.find("</table>", at) + 8 - start);
}

}  // namespace

TEST(Waits, ArchivePageCopiesTheOldPagesOnceWritten) {
    LargeSite s;
    ASSERT_TRUE(s.Run("01/01/2000").AllWritten());
    const std::string archive = s.Html("vieilleries.html");
    int compared = 0;
    for (int i = 0; i < 120; ++i) {
        const std::string old = Block(s.Html("page" + std::to_string(i % 12) + "-old.html"),
                                      "Auteur " + std::to_string(i));
        if (old.empty()) continue;
        EXPECT_NE(archive.find(old), std::string::npos) << "Auteur " << i;
        ++compared;
    }
    EXPECT_GT(compared, 100);
}

TEST(Waits, IndexShowsThePagesOnceWritten) {
    const std::string date = "01/01/2000";
    std::string alone;
    {
        const zibtest::OneProcessor one;
        LargeSite s;
        ASSERT_TRUE(s.Run(date).AllWritten());
        alone = s.Html("index.html");
    }
    LargeSite s;
    ASSERT_TRUE(s.Run(date).AllWritten());
    EXPECT_EQ(s.Html("index.html"), alone);
    // Its sizes are those of the pages as written.
    const auto ko = [&](const std::string& name) {
        return "[" + std::to_string(std::filesystem::file_size(s.html + name) / 1024) + " ko]";
    };
    const std::string index = s.Html("index.html");
    for (const char* page :
         {"nouveautes.html", "vieilleries.html", "page0.html", "page11-old.html"})
        EXPECT_NE(index.find(std::string(page) + "\">"), std::string::npos) << page;
    EXPECT_NE(index.find(ko("vieilleries.html")), std::string::npos);
    EXPECT_NE(index.find(ko("page11-old.html")), std::string::npos);
}
