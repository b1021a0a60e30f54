#include <gtest/gtest.h>

#include <random>

#include "TempDir.h"
#include "core/catalogue/CatalogueFiles.h"
#include "core/order/OrderMatching.h"
#include "core/text/Cp1252.h"

using namespace zib;
using zibtest::TempDir;

namespace {

using Lines = std::vector<std::string>;

TEST(OrderMatching, ItalicTagsAreRemovedOpeningTagsFirst) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"Le <i>Roi</i>", "Le Roi"},
        {"<i>a</i> et <i>b</i>", "a et b"},
        {"<I>Roi</I>", "<I>Roi</I>"},  // upper case stays
        {"<<i>i>", "<i>"},             // one pass: the join is not searched again
        {"<</i>i>", "<i>"},            // "<i>" removed before "</i>", not after
        {"</i><i>", ""},
        {"sans balise", "sans balise"},
    };
    for (const Case& c : cases) EXPECT_EQ(WithoutItalicTags(c.in), c.out) << c.in;
}

// A line end closes a line instead of separating two, so "a\n" is one line, "\n" is one empty line
// and an empty text has none. "\r\n" counts as one end, and a lone "\r" as one too.
TEST(OrderMatching, LinesSplitLikeATextBox) {
    struct Case {
        const char* text;
        Lines lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"\n", {""}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb", {"a", "b"}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitLines(c.text), c.lines) << c.text;
    EXPECT_EQ(JoinLines({"a", "", "b"}), "a\n\nb");
}

// One scenario: clips (file, stored description), pasted lines (UTF-8), and what stays in
// the descriptions box and what comes into the file-name box.
struct Scenario {
    const char* name;
    std::vector<std::pair<std::string, std::string>> clips;
    Lines pasted;
    Lines remaining;
    Lines files;
};

TEST(OrderMatching, Scenarios) {
    const std::string long255(255, 'x');
    const Scenario scenarios[] = {
        {"blanks, empty line and unknown line",
         {{"roi.wav", "Le <i>Roi</i>"}},
         {"  Le Roi  ", "", "Inconnu"},
         {"Inconnu"},
         {"roi.wav"}},
        {"a line pasted twice serves one clip",
         {{"roi.wav", "Le Roi"}},
         {"Le Roi", "Le Roi"},
         {"Le Roi"},
         {"roi.wav"}},
        {"two clips sharing a description, pasted once: the first clip only",
         {{"a.wav", "Pareil"}, {"b.wav", "Pareil"}},
         {"Pareil"},
         {},
         {"a.wav"}},
        {"pasted twice for two clips sharing it",
         {{"a.wav", "Pareil"}, {"b.wav", "Pareil"}},
         {"Pareil", "Pareil"},
         {},
         {"a.wav", "b.wav"}},
        {"case and inner spaces count",
         {{"roi.wav", "Le Roi"}},
         {"le roi", "Le  Roi", "LE ROI"},
         {"le roi", "Le  Roi", "LE ROI"},
         {}},
        {"an italic tag in a line matches nothing",
         {{"roi.wav", "Le <i>Roi</i>"}},
         {"Le <i>Roi</i>"},
         {"Le <i>Roi</i>"},
         {}},
        {"files come in the order of the sound file",
         {{"a.wav", "A"}, {"b.wav", "B"}, {"c.wav", "C"}},
         {"C", "x", "A", "B"},
         {"x"},
         {"a.wav", "b.wav", "c.wav"}},
        {"tabs and line ends are blanks",
         {{"roi.wav", "Le Roi"}},
         {"\tLe Roi\r", " \t "},
         {},
         {"roi.wav"}},
        {"a line is cut to 255 characters for the comparison",
         {{"long.wav", long255}},
         {long255 + "yz"},
         {},
         {"long.wav"}},
        {"accented text is compared in Windows-1252",
         {{"\xE9l\xE9gie.wav", "\xC9l\xE9gie \x80"}},
         {"Élégie €"},
         {},
         {"\xE9l\xE9gie.wav"}},
        {"a line Windows-1252 cannot hold stays",
         {{"a.wav", "A"}},
         {"日本", "A"},
         {"日本"},
         {"a.wav"}},
        {"no clip", {}, {"A", "B"}, {"A", "B"}, {}},
        {"no line", {{"a.wav", "A"}}, {}, {}, {}},
    };
    for (const Scenario& s : scenarios) {
        ListeSons clips;
        for (const auto& [fileName, description] : s.clips)
            clips.push_back({fileName, WithoutItalicTags(description)});
        GeneratedList r = GenerateList(clips, s.pasted);
        EXPECT_EQ(r.remainingLines, s.remaining) << s.name;
        EXPECT_EQ(r.fileNames, s.files) << s.name;
    }
}

TEST(OrderMatching, ClipWhoseNameBreaksTheRuleIsReportedNotListed) {
    // A line break in a name would make two lines of the file-name box.
    const ListeSons clips = {{"a.wav\n../b.wav", "A"}, {"../c.wav", "C"}, {"d.wav", "D"}};
    GeneratedList r = GenerateList(clips, {"A", "C", "D"});
    EXPECT_EQ(r.fileNames, std::vector<std::string>{"d.wav"});
    EXPECT_TRUE(r.remainingLines.empty());
    ASSERT_EQ(r.setAside.size(), 2u);
    EXPECT_EQ(r.setAside[0].rfind("« a.wav^J../b.wav » : Le nom de fichier", 0), 0u);
    EXPECT_EQ(r.setAside[1].rfind("« ../c.wav » : Le nom de fichier ne doit pas contenir", 0), 0u);
}

TEST(OrderMatching, ListeSonsCopiesTheSoundFileInOrder) {
    TempDir dir;
    const std::string path = dir.file("Sons.db");
    {
        CSonFile f(path, dir.folder());
        const std::pair<const char*, const char*> recs[] = {
            {"b.wav", "Le <i>Roi</i>"}, {"a.wav", "Sans"}, {"c.wav", "<i>Tout</i>"}};
        for (const auto& [fileName, description] : recs) {
            TSonRec r;
            r.Fichier = fileName;
            r.Description = description;
            r.Taille = 10;
            ASSERT_TRUE(f.AddRecord(r));
        }
    }
    CSonFile f(path, dir.folder(), Access::ReadOnly);
    f.First();
    ListeSons list = BuildListeSons(f);
    EXPECT_EQ(list, (ListeSons{{"b.wav", "Le Roi"}, {"a.wav", "Sans"}, {"c.wav", "Tout"}}));
    EXPECT_EQ(f.Current(), 2);  // left on the last record

    CSonFile empty(dir.file("Vide.db"), dir.folder());
    EXPECT_TRUE(BuildListeSons(empty).empty());
}

// The matching as the dialog describes it, one clip after the other against the lines
// from the top: the reference that the fast matching must equal.
struct Naive {
    Lines remaining;
    Lines files;
};
Naive NaiveMatch(const ListeSons& clips, Lines lines) {
    Naive out;
    for (const CopiedClip& clip : clips) {
        if (lines.empty()) break;
        for (auto it = lines.begin(); it != lines.end(); ++it) {
            if (it->substr(0, 255) == clip.Description) {
                lines.erase(it);
                out.files.push_back(clip.Fichier);
                break;
            }
        }
    }
    out.remaining = std::move(lines);
    return out;
}

TEST(OrderMatching, EqualsTheLineByLineReferenceOnRandomOrders) {
    std::mt19937 gen(20261215);
    // A three-letter alphabet and short texts, so that repeated lines and clips sharing a
    // description are common; some long lines test the cut.
    auto text = [&](int maxLen) {
        std::string s;
        int len = std::uniform_int_distribution<int>(1, maxLen)(gen);
        for (int i = 0; i < len; ++i) s += "abc"[std::uniform_int_distribution<int>(0, 2)(gen)];
        return s;
    };
    for (int trial = 0; trial < 500; ++trial) {
        ListeSons clips;
        const int nClips = std::uniform_int_distribution<int>(0, 40)(gen);
        for (int i = 0; i < nClips; ++i)
            clips.push_back({"f" + std::to_string(i) + ".wav", text(3)});
        Lines lines;
        const int nLines = std::uniform_int_distribution<int>(0, 40)(gen);
        for (int i = 0; i < nLines; ++i) {
            if (std::uniform_int_distribution<int>(0, 19)(gen) == 0) {
                // 255 characters then a tail: equals a description made of its head.
                std::string head(255, 'a');
                if (trial % 2) clips.push_back({"long" + std::to_string(i) + ".wav", head});
                lines.push_back(head + text(3));
            } else {
                lines.push_back(text(3));
            }
        }
        Naive expected = NaiveMatch(clips, lines);
        GeneratedList got = GenerateList(clips, lines);
        ASSERT_EQ(got.fileNames, expected.files) << "trial " << trial;
        ASSERT_EQ(got.remainingLines, expected.remaining) << "trial " << trial;
    }
}

}  // namespace

