// The generation run under the site's settings: the budget and the notice while the
// addresses are the example ones.

#include <gtest/gtest.h>

#include "SiteFixture.h"

using namespace zib;
using zibtest::SiteFixture;

namespace {

// Generates the site under altered settings and checks the number of clips published, the upload
// script and the completion message. The tests share this catalogue of one author with three
// 1000-byte clips on successive days, and change a copy of the test settings, or take the
// defaults, before making the run.
struct ThreeClips : SiteFixture {
    ScopedClock clock{EncodeDate(2000, 1, 1)};
    ThreeClips() {
        Page("p", "P");
        Auteur(0, "Auteur");
        Son(0, "c0.wav", "zero", EncodeDate(1999, 12, 10), 1000);
        Son(0, "c1.wav", "un", EncodeDate(1999, 12, 9), 1000);
        Son(0, "c2.wav", "deux", EncodeDate(1999, 12, 8), 1000);
        for (const char* f : {"c0.wav", "c1.wav", "c2.wav"}) Wav(f);
    }
};

// Clips are taken newest first while the total so far is within the budget; the clip that
// goes beyond it, and its day, are not published.
TEST(SiteSettingsRun, TheBudgetSettingDecidesWhatIsPublished) {
    struct Case {
        std::int64_t budget;
        int published;
    } cases[] = {{999, 0}, {1000, 1}, {1999, 1}, {2000, 2}, {2999, 2}, {3000, 3}, {9909043, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.budget);
        ThreeClips s;
        SiteSettings site = zibtest::TestSite();
        site.diskBudget = c.budget;
        const GenerationResult r = s.RunWith(site, "01/01/1999");
        ASSERT_TRUE(r.AllWritten()) << r.Message();
        EXPECT_EQ(r.clipsPublished, c.published);
    }
}

TEST(SiteSettingsRun, ExampleAddressesAreNamedInTheCompletionMessage) {
    ThreeClips s;
    SiteSettings site = zibtest::TestSite();
    site.publicAddress = SiteSettings{}.publicAddress;
    const GenerationResult r = s.RunWith(site, "01/01/1999");
    ASSERT_TRUE(r.AllWritten());
    EXPECT_EQ(r.exampleAddresses, std::vector<std::string>{"Adresse publique du site"});
    EXPECT_EQ(r.Message(),
              "Génération terminée\nAttention : les pages montrent encore des adresses "
              "d'exemple (Adresse publique du site). Indiquez les vôtres dans « Réglages du "
              "site » ou avec « zibulons site --set ».");
    ThreeClips mine;
    EXPECT_EQ(mine.RunWith(zibtest::TestSite(), "01/01/1999").Message(), "Génération terminée");
}

}  // namespace
