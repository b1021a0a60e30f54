// The feed of the new clips (nouveautes.xml) read back by an XML parser (Qt's
// QXmlStreamReader, which refuses what is not well-formed XML): its entries are the clips
// the news page lists, newest first, whatever the catalogue's texts hold.

#include <gtest/gtest.h>

#include <QXmlStreamReader>
#include <filesystem>
#include <string>
#include <vector>

#include "SiteFixture.h"
#include "TimeZone.h"
#include "core/generation/NewsFeed.h"

using namespace zib;
using zibtest::SiteFixture;

namespace {

struct Entry {
    std::string title, link, id, updated, author;
    bool operator==(const Entry&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Entry& e) {
    return out << "{" << e.title << " | " << e.link << " | " << e.id << " | " << e.updated << " | "
               << e.author << "}";
}

struct Feed {
    std::string error;  // the parser's, empty when the document is well-formed
    std::string title, id, updated, alternate, self;
    std::vector<Entry> entries;
};

std::string Text(const QString& s) { return s.toStdString(); }

// Reads the whole document; the Atom elements it needs are those RFC 4287 requires.
Feed Parse(const std::string& bytes) {
    Feed feed;
    QXmlStreamReader xml(QByteArray::fromStdString(bytes));
    const QString atom = QStringLiteral("http://www.w3.org/2005/Atom");
    Entry* entry = nullptr;
    bool inAuthor = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && xml.name() == u"author") inAuthor = false;
        if (xml.isEndElement() && xml.name() == u"entry") entry = nullptr;
        if (!xml.isStartElement()) continue;
        if (xml.namespaceUri() != atom) {
            feed.error = "élément hors de l'espace de noms Atom : " + Text(xml.name().toString());
            break;
        }
        const auto name = xml.name();
        if (name == u"feed") continue;
        if (name == u"entry") {
            feed.entries.emplace_back();
            entry = &feed.entries.back();
        } else if (name == u"author") {
            inAuthor = true;
        } else if (name == u"link") {
            const std::string rel = Text(xml.attributes().value(QStringLiteral("rel")).toString());
            const std::string href =
                Text(xml.attributes().value(QStringLiteral("href")).toString());
            if (entry)
                entry->link = rel.empty() || rel == "alternate" ? href : "";
            else
                (rel == "self" ? feed.self : feed.alternate) = href;
        } else if (name == u"name" && inAuthor && entry) {
            entry->author = Text(xml.readElementText());
        } else if (name == u"title" || name == u"id" || name == u"updated") {
            const std::string text = Text(xml.readElementText());
            if (entry)
                (name == u"title" ? entry->title
                 : name == u"id"  ? entry->id
                                  : entry->updated) = text;
            else
                (name == u"title" ? feed.title : name == u"id" ? feed.id : feed.updated) = text;
        }
    }
    if (xml.hasError()) feed.error = Text(xml.errorString());
    return feed;
}

// Texts that would break a careless feed: accents, "&", "<", both quotes, italic and other
// tags, a control character and one of the five bytes Windows-1252 leaves undefined.
struct HostileSite : SiteFixture {
    ScopedClock clock{EncodeDateTime(2002, 6, 10, 12, 0, 0)};
    zibtest::ScopedTimeZone zone{zibtest::kParisTime};
    HostileSite() {
        // RFC 3986 lets "&" and "'" into the path of the public address.
        site.publicAddress = "zibulons.example.net/~a&b'c/";
        Page("p", "Page");
        Auteur(0, "Les <i>\"Zibulons\"</i> & Cie");
        Auteur(0, "Tab\there");
        Son(0,
            "\xC3\xA9t\xC3\xA9 sp\xC3\xA9"
            "cial.wav",
            "Chanson d'<i>\xC3\xA9t\xC3\xA9</i> & <b>gras</b> \"x\" > y",
            EncodeDateTime(2002, 6, 3, 14, 22, 5), 100000);
        Son(1, "b.wav", "Cinq < six \xC2\x81", EncodeDateTime(2002, 1, 15, 9, 5, 7), 100000);
        // Crosses the budget: it and every older clip are not published.
        Son(0, "gros.wav", "Gros", EncodeDateTime(2002, 1, 10, 8, 0, 0), 20000000);
        Son(1, "vieux.wav", "Vieux mais nouveau", EncodeDate(2002, 1, 5), 1000);
        // Not on the news page: before the publication date, without an author, with an
        // author the catalogue lacks, after the last date the pages show.
        Son(0, "avant.wav", "Avant", EncodeDate(2001, 12, 1), 1000);
        Son(-1, "orphelin.wav", "Orphelin", EncodeDate(2002, 5, 1), 1000);
        Son(7, "inconnu.wav", "Inconnu", EncodeDate(2002, 5, 2), 1000);
        Son(0, "futur.wav", "Futur", EncodeDate(3000, 1, 1), 100);
        Wav("\xC3\xA9t\xC3\xA9 sp\xC3\xA9"
            "cial.wav");
        Wav("b.wav");
    }
    GenerationResult Generate(const std::string& date) { return Run(date); }
};

}  // namespace

