// Pages that read the same on any server (character references), the pictures and starter
// pages the generation adds, and the check of every local link of the pages written.

#include <gtest/gtest.h>

#include "SiteFixture.h"
#include "core/generation/LinkCheck.h"
#include "core/generation/SiteImages.h"

using namespace zib;
using zibtest::ReadFile;
using zibtest::SiteFixture;

namespace {

bool IsAscii(const std::string& s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

std::string ImagesData() { return ZIB_IMAGES_DIR; }

}  // namespace

// ---- Character references ----

TEST(Pages, EveryByteOutsideAsciiBecomesItsReference) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"plain <b>ASCII</b> & co\r\n", "plain <b>ASCII</b> & co\r\n"},
        {"\xE9", "&#233;"},
        {"\x80", "&#8364;"},  // the euro sign of Windows-1252
        {"\x9F", "&#376;"},   // Y with diaeresis
        {"\x81\x8D\x8F\x90\x9D", "&#129;&#141;&#143;&#144;&#157;"},  // no character: C1
        {"\xA0\xFF", "&#160;&#255;"},
        // Runs of ASCII longer than a word, with the byte at every place around it.
        {"abcdefgh\xE0ijklmnopq", "abcdefgh&#224;ijklmnopq"},
        {"abcdefghijklmno\xE7", "abcdefghijklmno&#231;"},
        {"\xC9t\xE9 \x96 l\x92\xE9t\xE9", "&#201;t&#233; &#8211; l&#8217;&#233;t&#233;"},
    };
    for (const Case& c : cases) {
        TextWriter out;
        out.UseCharacterReferences(true);
        out.Put(c.in);
        EXPECT_EQ(out.Text(), c.out) << c.out;
    }
    // One or two bytes outside ASCII at every place of pieces up to 20 bytes long, the
    // buffer nearly full before some of them.
    for (std::size_t size = 1; size <= 20; ++size)
        for (std::size_t at = 0; at < size; ++at)
            for (std::size_t second : {at, size - 1, (at + 8) % size}) {
                std::string in(size, 'x'), expected;
                in[at] = '\xE9';
                in[second] = '\x80';
                for (std::size_t k = 0; k < size; ++k)
                    expected += in[k] == 'x' ? "x" : k == second ? "&#8364;" : "&#233;";
                TextWriter out;
                out.UseCharacterReferences(true);
                out.Put(std::string(at * 97, '-'));
                out.Put(in);
                EXPECT_EQ(out.Text(), std::string(at * 97, '-') + expected) << size << " " << at;
            }
    // Without references (the macro file, the upload script) the bytes stay.
    TextWriter raw;
    raw.Put("\xE9\x80");
    EXPECT_EQ(raw.Text(), "\xE9\x80");
}

TEST(Pages, ReferencesOfAPieceLargerThanTheBufferReachTheFile) {
    // Each byte grows sevenfold: the buffer must make room, and spill, without losing one.
    zibtest::TempDir dir;
    std::string piece, expected;
    for (int k = 0; k < 200000; ++k) {
        piece += k % 3 ? "\x80" : "a";
        expected += k % 3 ? "&#8364;" : "a";
    }
    OutputFile out(dir.folder(), "big.html");
    out.UseCharacterReferences(true);
    out.Put("<p>");
    out.Put(piece);
    out.Put(piece);
    ASSERT_TRUE(out.Commit()) << out.Commit().message();
    EXPECT_EQ(ReadFile(dir.folder() + "big.html"), "<p>" + expected + expected);
}

// ---- A catalogue with accents and hostile names ----

namespace {

// Published clips with accents, blanks, quotes and percent signs in their names, one
// description holding its own links; one clip too old to be published.
struct Accents : SiteFixture {
    ScopedClock clock{EncodeDateTime(1997, 12, 15, 10, 30, 0)};
    Accents() {
        Page("p", "Pages d'été");
        Auteur(0, "Zoé « la Reine » — 100 %");
        Son(0, "été 100%.wav", "L'été € <i>chaud</i>", EncodeDate(1997, 12, 12), 1000);
        Son(0, "a'b&c.wav", "Guillemet ' et &amp;", EncodeDate(1997, 12, 11), 1000);
        Son(0, "vieux.wav", "Très vieux", EncodeDate(1990, 1, 1), 20000000);
        Wav("été 100%.wav");
        Wav("a'b&c.wav");
        Wav("vieux.wav");
    }
};

}  // namespace