TEST(OrderMatching, SecondPassFindsLooseMatchesApart) {
    ListeSons clips;
    for (const auto& [f, d] :
         std::vector<std::pair<std::string, std::string>>{{"roi.wav", "Le <i>Roi</i> est mort"},
                                                          {"ete.wav", "L'\xE9t\xE9 indien"},
                                                          {"exact.wav", "Exact"},
                                                          {"pareil1.wav", "Pareil"},
                                                          {"pareil2.wav", "Pareil"}})
        clips.push_back({f, WithoutItalicTags(d)});
    const std::vector<std::string> lines = {
        "le  ROI <I>est</I>   mort",  // case, tags, spaces
        "L'ETE INDIEN",               // accents
        "Exact",                      // found exactly: not offered again
        "exact",                      // the clip is taken by the exact pass
        "pareil",
        "PAREIL",
        "pareil",  // only two clips share it
        "Inconnu",
    };
    const GeneratedList r = GenerateList(clips, lines, true);
    EXPECT_EQ(r.fileNames, (std::vector<std::string>{"exact.wav"}));
    EXPECT_EQ(r.approximate, (std::vector<FoundApproximately>{
                                 {"le  ROI <I>est</I>   mort", "roi.wav", "Le Roi est mort"},
                                 {"L'ETE INDIEN", "ete.wav", "L'\xE9t\xE9 indien"},
                                 {"pareil", "pareil1.wav", "Pareil"},
                                 {"PAREIL", "pareil2.wav", "Pareil"}}));
    EXPECT_EQ(r.remainingLines, (std::vector<std::string>{"exact", "pareil", "Inconnu"}));

    // Without the second pass, nothing changes.
    const GeneratedList exact = GenerateList(clips, lines);
    EXPECT_TRUE(exact.approximate.empty());
    EXPECT_EQ(exact.remainingLines.size(), 7u);
}