TEST(NewsFeed, ReadBackByAnXmlParserWithTheNewsPagesClipsNewestFirst) {
    HostileSite s;
    const GenerationResult r = s.Generate("01/01/2002");
    ASSERT_EQ(r.outcome, GenerationResult::Outcome::Completed) << r.Message();
    ASSERT_TRUE(r.failures.empty()) << r.Message();
    const std::string bytes = s.Html(kNewsFeedName);
    EXPECT_TRUE(IsAscii(bytes));
    for (std::size_t i = bytes.find('\n'); i != std::string::npos; i = bytes.find('\n', i + 1))
        ASSERT_EQ(bytes[i - 1], '\r');

    const Feed feed = Parse(bytes);
    ASSERT_EQ(feed.error, "") << bytes;
    const std::string site = "http://zibulons.example.net/~a&b'c/";
    EXPECT_EQ(feed.title, "Les zibulons de l'Info - Les nouveautés");
    EXPECT_EQ(feed.alternate, site + "nouveautes.html");
    EXPECT_EQ(feed.self, site + "nouveautes.xml");
    EXPECT_EQ(feed.id, site + "nouveautes.xml");
    EXPECT_EQ(feed.updated, "2002-06-03T14:22:05+02:00");  // the newest clip's
    const std::string tag = "tag:zibulons.example.net,";
    const std::string zibulons = "Les \"Zibulons\" & Cie";
    EXPECT_EQ(feed.entries,
              (std::vector<Entry>{
                  {"Chanson d'été & <b>gras</b> \"x\" > y",
                   site + "sons/%C3%A9t%C3%A9%20sp%C3%A9cial.wav",
                   tag + "2002-06-03:sons/%C3%A9t%C3%A9%20sp%C3%A9cial.wav",
                   "2002-06-03T14:22:05+02:00", zibulons},
                  {"Cinq < six \u0081", site + "sons/b.wav", tag + "2002-01-15:sons/b.wav",
                   "2002-01-15T09:05:07+01:00", "Tab\uFFFDhere"},
                  // No longer published: on the news page without a link, so the entry
                  // links to the news page.
                  {"Gros", site + "nouveautes.html", tag + "2002-01-10:sons/gros.wav",
                   "2002-01-10T08:00:00+01:00", zibulons},
                  {"Vieux mais nouveau", site + "nouveautes.html",
                   tag + "2002-01-05:sons/vieux.wav", "2002-01-05T00:00:00+01:00", "Tab\uFFFDhere"},
              }));
}

TEST(NewsFeed, EntriesKeepTheirIdsFromOneGenerationToTheNext) {
    HostileSite s;
    ASSERT_TRUE(s.Generate("01/01/2002").failures.empty());
    const Feed before = Parse(s.Html(kNewsFeedName));
    ASSERT_EQ(before.error, "");
    // A new clip, another publication date, and a deletion that moves the last record of
    // Sons.db into the freed slot.
    s.Son(1, "neuf.wav", "Neuf", EncodeDateTime(2002, 6, 9, 20, 0, 0), 1000);
    s.catalogue.SonFile->GoToRecord(6);
    ASSERT_TRUE(s.catalogue.SonFile->DeleteRecord());
    ASSERT_TRUE(s.Generate("10/01/2002").failures.empty());
    const Feed after = Parse(s.Html(kNewsFeedName));
    ASSERT_EQ(after.error, "");
    ASSERT_EQ(after.entries.size(), 4u);
    EXPECT_EQ(after.entries[0].title, "Neuf");
    EXPECT_EQ(after.updated, "2002-06-09T20:00:00+02:00");
    for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(after.entries[k + 1], before.entries[k]);
}

TEST(NewsFeed, WithoutNewClipsTheFeedIsOfTheDayOfTheRun) {
    HostileSite s;
    ASSERT_TRUE(s.Generate("05/06/2002").failures.empty());
    const Feed feed = Parse(s.Html(kNewsFeedName));
    ASSERT_EQ(feed.error, "");
    EXPECT_TRUE(feed.entries.empty());
    EXPECT_EQ(feed.updated, "2002-06-10T00:00:00+02:00");
    EXPECT_EQ(feed.title, "Les zibulons de l'Info - Les nouveautés");
}

// The feed is one more file of the run: a feed that cannot be written is reported like a
// page, and the starter page's link to it is then a missing file.
TEST(NewsFeed, AFeedThatCannotBeWrittenIsReportedLikeAPage) {
    HostileSite s;
    std::filesystem::create_directory(s.html + kNewsFeedName);
    const GenerationResult r = s.Generate("01/01/2002");
    ASSERT_EQ(r.failures.size(), 1u) << r.Message();
    EXPECT_EQ(r.failures[0].path, s.html + kNewsFeedName);
    EXPECT_EQ(r.missingFiles, (std::vector<MissingLink>{{"nouveautes.xml", "info.html"}}));
    EXPECT_NE(s.Html("info.html")
                  .find("<a href=\"nouveautes.xml\">http://zibulons.example.net/"
                        "~a&b'c/nouveautes.xml</a>"),
              std::string::npos);
}