TEST(Pages, EveryPageIsPureAsciiAndEveryLinkResolves) {
    Accents s;
    GenerationResult r = s.Run("01/12/1997");
    ASSERT_TRUE(r.AllWritten()) << r.Message();
    EXPECT_TRUE(r.missingFiles.empty()) << r.Message();
    EXPECT_EQ(r.Message(), "Génération terminée");
    for (const std::string& name : s.HtmlFiles()) {
        if (!name.ends_with(".html")) continue;
        EXPECT_TRUE(IsAscii(s.Html(name))) << name;
    }
    const std::string page = s.Html("p.html");
    EXPECT_NE(page.find("<title>Les zibulons de l'Info - Pages d'&#233;t&#233;</title>"),
              std::string::npos);
    EXPECT_NE(page.find("Zo&#233; &#171; la Reine &#187; &#8212; 100 %"), std::string::npos);
    EXPECT_NE(page.find(">L'&#233;t&#233; &#8364; <i>chaud</i></a>"), std::string::npos);
    // The macro file keeps Windows-1252 bytes, as the upload client reads them.
    EXPECT_NE(s.Html("macros").find(Cp1252("   rm vieux.wav\r\n")), std::string::npos);
    // The record of the publication names the clips as the file system does (UTF-8).
    EXPECT_NE(s.Html(".zibulons-publication").find(Cp1252ToUtf8(Cp1252("été"))), std::string::npos);
}

TEST(Pages, LinksThatNameNoFileOfTheSiteAreListed) {
    Accents s;
    // Descriptions with links of their own: some good, some missing, some not local.
    const char* const descriptions[] = {
        "<a href=\"index.html#haut\">ok</a> <a href='absent.html'>x</a> "
        "<img src=images/rien.gif> <a href=\"sons/vieux.wav\">plus publi&#233;</a> "
        "<a HREF=\"sons/inconnu.wav\">?</a>",
        "<a href=\"../dehors.html\">^</a> <a href=\"http://ailleurs.example/x.html\">web</a> "
        "<a href=\"mailto:a@b.c\">m</a> <a href=\"#ici\">#</a> "
        "<a href=\"./images/../info.html\">i</a>",
        "<a href=\"sons/%C3%A9t%C3%A9%20100%25.wav?v=1\">encod&#233;</a> "
        "<a href=\"sons/&#233;t&#233; 100%25.wav\">r&#233;f&#233;rence</a>",
    };
    for (int k = 0; k < 3; ++k) {
        const std::string fileName = "liens" + std::to_string(k) + ".wav";
        s.Son(0, fileName, descriptions[k], EncodeDate(1997, 12, 13), 1000);
        s.Wav(fileName);
    }
    GenerationResult r = s.Run("01/12/1997");
    EXPECT_TRUE(r.AllWritten());
    // Each named with the first page written that has it.
    EXPECT_EQ(r.missingFiles, (std::vector<MissingLink>{{"../dehors.html", "p.html"},
                                                        {"absent.html", "p.html"},
                                                        {"images/rien.gif", "p.html"},
                                                        {"sons/inconnu.wav", "p.html"},
                                                        {"sons/vieux.wav", "p.html"}}))
        << r.Message();
    EXPECT_NE(r.Message().find("Génération terminée\n\nAttention, ces 5 fichiers cités par les "
                               "pages manquent au site :\n../dehors.html (cité par "
                               "p.html)\n"),
              std::string::npos)
        << r.Message();
    EXPECT_TRUE(r.Message(2).ends_with("absent.html (cité par p.html)\net 3 autres"));

    // A published clip whose file is gone is missing too.
    std::filesystem::remove(s.wav + Cp1252ToUtf8(Cp1252("a'b&c.wav")));
    r = s.Run("01/12/1997");
    EXPECT_NE(std::find(r.missingFiles.begin(), r.missingFiles.end(),
                        MissingLink{"sons/a'b&c.wav", "p.html"}),
              r.missingFiles.end())
        << r.Message();
}