namespace {

// The matching read from the sound file against the one of the list of copies.
void ExpectSameList(const GeneratedList& fromFile, const GeneratedList& fromList) {
    EXPECT_EQ(fromFile.fileNames, fromList.fileNames);
    EXPECT_EQ(fromFile.remainingLines, fromList.remainingLines);
    EXPECT_EQ(fromFile.setAside, fromList.setAside);
    EXPECT_EQ(fromFile.approximate, fromList.approximate);
}

// Writes Sons.db in `dir`: `n` clips, each `description()`, one in `every` with a file name
// that leaves the sound folder; returns their copies as the list holds them.
template <class Description>
ListeSons WriteSoundFile(const TempDir& dir, int n, int every, Description description) {
    ListeSons clips;
    CSonFile f(dir.file("Sons.db"), dir.folder());
    for (int i = 0; i < n; ++i) {
        TSonRec r;
        r.Fichier = (i % every == 5 ? "../" : "") + std::to_string(i) + ".wav";
        r.Description = description();
        r.Taille = 10;
        EXPECT_TRUE(f.AddRecord(r));
        clips.push_back({r.Fichier, WithoutItalicTags(r.Description)});
    }
    return clips;
}

}  // namespace

// Read straight from the sound file, the matching gives what the list of copies gives:
// files, lines left, names refused and the second pass, on random orders over clips with
// italic tags, accents, shared descriptions and names that break the rule.
TEST(OrderMatching, SoundFileGivesWhatTheListGives) {
    std::mt19937 gen(20021206);
    const char* const words[] = {"<i>roi</i>", "Roi", "\xE9t\xE9", "ETE", "a", "<i>", "b"};
    auto description = [&] {
        std::string s = words[std::uniform_int_distribution<int>(0, 6)(gen)];
        if (gen() % 2) s += std::string(" ") + words[std::uniform_int_distribution<int>(0, 6)(gen)];
        return s;
    };
    for (int trial = 0; trial < 60; ++trial) {
        TempDir dir;
        const ListeSons clips =
            WriteSoundFile(dir, std::uniform_int_distribution<int>(0, 30)(gen), 11, description);
        std::vector<std::string> lines;
        const int m = std::uniform_int_distribution<int>(0, 30)(gen);
        for (int i = 0; i < m; ++i) lines.push_back(Cp1252ToUtf8(WithoutItalicTags(description())));
        for (bool second : {false, true}) {
            CSonFile f(dir.file("Sons.db"), dir.folder(), Access::ReadOnly);
            SCOPED_TRACE(trial);
            ExpectSameList(GenerateList(f, lines, second), GenerateList(clips, lines, second));
            if (!clips.empty()) {
                EXPECT_EQ(f.Current(), static_cast<int>(clips.size()) - 1);
            }
        }
    }
}

