/*
 * Exercises the sound file on real files in a temporary folder: walking, adding, updating,
 * deleting, searching by author and the bulk walk. Records have a fixed size of 532 bytes, so
 * tests can look at stored bytes directly beside what CSonFile reports. A stored size of 0 means
 * not yet measured and is filled from the WAV file when a record is read or written. Deletion
 * fills the freed slot with the last record, so record order is not kept. Tests that stop or
 * hamper a write do so in a forked child and judge the file afterwards.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

#include "CatalogueTestUtil.h"
#include "TempDir.h"
#include "core/catalogue/CatalogueFiles.h"

using namespace zib;
using zibtest::ReadFile;
using zibtest::Son;
using zibtest::TempDir;
using zibtest::WriteFile;

namespace {

// Reads the size straight from the bytes, because CSonFile would fill in a 0 while reading. The
// field is a little-endian 32-bit integer at byte 524 of its record: for index 1 that is 532 + 524
// = 1056. The index must lie within the file.
int32_t TailleOnDisk(const std::string& path, int index) {
    std::string bytes = ReadFile(path);
    return GetInt32LE(reinterpret_cast<const std::uint8_t*>(bytes.data()) + index * 532 + 524);
}

// A sound file of n records, Fichier "f<i>.wav", Auteur from `authors` (or i).
struct SonFixture {
    // Comes first because path and file depend on it; members are destroyed in reverse order, so
    // the sound file is closed before the folder object goes.
    TempDir dir;
    std::string path = dir.file("Sons.db");
    std::unique_ptr<CSonFile> file;

    // If authors is given it must hold at least n entries, as it is indexed without a check.
    explicit SonFixture(int n, std::vector<int> authors = {}) {
        {
            // This writer lives in its own block, so it is closed before the file is opened again
            // for the test.
            CSonFile f(path, dir.folder());
            for (int i = 0; i < n; ++i) {
                // The sizes start at 1000, not 0, so no record of the fixture is measured although
                // no WAV file exists.
                TSonRec r = Son(authors.empty() ? i : authors[i], "f" + std::to_string(i) + ".wav",
                                "son " + std::to_string(i), 30000.0 + i, 1000 + i);
                EXPECT_TRUE(f.AddRecord(r));
            }
        }
        file = std::make_unique<CSonFile>(path, dir.folder());
    }
    // Moves the cursor: after the call it stands on the last record, if there is one.
    std::vector<std::string> Names() {
        std::vector<std::string> out;
        CSonFile& f = *file;
        f.First();
        // Bounded by the count, since Next stays put on the last record.
        for (int i = 0; i < f.Count(); ++i) {
            out.push_back(f.Buffer().Fichier);
            f.Next();
        }
        return out;
    }
};

}  // namespace

TEST(SonFile, EmptyCatalogueOffersNoAuthorAndNow) {
    ScopedClock clock(EncodeDateTime(2026, 12, 15, 10, 30, 0));
    TempDir dir;
    CSonFile f(dir.file("Sons.db"), dir.folder());
    f.First();
    // With nothing to read, the buffer is a blank record: no author, the current date and an empty
    // name.
    EXPECT_EQ(f.Buffer().Auteur, -1);
    EXPECT_EQ(f.Buffer().DateAjout, EncodeDateTime(2026, 12, 15, 10, 30, 0));
    EXPECT_EQ(f.Buffer().Fichier, "");
    // An empty file counts as being at its last record, so a loop that steps until IsLast ends at
    // once.
    EXPECT_TRUE(f.IsLast());
}

TEST(SonFile, SizeIsFilledOnReadButStoredOnlyOnWrite) {
    TempDir dir;
    {
        CSonFile f(dir.file("Sons.db"), dir.folder());
        TSonRec r = Son(0, "clip.wav", "c", 30000, 0);
        ASSERT_TRUE(f.AddRecord(r));
        // The measurement fails for want of a file, and the size stays 0 rather than becoming -1,
        // which leaves it open to a later measurement.
        EXPECT_EQ(r.Taille, 0);  // no WAV file yet
    }
    EXPECT_EQ(TailleOnDisk(dir.file("Sons.db"), 0), 0);
    WriteFile(dir.file("clip.wav"), std::string(4321, 'x'));

    // Opened anew after the WAV file has appeared, so the first read finds a size of 0 and can
    // measure it.
    CSonFile f(dir.file("Sons.db"), dir.folder());
    f.First();
    EXPECT_EQ(f.Buffer().Taille, 4321);
    EXPECT_EQ(TailleOnDisk(dir.file("Sons.db"), 0), 0);  // reads fill in memory only
    TSonRec r;
    f.GetRecord(r);
    // Sets the size back to not measured; the value read into memory would otherwise simply be
    // stored as known.
    r.Taille = 0;
    ASSERT_TRUE(f.UpdateRecord(r));
    EXPECT_EQ(r.Taille, 4321);  // the caller's copy is filled
    EXPECT_EQ(TailleOnDisk(dir.file("Sons.db"), 0), 4321);
}

TEST(SonFile, AddRecordFillsTheCallersCopy) {
    TempDir dir;
    WriteFile(dir.file("a.wav"), std::string(100, 'x'));
    CSonFile f(dir.file("Sons.db"), dir.folder());
    TSonRec r = Son(0, "a.wav", "a", 30000, 0);
    ASSERT_TRUE(f.AddRecord(r));
    EXPECT_EQ(r.Taille, 100);
    EXPECT_EQ(f.Buffer().Taille, 100);
    // A known size (or -1) is never measured again.
    TSonRec known = Son(0, "a.wav", "a", 30000, -1);
    ASSERT_TRUE(f.AddRecord(known));
    // -1 is kept although a.wav exists and has 100 bytes.
    EXPECT_EQ(known.Taille, -1);
}

TEST(SonFile, FolderOfTheSameNameIsNotAFile) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("dossier.wav"));
    CSonFile f(dir.file("Sons.db"), dir.folder());
    TSonRec r = Son(0, "dossier.wav", "d", 30000, 0);
    ASSERT_TRUE(f.AddRecord(r));
    // A directory has no usable size, so the record is treated as if the file were absent: the
    // size stays 0.
    EXPECT_EQ(r.Taille, 0);
}

TEST(FileSizeOf, MeasuresReadOnlyFilesAndRefusesWhatItCannotExamine) {
    TempDir dir;
    WriteFile(dir.file("ro.wav"), std::string(777, 'x'));
    ::chmod(dir.file("ro.wav").c_str(), 0444);
    // Measuring must work without write permission on the file.
    EXPECT_EQ(FileSizeOf(dir.file("ro.wav")), 777);
    EXPECT_EQ(FileSizeOf(dir.file("absent.wav")), -1);
    EXPECT_EQ(FileSizeOf(dir.folder()), -1);
    WriteFile(dir.file("vide.wav"), "");
    // An empty file measures 0, distinct from the -1 returned when nothing can be measured.
    EXPECT_EQ(FileSizeOf(dir.file("vide.wav")), 0);
}

TEST(SonFile, NavigationAndGoToRecord) {
    SonFixture fx(4);
    CSonFile& f = *fx.file;
    f.GoToRecord(2);
    EXPECT_EQ(f.Buffer().Fichier, "f2.wav");
    f.Last();
    EXPECT_EQ(f.Current(), 3);
    f.Next();
    // Next on the last record and, below, Prior on the first leave the cursor where it is.
    EXPECT_EQ(f.Current(), 3);
    f.First();
    f.Prior();
    EXPECT_EQ(f.Current(), 0);
    EXPECT_EQ(fx.Names(), (std::vector<std::string>{"f0.wav", "f1.wav", "f2.wav", "f3.wav"}));
}

TEST(SonFile, DeleteMiddleMovesTheLastRecordIntoTheSlot) {
    SonFixture fx(5);
    CSonFile& f = *fx.file;
    f.GoToRecord(1);
    // Of five records, slot 1 is freed: f4, the last, is copied into it and the file is cut to
    // four records, 2128 bytes.
    ASSERT_TRUE(f.DeleteRecord());
    EXPECT_EQ(f.Count(), 4);
    // The cursor keeps its slot, and Buffer now shows the record that moved in.
    EXPECT_EQ(f.Current(), 1);
    EXPECT_EQ(f.Buffer().Fichier, "f4.wav");
    EXPECT_EQ(ReadFile(fx.path).size(), 4u * 532);
    EXPECT_EQ(fx.Names(), (std::vector<std::string>{"f0.wav", "f4.wav", "f2.wav", "f3.wav"}));
}

TEST(SonFile, DeleteLastLeavesCursorPastTheEnd) {
    SonFixture fx(5);
    CSonFile& f = *fx.file;
    f.GoToRecord(4);
    ASSERT_TRUE(f.DeleteRecord());
    EXPECT_EQ(f.Count(), 4);
    // There is no record to move in, so the cursor equals the count and Buffer still holds the
    // deleted record. Code that runs after a deletion must allow for this position.
    EXPECT_EQ(f.Current(), 4);
    EXPECT_EQ(f.Buffer().Fichier, "f4.wav");
    // Stepping back from past the end lands on the new last record and loads it.
    f.Prior();
    EXPECT_EQ(f.Current(), 3);
    EXPECT_EQ(f.Buffer().Fichier, "f3.wav");
}

TEST(SonFile, DeleteOnlyAndEmpty) {
    SonFixture one(1);
    one.file->First();
    ASSERT_TRUE(one.file->DeleteRecord());
    EXPECT_EQ(one.file->Count(), 0);
    // The same past-the-end position, here 0 with a count of 0.
    EXPECT_EQ(one.file->Current(), 0);
    EXPECT_EQ(one.file->Buffer().Fichier, "f0.wav");
    EXPECT_EQ(ReadFile(one.path).size(), 0u);

    SonFixture none(0);
    // Deleting from an empty file succeeds and changes nothing.
    ASSERT_TRUE(none.file->DeleteRecord());
    EXPECT_EQ(none.file->Count(), 0);
    EXPECT_EQ(ReadFile(none.path).size(), 0u);
}

TEST(SonFile, DeleteStoresTheMovedRecordWithItsMeasuredSize) {
    TempDir dir;
    {
        CSonFile f(dir.file("Sons.db"), dir.folder());
        TSonRec a = Son(0, "a.wav", "a", 30000, 10), b = Son(0, "b.wav", "b", 30001, 10),
                c = Son(0, "c.wav", "c", 30002, 0);
        // The size of c is stored as 0, as c.wav does not exist yet; a and b have known sizes.
        ASSERT_TRUE(f.AddRecord(a));
        ASSERT_TRUE(f.AddRecord(b));
        ASSERT_TRUE(f.AddRecord(c));
    }
    WriteFile(dir.file("c.wav"), std::string(55, 'x'));
    CSonFile f(dir.file("Sons.db"), dir.folder());
    f.First();
    ASSERT_TRUE(f.DeleteRecord());
    // Moving c into slot 0 rewrites it, and the rewrite stores the size measured in the meantime,
    // not the old 0.
    EXPECT_EQ(TailleOnDisk(dir.file("Sons.db"), 0), 55);
    EXPECT_EQ(f.Buffer().Fichier, "c.wav");
}

// If the program stops between the two writes of a deletion, no record is lost: the
// process is ended right after the first write that reaches the disk, whichever it is.
TEST(SonFile, DeletionInterruptedAfterItsFirstWriteLosesNothing) {
    SonFixture fx(3);
    // The hook is set in the child alone, so the parent's own writes are unaffected. _exit leaves
    // without running destructors, which keeps the child from clearing away the folder the parent
    // still reads.
    pid_t pid = ::fork();
    if (pid == 0) {
        detail::SetAfterWriteHookForTesting([] { ::_exit(0); });
        fx.file->GoToRecord(0);
        (void)fx.file->DeleteRecord();
        ::_exit(1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    // 0 comes from the hook; 1 would mean that DeleteRecord returned without a write having
    // reached it.
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the deletion wrote nothing";
    // Read-only, because the fixture still has the file open for writing.
    CSonFile again(fx.path, fx.dir.folder(), Access::ReadOnly);
    std::vector<std::string> names;
    again.First();
    for (int i = 0; i < again.Count(); ++i, again.Next()) names.push_back(again.Buffer().Fichier);
    // f0 was being deleted, so it may or may not remain, and f2 may stand twice; neither is
    // checked.
    for (const char* kept : {"f1.wav", "f2.wav"})
        EXPECT_NE(std::find(names.begin(), names.end(), kept), names.end()) << kept;
}

TEST(SonFile, FindAuteurSearchesForwardWithoutWrapping) {
    SonFixture fx(4, {2, 5, 2, 7});
    CSonFile& f = *fx.file;
    f.First();
    // The search starts after the current record: from 0 it passes author 5 and stops at 2. False
    // means that it stopped before the last record.
    EXPECT_FALSE(f.FindAuteur(2));
    EXPECT_EQ(f.Current(), 2);
    // No other record of author 2 follows, so the cursor ends on the last record, whose author is
    // 7. True therefore means "reached the end", not "found".
    EXPECT_TRUE(f.FindAuteur(2));
    EXPECT_EQ(f.Current(), 3);
    EXPECT_EQ(f.Buffer().Auteur, 7);
    EXPECT_TRUE(f.FindAuteur(2));  // on the last record it stays
    EXPECT_EQ(f.Current(), 3);
    f.GoToRecord(2);
    // Since a match on the last record gives the same result as no match, a caller has to look at
    // Buffer().Auteur to tell them apart.
    EXPECT_TRUE(f.FindAuteur(7));  // a match on the last record also returns true
    EXPECT_EQ(f.Current(), 3);
}

TEST(CompareDateAjout, OrdersNewestFirst) {
    TSonRec d1 = Son(0, "1", "", EncodeDate(1997, 1, 1), 0);
    TSonRec d2 = Son(0, "2", "", EncodeDate(1997, 1, 2), 0);
    TSonRec d3 = Son(0, "3", "", EncodeDate(1997, 1, 3), 0);
    // The older record gives 1, so it sorts after the newer one.
    EXPECT_EQ(CompareDateAjout(d1, d2), 1);
    EXPECT_EQ(CompareDateAjout(d2, d1), -1);
    EXPECT_EQ(CompareDateAjout(d1, d1), 0);
    std::vector<TSonRec> v{d1, d3, d2};
    // Equal dates compare as 0 and the lambda then returns false, as std::sort requires of its
    // ordering.
    std::sort(v.begin(), v.end(),
              [](const TSonRec& a, const TSonRec& b) { return CompareDateAjout(a, b) < 0; });
    EXPECT_EQ(v[0].Fichier, "3");
    EXPECT_EQ(v[1].Fichier, "2");
    EXPECT_EQ(v[2].Fichier, "1");
}

TEST(SonFile, FailedDeletionKeepsStateAndRecords) {
    SonFixture fx(3);
    CSonFile& f = *fx.file;
    f.GoToRecord(0);
    // The file size limit and the ignored signal apply to a whole process, so they are confined to
    // a child. With SIGXFSZ ignored, a write over the limit returns an error instead of ending the
    // process.
    pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit lim{100, 100};  // the rewrite of slot 0 (beyond byte 100) is refused
        ::setrlimit(RLIMIT_FSIZE, &lim);
        Status st = f.DeleteRecord();
        // After the refusal the count, the cursor and the buffer must be what they were before;
        // the exit code carries the verdict to the parent.
        bool ok = !st.ok() && f.Count() == 3 && f.Current() == 0 && f.Buffer().Fichier == "f0.wav";
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The parent checks the file itself, which it shares with the child.
    EXPECT_EQ(fx.Names(), (std::vector<std::string>{"f0.wav", "f1.wav", "f2.wav"}));
}

// The bulk walk gives, record by record, what a walk First..Next gives (sizes filled the
// same way), across several read blocks, and leaves the cursor where that walk does.
TEST(SonFile, BulkWalkMatchesARecordByRecordWalk) {
    TempDir dir;
    WriteFile(dir.file("mesure.wav"), std::string(777, 'x'));
    const int n = 1300;  // more than two read blocks of records
    // The file is built in memory and written in one go: 1300 records of 532 bytes, 691600 in all.
    std::string bytes(static_cast<std::size_t>(n) * TSonRec::kSize, '\0');
    for (int i = 0; i < n; ++i) {
        // Authors run from -1 to 5, so records without an author are covered too.
        TSonRec r = Son(i % 7 - 1, "f" + std::to_string(i) + ".wav", "son " + std::to_string(i),
                        30000.5 + i % 11, 1000 + i);
        if (i % 5 == 0) r.Taille = 0;                            // no WAV file: stays 0
        if (i % 9 == 0) r.Fichier = "mesure.wav", r.Taille = 0;  // measured: 777
        // Placed after the two lines above so that it wins: record 117 is divisible by 9 and by
        // 13, names mesure.wav and still keeps -1.
        if (i % 13 == 0) r.Taille = -1;                          // kept
        // Two full-length texts, followed by a record with both texts empty: lengths at both
        // extremes, side by side.
        if (i == 3) r.Fichier = std::string(255, '\xE9'), r.Description = std::string(255, 'd');
        if (i == 4) r.Fichier.clear(), r.Description.clear();
        r.Encode(reinterpret_cast<std::uint8_t*>(bytes.data()) +
                 static_cast<std::size_t>(i) * TSonRec::kSize);
    }
    WriteFile(dir.file("Sons.db"), bytes);

    CSonFile walked(dir.file("Sons.db"), dir.folder(), Access::ReadOnly);
    std::vector<TSonRec> expected;
    walked.First();
    for (int i = 0; i < walked.Count(); ++i, walked.Next()) expected.push_back(walked.Buffer());

    CSonFile bulk(dir.file("Sons.db"), dir.folder(), Access::ReadOnly);
    // Moves away from the start, to show that the bulk walk begins at record 0 wherever the cursor
    // stands.
    bulk.GoToRecord(10);
    std::vector<int> indices;
    int mismatches = 0;
    EXPECT_EQ(bulk.ForEachSon([&](std::int32_t index, const CSonFile::SonFields& f) {
        // at() throws on an index out of range, where plain indexing would read past the vector.
        const TSonRec& e = expected.at(static_cast<std::size_t>(index));
        indices.push_back(index);
        // Differences are counted, not asserted one by one, so a fault gives one failure and not
        // up to 1300.
        if (f.Auteur != e.Auteur || f.Fichier != e.Fichier || f.Description != e.Description ||
            f.DateAjout != e.DateAjout || f.Taille != e.Taille)
            ++mismatches;
    }),
              n);
    EXPECT_EQ(mismatches, 0);
    ASSERT_EQ(indices.size(), static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) ASSERT_EQ(indices[static_cast<std::size_t>(i)], i);
    // Records 9, 5 and 13 show that the reference walk contains the three kinds of size: measured,
    // left at 0 and kept at -1. Without them two walks that both fill nothing would also match.
    EXPECT_EQ(expected[9].Taille, 777);
    EXPECT_EQ(expected[5].Taille, 0);
    EXPECT_EQ(expected[13].Taille, -1);
    // The cursor and Buffer: on the last record, as the walk above left them.
    EXPECT_EQ(bulk.Current(), walked.Current());
    EXPECT_EQ(bulk.Buffer(), walked.Buffer());
    EXPECT_TRUE(bulk.IsLast());

    // An empty file: nothing visited; the cursor as First leaves it.
    CSonFile empty(dir.file("Vide.db"), dir.folder());
    int visits = 0;
    EXPECT_EQ(empty.ForEachSon([&](std::int32_t, const CSonFile::SonFields&) { ++visits; }), 0);
    EXPECT_EQ(visits, 0);
    EXPECT_EQ(empty.Current(), 0);
    EXPECT_EQ(empty.Buffer().Auteur, -1);
}

// A file cut short after it was opened: only the records still there are visited, none
// twice.
TEST(SonFile, BulkWalkStopsAtTheEndOfAShortenedFile) {
    TempDir dir;
    std::string bytes(600 * TSonRec::kSize, '\0');
    for (int i = 0; i < 600; ++i)
        Son(0, "f" + std::to_string(i) + ".wav", "s", 30000, 1)
            .Encode(reinterpret_cast<std::uint8_t*>(bytes.data()) +
                    static_cast<std::size_t>(i) * TSonRec::kSize);
    WriteFile(dir.file("Sons.db"), bytes);
    CSonFile f(dir.file("Sons.db"), dir.folder(), Access::ReadOnly);
    // Leaves 550 whole records and 100 bytes of the next one. The reader was opened when the file
    // held 600.
    ASSERT_EQ(::truncate(dir.file("Sons.db").c_str(), 550 * TSonRec::kSize + 100), 0);
    std::vector<std::string> names;
    // The walk reports what it visited, not the count known at opening, and the partial record is
    // not passed on.
    EXPECT_EQ(f.ForEachSon([&](std::int32_t, const CSonFile::SonFields& s) {
        names.emplace_back(s.Fichier);
    }),
              550);
    ASSERT_EQ(names.size(), 550u);
    EXPECT_EQ(names.front(), "f0.wav");
    // With 550 names collected, f549 at the end shows that the walk stopped on the last whole
    // record.
    EXPECT_EQ(names.back(), "f549.wav");
}