TEST(Pages, ScannerFindsTheSameLinksWhereverTheBlocksAreCut) {
    const std::string html =
        "<html><body background=\"images/fond.gif\">a < b <a\thref = 'x.html' >x</a>"
        "<IMG SRC=y.gif><p title=\"a>b\" class=c>t</p><a name=n href=\"z q.html\">"
        "<br><i>it</i><a href=\"\">vide</a><a title='href=\"faux.html\"'>f</a></body>";
    const std::vector<std::string> expected = {"", "images/fond.gif", "x.html", "y.gif",
                                               "z q.html"};
    auto targets = [](const LinkScanner& sc) {
        std::vector<std::string> t;
        for (const auto& [target, page] : sc.Targets()) t.push_back(target);
        std::sort(t.begin(), t.end());
        return t;
    };
    for (std::size_t cut = 0; cut <= html.size(); ++cut) {
        for (std::size_t cut2 = cut; cut2 <= html.size(); cut2 += 7) {
            LinkScanner sc;
            sc.BeginPage("p.html");
            sc.Feed(html.substr(0, cut));
            sc.Feed(html.substr(cut, cut2 - cut));
            sc.Feed(html.substr(cut2));
            sc.EndPage();
            ASSERT_EQ(targets(sc), expected) << cut << " " << cut2;
        }
    }
    // A tag the page never closes is text.
    LinkScanner sc;
    sc.BeginPage("p.html");
    sc.Feed("<a href=\"x.html\"");
    sc.EndPage();
    sc.BeginPage("q.html");
    sc.Feed(">");
    EXPECT_TRUE(sc.Targets().empty());
}

TEST(Pages, ScannersMergedInTheOrderOfTheirPagesFindWhatOneScannerFinds) {
    // Pages of several megabytes, given in pieces of every size, links cut anywhere between
    // two pieces; a page that ends inside a tag; targets that several pages share. Scanned
    // each by a scanner of its own and merged in the pages' order (as the files written at
    // once are), every target keeps the first page that names it.
    std::vector<std::pair<std::string, std::string>> pages;
    for (int p = 0; p < 6; ++p) {
        std::string html =
            "<html><body background=\"images/fond" + std::to_string(p % 2) + ".gif\">";
        for (int k = 0; html.size() < (std::size_t{3} << 20) / (p + 1); ++k)
            html += "<tr><td width=85%><a href=\"sons/c" + std::to_string((k * 7 + p) % 5000) +
                    ".wav\">texte &#233; <i>" + std::to_string(k) + "</i></a><br>\n";
        if (p == 3) html += "<a href=\"jamais.html\"";
        pages.emplace_back("page" + std::to_string(p) + ".html", html);
    }
    const std::size_t pieces[] = {1, 4096, 100000, 300000, 3u << 20};
    std::size_t k = 0;
    auto scan = [&](LinkScanner& sc, const std::string& name, const std::string& html) {
        sc.BeginPage(name);
        for (std::size_t at = 0; at < html.size();) {
            const std::size_t n = std::min(pieces[k++ % std::size(pieces)], html.size() - at);
            sc.Feed(std::string_view(html).substr(at, n));
            at += n;
        }
        sc.EndPage();
    };
    LinkScanner one;
    for (const auto& [name, html] : pages) scan(one, name, html);
    const auto expected = one.Targets();
    ASSERT_EQ(expected.size(), 5002u);
    EXPECT_EQ(expected.at("images/fond1.gif"), "page1.html");
    EXPECT_EQ(expected.at("sons/c0.wav"), "page0.html");
    EXPECT_EQ(expected.count("jamais.html"), 0u);

    std::vector<LinkScanner> each(pages.size());
    for (std::size_t p = 0; p < pages.size(); ++p) scan(each[p], pages[p].first, pages[p].second);
    LinkScanner merged;
    for (LinkScanner& sc : each) merged.Merge(sc);
    EXPECT_EQ(merged.Targets(), expected);
    EXPECT_TRUE(each[1].Targets().empty());
    // Cleared, the targets are gone.
    merged.Clear();
    EXPECT_TRUE(merged.Targets().empty());
}