// A sound file large enough to be walked by several threads, block by block, and an order
// long enough for its lines to be cleaned by slices: the clips kept in each block must take
// their lines in file order, as the list of copies (one walk, one thread) gives them, with
// clips sharing descriptions across the blocks, repeated and padded lines, lines with
// accents and lines Windows-1252 cannot hold.
TEST(OrderMatching, LargeSoundFileWalkedByThreadsGivesWhatTheListGives) {
    std::mt19937 gen(20270102);
    const char* const words[] = {"<i>roi</i>", "Roi", "\xE9t\xE9", "ETE", "a", "b", "c", "d"};
    auto description = [&] {
        std::string s = words[std::uniform_int_distribution<int>(0, 7)(gen)];
        for (int k = 0; k < 2; ++k)
            if (gen() % 2)
                s += std::string(" ") + words[std::uniform_int_distribution<int>(0, 7)(gen)];
        return s;
    };
    TempDir dir;
    const ListeSons clips = WriteSoundFile(dir, 12000, 997, description);
    std::vector<std::string> lines;
    for (int i = 0; i < 5000; ++i) {
        std::string line = Cp1252ToUtf8(WithoutItalicTags(description()));
        if (i % 50 == 7) line = "  " + line + " \t";
        if (i % 211 == 3) line = "\xE2\x80\x94 " + line;  // a dash Windows-1252 lacks: no match
        if (i % 300 == 11) line.clear();
        lines.push_back(line);
    }
    for (bool second : {false, true}) {
        CSonFile f(dir.file("Sons.db"), dir.folder(), Access::ReadOnly);
        const GeneratedList fromList = GenerateList(clips, lines, second);
        EXPECT_GT(fromList.fileNames.size(), 1000u);
        EXPECT_FALSE(fromList.setAside.empty());
        ExpectSameList(GenerateList(f, lines, second), fromList);
        EXPECT_EQ(f.Current(), 11999);
    }
}
