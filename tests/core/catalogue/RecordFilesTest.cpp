/*
 * Tests the catalogue files byte by byte and through their cursor. Records have a fixed size, so
 * position n lies at n times that size; a text is a length byte followed by 255 bytes of room. The
 * object keeps a current position and a buffer with the record there, which moving and adding
 * change together. An opening that fails gives a Count of -1 and a text in OpenError, unlike an
 * empty file, which gives 0. A file open for writing shuts out a second writer, so tests that
 * reopen one for writing close the first object beforehand.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "TempDir.h"
#include "core/catalogue/Catalogue.h"

using namespace zib;
using zibtest::ReadFile;
using zibtest::TempDir;
using zibtest::WriteFile;

namespace {

TPageRec Page(const std::string& e, const std::string& t) { return TPageRec{e, t}; }
TAuteurRec Auteur(int page, const std::string& d) { return TAuteurRec{page, d}; }

std::uint32_t U32At(const std::string& bytes, size_t offset) {
    std::uint32_t v;
    std::memcpy(&v, bytes.data() + offset, 4);  // the tests run on little-endian machines
    return v;
}

}  // namespace

TEST(RecordLayout, PageRecordBytes) {
    TempDir dir;
    {
        CPageFile f(dir.file("Pages.db"));
        ASSERT_TRUE(f.AddRecord(Page("simpsons", "Les Simpson")));
    }
    std::string bytes = ReadFile(dir.file("Pages.db"));
    // Two texts of 256 bytes make 512, so the second length byte is at 256 and its characters
    // start at 257.
    ASSERT_EQ(bytes.size(), 512u);
    EXPECT_EQ(bytes[0], 8);
    EXPECT_EQ(bytes.substr(1, 8), "simpsons");
    EXPECT_EQ(bytes[256], 11);
    EXPECT_EQ(bytes.substr(257, 11), "Les Simpson");
}

TEST(RecordLayout, AuthorRecordBytes) {
    TempDir dir;
    {
        CAuteurFile f(dir.file("Auteurs.db"));
        ASSERT_TRUE(f.AddRecord(Auteur(0x01020304, "Homer")));
        ASSERT_TRUE(f.AddRecord(Auteur(-1, "Bart")));
    }
    std::string bytes = ReadFile(dir.file("Auteurs.db"));
    // Two records of 4 + 256 bytes. The second starts at 260 with its page, its length byte is at
    // 264 and its text at 265.
    ASSERT_EQ(bytes.size(), 520u);
    EXPECT_EQ(U32At(bytes, 0), 0x01020304u);
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x04\x03\x02\x01", 4));  // little-endian
    EXPECT_EQ(bytes[4], 5);
    EXPECT_EQ(bytes.substr(5, 5), "Homer");
    EXPECT_EQ(U32At(bytes, 260), 0xFFFFFFFFu);
    EXPECT_EQ(bytes.substr(265, 4), "Bart");
}

TEST(RecordLayout, SoundRecordBytesAndReservedKept) {
    TempDir dir;
    TSonRec r;
    r.Auteur = 7;
    r.Fichier = "roi.wav";
    r.Description = "Le <i>Roi</i>";
    r.DateAjout = EncodeDateTime(1997, 12, 10, 14, 0, 0);
    r.Taille = 123456;
    r.Reserved = {0xDE, 0xAD, 0xBE, 0xEF};
    {
        CSonFile f(dir.file("Sons.db"), dir.folder());
        ASSERT_TRUE(f.AddRecord(r));
    }
    std::string bytes = ReadFile(dir.file("Sons.db"));
    // The fields add up to 4 + 256 + 256 + 8 + 4 + 4 = 532, which puts the date at 516, the size
    // at 524 and the reserved bytes at 528.
    ASSERT_EQ(bytes.size(), 532u);
    EXPECT_EQ(U32At(bytes, 0), 7u);
    EXPECT_EQ(bytes[4], 7);
    EXPECT_EQ(bytes.substr(5, 7), "roi.wav");
    EXPECT_EQ(bytes[260], 13);
    EXPECT_EQ(bytes.substr(261, 13), "Le <i>Roi</i>");
    double d;
    std::memcpy(&d, bytes.data() + 516, 8);
    EXPECT_EQ(d, r.DateAjout);
    EXPECT_EQ(U32At(bytes, 524), 123456u);
    EXPECT_EQ(bytes.substr(528, 4), "\xDE\xAD\xBE\xEF");

    // Reserved bytes read from the file are written back unchanged by an update.
    CSonFile f(dir.file("Sons.db"), dir.folder());
    f.First();
    TSonRec back;
    f.GetRecord(back);
    EXPECT_EQ(back, r);
    back.Description = "autre";
    ASSERT_TRUE(f.UpdateRecord(back));
    EXPECT_EQ(ReadFile(dir.file("Sons.db")).substr(528, 4), "\xDE\xAD\xBE\xEF");
}

TEST(RecordLayout, LongTextIsStoredCutTo255) {
    TempDir dir;
    CPageFile f(dir.file("Pages.db"));
    ASSERT_TRUE(f.AddRecord(Page("p", std::string(300, 't'))));
    // Read while f is still open, so the bytes must have left the object by the time AddRecord
    // returns. A length byte can count no further than 255, which is where the cut falls.
    std::string bytes = ReadFile(dir.file("Pages.db"));
    EXPECT_EQ(static_cast<unsigned char>(bytes[256]), 255);
    CPageFile again(dir.file("Pages.db"), Access::ReadOnly);
    again.First();
    EXPECT_EQ(again.Buffer().Titre, std::string(255, 't'));
}

TEST(RecordLayout, TrailingPartialRecordIsIgnoredThenOverwritten) {
    TempDir dir;
    // 600 bytes hold one whole record and 88 bytes of another. The count rounds down to 1, and the
    // new record goes to offset 512 over the leftover, giving 1024 bytes and not 1112.
    std::string bytes(600, '\0');
    bytes[0] = 1;
    bytes[1] = 'a';
    WriteFile(dir.file("Pages.db"), bytes);
    CPageFile f(dir.file("Pages.db"));
    EXPECT_EQ(f.Count(), 1);
    ASSERT_TRUE(f.AddRecord(Page("b", "B")));
    EXPECT_EQ(f.Count(), 2);
    EXPECT_EQ(f.Current(), 1);
    std::string after = ReadFile(dir.file("Pages.db"));
    ASSERT_EQ(after.size(), 1024u);
    EXPECT_EQ(after[512], 1);
    EXPECT_EQ(after[513], 'b');
}

TEST(RecordFile, NewFileIsCreatedEmpty) {
    TempDir dir;
    CAuteurFile f(dir.file("Auteurs.db"));
    EXPECT_EQ(f.Count(), 0);
    EXPECT_EQ(f.Current(), 0);
    EXPECT_TRUE(f.IsLast());
    EXPECT_TRUE(f.OpenError().empty());
    TAuteurRec r{5, "x"};
    f.GetRecord(r);
    EXPECT_EQ(r, (TAuteurRec{0, ""}));
    EXPECT_TRUE(std::filesystem::exists(dir.file("Auteurs.db")));
}

TEST(RecordFile, MissingFolderGivesMinusOneAndAReason) {
    TempDir dir;
    CPageFile f(dir.file("absent/Pages.db"));
    EXPECT_EQ(f.Count(), -1);
    EXPECT_TRUE(f.IsLast());
    EXPECT_NE(f.OpenError().find("Pages.db"), std::string::npos) << f.OpenError();
    // The old entry shows that the list is emptied even when no record can be read.
    std::vector<std::string> items{"stale"};
    f.FillComboBox(items);
    EXPECT_TRUE(items.empty());
    f.Next();
    EXPECT_EQ(f.Current(), 0);
    // Nothing can be written, and that is said.
    Status st = f.AddRecord(Page("a", "b"));
    EXPECT_FALSE(st.ok());
    EXPECT_FALSE(st.message().empty());
    EXPECT_EQ(f.Count(), -1);
}

TEST(RecordFile, NavigationReadsOneRecordPerStepAndStopsAtTheEnds) {
    TempDir dir;
    CPageFile f(dir.file("Pages.db"));
    // Adding moves the cursor to the new record, so it stands at 2 after this loop until First
    // brings it back.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(f.AddRecord(Page("p" + std::to_string(i), "T")));
    f.First();
    EXPECT_EQ(f.Buffer().Emplacement, "p0");
    f.Prior();
    EXPECT_EQ(f.Current(), 0);
    f.Next();
    f.Next();
    EXPECT_EQ(f.Buffer().Emplacement, "p2");
    EXPECT_TRUE(f.IsLast());
    f.Next();
    EXPECT_EQ(f.Current(), 2);
    EXPECT_EQ(f.Buffer().Emplacement, "p2");
    f.Prior();
    EXPECT_EQ(f.Buffer().Emplacement, "p1");
    EXPECT_FALSE(f.IsLast());
}

TEST(RecordFile, FirstOnEmptyFileKeepsBuffer) {
    TempDir dir;
    CPageFile f(dir.file("Pages.db"));
    // An update on an empty file stores the record (appended), so nothing typed is lost.
    ASSERT_TRUE(f.UpdateRecord(Page("a", "A")));
    EXPECT_EQ(f.Count(), 1);
    EXPECT_EQ(f.Current(), 0);

    TempDir other;
    CPageFile empty(other.file("Pages.db"));
    empty.First();
    EXPECT_EQ(empty.Buffer(), TPageRec{});
}

TEST(RecordFile, AuthorLastOnEmptyFile) {
    TempDir dir;
    CAuteurFile f(dir.file("Auteurs.db"));
    // Last goes to Count - 1, which is -1 on an empty file. Next and Prior leave that value alone,
    // and First sets it to 0 though there is no record there.
    f.Last();
    EXPECT_EQ(f.Current(), -1);
    EXPECT_TRUE(f.IsLast());
    f.Next();
    f.Prior();
    EXPECT_EQ(f.Current(), -1);
    f.First();
    EXPECT_EQ(f.Current(), 0);
    // After Last on an empty file, an update appends rather than writing before the file.
    f.Last();
    // Writing at position -1 would mean offset -260; the size of 260 afterwards shows one record
    // at the start.
    ASSERT_TRUE(f.UpdateRecord(Auteur(0, "Homer")));
    EXPECT_EQ(f.Count(), 1);
    EXPECT_EQ(ReadFile(dir.file("Auteurs.db")).size(), 260u);
}

TEST(RecordFile, AddAndUpdatePersist) {
    TempDir dir;
    {
        // The inner block releases the file, because a second object could not open it for writing
        // while this one lives.
        CAuteurFile f(dir.file("Auteurs.db"));
        ASSERT_TRUE(f.AddRecord(Auteur(0, "Homer")));
        EXPECT_EQ(f.Count(), 1);
        EXPECT_EQ(f.Current(), 0);
        ASSERT_TRUE(f.AddRecord(Auteur(2, "Marge")));
        EXPECT_EQ(f.Current(), 1);
        f.First();
        ASSERT_TRUE(f.UpdateRecord(Auteur(1, "Homer J.")));
        EXPECT_EQ(f.Count(), 2);
        EXPECT_EQ(f.Current(), 0);
    }
    CAuteurFile f(dir.file("Auteurs.db"));
    EXPECT_EQ(f.Count(), 2);
    f.First();
    EXPECT_EQ(f.Buffer(), Auteur(1, "Homer J."));
    f.Last();
    EXPECT_EQ(f.Buffer(), Auteur(2, "Marge"));
}

TEST(RecordFile, FillComboBoxListsInFileOrderAndRestoresCursor) {
    for (int n : {0, 1, 3}) {
        TempDir dir;
        CAuteurFile f(dir.file("Auteurs.db"));
        for (int i = 0; i < n; ++i) ASSERT_TRUE(f.AddRecord(Auteur(i, "A" + std::to_string(i))));
        if (n > 0) f.Last();
        const auto current = f.Current();
        const auto buffer = f.Buffer();
        std::vector<std::string> items{"old"};
        f.FillComboBox(items);
        ASSERT_EQ(items.size(), static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) EXPECT_EQ(items[i], "A" + std::to_string(i));
        EXPECT_EQ(f.Current(), current);
        EXPECT_EQ(f.Buffer(), buffer);
    }
    TempDir dir;
    CPageFile pages(dir.file("Pages.db"));
    ASSERT_TRUE(pages.AddRecord(Page("a", "Titre A")));
    ASSERT_TRUE(pages.AddRecord(Page("b", "Titre B")));
    // The cursor stands on the first record here, because a fill that read to the end without
    // restoring it would stop on the last one and go unnoticed in the loop above.
    pages.First();
    std::vector<std::string> titles;
    pages.FillComboBox(titles);
    EXPECT_EQ(titles, (std::vector<std::string>{"Titre A", "Titre B"}));
    EXPECT_EQ(pages.Current(), 0);
    EXPECT_EQ(pages.Buffer().Emplacement, "a");
}

// A second running program cannot open a catalogue that another holds for writing.
TEST(RecordFile, SecondWriterIsRefused) {
    TempDir dir;
    CPageFile first(dir.file("Pages.db"));
    ASSERT_TRUE(first.AddRecord(Page("a", "A")));

    int pipeFd[2];
    ASSERT_EQ(::pipe(pipeFd), 0);
    // The child inherits the open file of first and opens the path again on its own. A failed
    // gtest check in it would not reach the parent, so the outcome travels as an exit code: 0 as
    // expected, 1 if the second writer got in or gave another reason, 2 if the reader failed.
    pid_t pid = ::fork();
    if (pid == 0) {
        CPageFile second(dir.file("Pages.db"));
        int code = second.Count() == -1 &&
                           second.OpenError().find("autre programme") != std::string::npos &&
                           !second.AddRecord(Page("b", "B")).ok()
                       ? 0
                       : 1;
        // Reading alongside the writer is allowed and sees the one record.
        CPageFile reader(dir.file("Pages.db"), Access::ReadOnly);
        if (reader.Count() != 1) code = 2;
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(pipeFd[0]);
    ::close(pipeFd[1]);
    // False if a signal ended the child, when the exit status would mean nothing.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadFile(dir.file("Pages.db")).size(), 512u);
}

// Writes beyond a file-size limit fail even for root; the failure must be reported and
// the object must keep its state.
TEST(RecordFile, FailedWriteIsReportedAndStateKept) {
    TempDir dir;
    CPageFile f(dir.file("Pages.db"));
    ASSERT_TRUE(f.AddRecord(Page("a", "A")));

    // The limit is set in a child because it applies to the whole process, and a lowered hard
    // limit cannot normally be raised again.
    pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // The first record ends at 512 and the second would end at 1024. A limit of 700 leaves
        // room for 188 bytes of it, so the write can stop partway. SIGXFSZ is ignored above
        // because its default action would kill the child before the error came back.
        rlimit lim{700, 700};
        ::setrlimit(RLIMIT_FSIZE, &lim);
        Status st = f.AddRecord(Page("b", "B"));
        bool ok = !st.ok() && !st.message().empty() && f.Count() == 1 && f.Current() == 0 &&
                  f.Buffer() == Page("a", "A");
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // No half record was left to count at the next opening.
    EXPECT_EQ(ReadFile(dir.file("Pages.db")).size(), 512u);
}

// A catalogue path that names a named pipe, a folder or a device is refused at once, in
// both modes: opening a pipe without a writer would wait for ever.
TEST(RecordFile, AnythingButARegularFileIsRefusedWithoutWaiting) {
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.file("tube").c_str(), 0644), 0);
    std::filesystem::create_directory(dir.file("dossier"));
    // The link is followed: what it leads to decides the kind, while the message names the path
    // that was given.
    std::filesystem::create_symlink("/dev/null", dir.file("peripherique"));
    const struct {
        const char* name;
        const char* kind;
    } cases[] = {
        {"tube", "un tube nommé"}, {"dossier", "un dossier"}, {"peripherique", "un périphérique"}};
    for (const auto& c : cases) {
        for (Access access : {Access::ReadOnly, Access::ReadWrite}) {
            SCOPED_TRACE(std::string(c.name) +
                         (access == Access::ReadOnly ? " read only" : " read-write"));
            ::alarm(20);  // a blocked opening ends the test program instead of hanging
            CSonFile f(dir.file(c.name), dir.folder(), access);
            ::alarm(0);
            EXPECT_EQ(f.Count(), -1);
            EXPECT_NE(f.OpenError().find(c.kind), std::string::npos) << f.OpenError();
            EXPECT_NE(f.OpenError().find(c.name), std::string::npos) << f.OpenError();
            TSonRec rec;
            rec.Fichier = "a.wav";
            rec.Taille = 10;
            EXPECT_FALSE(f.AddRecord(rec).ok());
        }
    }
    // The refused openings and writes left the pipe in place and did not put a regular file there.
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("tube").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A catalogue file removed, or replaced by another, while it is open: writing into the
// old file would lose the record when it is closed, so every write is refused and says why.
TEST(RecordFile, FileRemovedWhileOpenIsNotWrittenTo) {
    for (bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "replaced" : "removed");
        TempDir dir;
        CPageFile f(dir.file("Pages.db"));
        ASSERT_TRUE(f.AddRecord(Page("a", "A")));
        if (replaced) {
            WriteFile(dir.file("autre"), "");
            // rename puts a different file under the same name, while the object still holds the
            // old one, which has no name left and would vanish at closing.
            ASSERT_EQ(::rename(dir.file("autre").c_str(), dir.file("Pages.db").c_str()), 0);
        } else {
            ASSERT_EQ(::unlink(dir.file("Pages.db").c_str()), 0);
        }
        // Both calls run, in the written order, before the loop looks at either result, so the
        // update is tried after a refused add.
        for (Status st : {f.AddRecord(Page("b", "B")), f.UpdateRecord(Page("c", "C"))}) {
            EXPECT_FALSE(st.ok());
            EXPECT_NE(st.message().find("supprimé ou remplacé"), std::string::npos) << st.message();
            EXPECT_NE(st.message().find("Pages.db"), std::string::npos) << st.message();
        }
        EXPECT_EQ(f.Count(), 1);
        EXPECT_EQ(f.Buffer(), Page("a", "A"));
        // The file now at the path was not touched.
        EXPECT_EQ(std::filesystem::exists(dir.file("Pages.db")), replaced);
        if (replaced) {
            EXPECT_EQ(ReadFile(dir.file("Pages.db")), "");
        }
    }
}

TEST(Catalogue, OpensTheThreeFilesFromTheDatabaseFolder) {
    TempDir dir;
    Catalogue cat;
    cat.folders = {dir.folder(), dir.folder(), dir.folder()};
    cat.Open();
    EXPECT_EQ(cat.SonFile->Count(), 0);
    EXPECT_EQ(cat.AuteurFile->Count(), 0);
    EXPECT_EQ(cat.PageFile->Count(), 0);
    EXPECT_TRUE(cat.OpenErrors().empty());
    // BaseDB is the folder of the three files, so one bad value makes each of them fail and gives
    // three messages.
    cat.folders.BaseDB = dir.folder() + "absent/";
    cat.Reopen();
    EXPECT_EQ(cat.SonFile->Count(), -1);
    EXPECT_EQ(cat.OpenErrors().size(), 3u);
}

TEST(Catalogue, AuthorLimit) {
    // The limit sits between these two: 121 authors are accepted and 122 are too many.
    for (int n : {121, 122}) {
        TempDir dir;
        {
            CAuteurFile f(dir.file("Auteurs.db"));
            for (int i = 0; i < n; ++i) ASSERT_TRUE(f.AddRecord(TAuteurRec{0, "a"}));
        }
        Catalogue cat;
        cat.folders = {dir.folder(), dir.folder(), dir.folder()};
        cat.Open();
        EXPECT_EQ(cat.TooManyAuthors(), n > 121) << n;
    }
}

// A file of more records than a signed 32-bit count holds (a sparse file: nothing is
// written) is refused at opening instead of giving a negative or wrapped count.
TEST(RecordFiles, CountThatDoesNotFitIsRefused) {
    zibtest::TempDir dir;
    const std::string path = dir.file("Sons.db");
    { std::ofstream(path, std::ios::binary).put('\0'); }
    // 532 times 2147483647 is about 1.14 million million bytes, far beyond 32 bits, so the product
    // is taken in off_t. truncate extends the file without writing data, and where the file system
    // cannot do that the test is skipped.
    if (::truncate(path.c_str(), static_cast<off_t>(zib::TSonRec::kSize) * INT32_MAX) != 0)
        GTEST_SKIP() << "the file system refuses a sparse file of that size";
    zib::CSonFile file(path, dir.folder(), zib::Access::ReadOnly);
    EXPECT_EQ(file.Count(), -1);
    EXPECT_NE(file.OpenError().find("compte trop d'enregistrements (2147483647)"),
              std::string::npos)
        << file.OpenError();
}