TEST(Pages, LocalPathOfATarget) {
    struct Case {
        const char* target;
        bool local;
        const char* path;
    };
    const Case cases[] = {
        {"index.html", true, "index.html"},
        {" sons/a%20b.wav ", true, "sons/a b.wav"},
        {"sons/%C3%A9t%C3%A9.wav", true, "sons/\xC3\xA9t\xC3\xA9.wav"},
        {"sons/&#233;t&#xE9;.wav", true, "sons/\xC3\xA9t\xC3\xA9.wav"},
        {"a&amp;b.html?x=1#y", true, "a&b.html"},
        {"100%.html", true, "100%.html"},  // a lone "%" stays
        {"%zz.html", true, "%zz.html"},
        {"http://x.example/", false, ""},
        {"HTTPS://x.example/", false, ""},
        {"mailto:a@b.c", false, ""},
        {"javascript:void(0)", false, ""},
        {"//cdn.example/x.gif", false, ""},
        {"#haut", false, ""},
        {"", false, ""},
        {"?page=2", false, ""},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> path = LocalPath(c.target);
        EXPECT_EQ(path.has_value(), c.local) << c.target;
        if (c.local && path) {
            EXPECT_EQ(*path, c.path) << c.target;
        }
    }
}

// ---- Pictures and starter pages ----

TEST(Pages, PicturesAndStarterPagesAreWrittenWhenAbsent) {
    Accents s;
    ASSERT_TRUE(s.Run("01/12/1997").AllWritten());
    const std::vector<std::string> names = {"zqzlogo.gif", "new.gif",    "updated.gif",
                                            "old.gif",     "oldest.gif", "lien.gif"};
    ASSERT_EQ(SiteImages().size(), names.size());
    for (std::size_t k = 0; k < names.size(); ++k) {
        EXPECT_EQ(SiteImages()[k].name, names[k]);
        const std::string committed = ReadFile(ImagesData() + names[k]);
        ASSERT_FALSE(committed.empty()) << names[k];
        EXPECT_EQ(committed.substr(0, 6), "GIF89a");
        EXPECT_EQ(ReadFile(s.html + "images/" + names[k]), committed) << names[k];
    }
    for (const char* page : {"info.html", "encouragements.html"}) {
        const std::string text = s.Html(page);
        EXPECT_TRUE(IsAscii(text)) << page;
        EXPECT_TRUE(text.starts_with("<html><head><title>Les zibulons de l'Info - ")) << page;
        EXPECT_NE(text.find("<body background=\"images/zqzlogo.gif\">"), std::string::npos);
        EXPECT_NE(text.find("<a href=\"mailto:wm@example.org\">wm@example.org</a>"),
                  std::string::npos)
            << page;
        EXPECT_TRUE(text.ends_with("</body></html>\r\n")) << page;
        // CR LF after every line, never a lone LF.
        for (std::size_t i = text.find('\n'); i != std::string::npos; i = text.find('\n', i + 1))
            EXPECT_EQ(text[i - 1], '\r') << page;
    }
    EXPECT_NE(s.Html("encouragements.html").find("f&#233;licitations"), std::string::npos);
}

TEST(Pages, TheWebmastersFilesAreNeverReplaced) {
    Accents s;
    std::filesystem::create_directories(s.html + "images");
    zibtest::WriteFile(s.html + "info.html", "mes infos");
    zibtest::WriteFile(s.html + "images/new.gif", "mon image");
    // A link that leads nowhere still counts as a file of the webmaster's.
    std::filesystem::create_symlink("nulle-part", s.html + "encouragements.html");
    GenerationResult r = s.Run("01/12/1997");
    ASSERT_TRUE(r.AllWritten()) << r.Message();
    EXPECT_EQ(s.Html("info.html"), "mes infos");
    EXPECT_EQ(ReadFile(s.html + "images/new.gif"), "mon image");
    EXPECT_TRUE(std::filesystem::is_symlink(s.html + "encouragements.html"));
    // The others are added, and a second run changes nothing.
    EXPECT_EQ(ReadFile(s.html + "images/old.gif"), ReadFile(ImagesData() + "old.gif"));
    ASSERT_TRUE(s.Run("01/12/1997").AllWritten());
    EXPECT_EQ(s.Html("info.html"), "mes infos");
    // The index's link to the dangling encouragements.html is reported.
    EXPECT_EQ(r.missingFiles, (std::vector<MissingLink>{{"encouragements.html", "index.html"}}));
}

TEST(Pages, ARefusedRunWritesNoPictureAndNoStarterPage) {
    Accents s;
    EXPECT_EQ(s.Run("32/13/1997").outcome, GenerationResult::Outcome::BadDate);
    for (int k = 0; k < 121; ++k) s.Auteur(0, "A");
    EXPECT_EQ(s.Run("01/12/1997").outcome, GenerationResult::Outcome::TooManyAuthors);
    EXPECT_TRUE(std::filesystem::is_empty(s.html));
}
