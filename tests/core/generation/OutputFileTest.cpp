// The files the generation writes: a temporary name renamed over the target once complete,
// a file made by the webmaster kept where asked, the folder's lock, the removal of the old
// copies, the temporary files a stopped run left.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "TempDir.h"
#include "core/generation/LinkCheck.h"
#include "core/generation/OutputFile.h"

using namespace zib;

namespace {

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(OutputFile, ReplacesTheTargetOnlyWhenComplete) {
    zibtest::TempDir dir;
    zibtest::WriteFile(dir.file("page.html"), "ancien");
    {
        OutputFile out(dir.folder(), "page.html");
        out.Line("nouveau");
        // Given up before Commit (the run was interrupted): the old file stays.
    }
    EXPECT_EQ(zibtest::ReadFile(dir.file("page.html")), "ancien");
    {
        OutputFile out(dir.folder(), "page.html");
        // More than one block, so that part of the text is already in the temporary file.
        const std::string line(1000, 'x');
        for (int k = 0; k < 600; ++k) out.Line(line);
        EXPECT_EQ(zibtest::ReadFile(dir.file("page.html")), "ancien");
        const Status st = out.Commit();
        ASSERT_TRUE(st) << st.message();
    }
    EXPECT_EQ(zibtest::ReadFile(dir.file("page.html")).size(), 600u * 1002u);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"page.html"});
}

TEST(OutputFile, BytesCopiedFromAnotherFileAreScannedOnlyWhereATagIsCut) {
    // A block of an earlier page is copied as it is, and left out of the link scanner,
    // which saw it in that page; but where the text before it ends inside a tag, the block
    // goes through the scanner, which needs it to finish the tag.
    struct Case {
        std::string beforeName, block;
        bool read;  // "vu.gif" reaches the scanner
    } cases[] = {
        {"<img src=\"avant.gif\">\r\n", "<a href=\"vu.gif\">x</a>", false},
        {"<img src=\"avant.gif\"><img src=", "\"vu.gif\">", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.beforeName);
        zibtest::TempDir dir;
        const std::string source = "AAA" + c.block + "BBB";
        zibtest::WriteFile(dir.file("source.html"), source);
        const int fd = ::open(dir.file("source.html").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        LinkScanner scanner;
        {
            OutputFile out(dir.folder(), "page.html");
            out.ScanLinks(scanner, "page.html");
            out.Put(c.beforeName);
            ASSERT_TRUE(out.PutScannedFromFile(fd, 3, c.block.size()));
            EXPECT_EQ(out.Position(), c.beforeName.size() + c.block.size());
            out.Put("<img src=\"apres.gif\">");
            const Status st = out.Commit();
            ASSERT_TRUE(st) << st.message();
        }
        ::close(fd);
        EXPECT_EQ(zibtest::ReadFile(dir.file("page.html")),
                  c.beforeName + c.block + "<img src=\"apres.gif\">");
        const auto& targets = scanner.Targets();
        EXPECT_TRUE(targets.count("avant.gif"));
        EXPECT_TRUE(targets.count("apres.gif"));
        EXPECT_EQ(targets.count("vu.gif"), c.read ? 1u : 0u);
    }
}

TEST(OutputFile, NewFileIsReadableByOthers) {
    zibtest::TempDir dir;
    const mode_t old = ::umask(022);
    {
        OutputFile out(dir.folder(), "index.html");
        out.Line("x");
        ASSERT_TRUE(out.Commit());
    }
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("index.html").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(OutputFile, WritesUnderATemporaryNameOfTheProgram) {
    zibtest::TempDir dir;
    OutputFile out(dir.folder(), "page.html");
    out.Line("x");
    const std::vector<std::string> during = Names(dir.folder());
    ASSERT_EQ(during.size(), 1u);
    EXPECT_TRUE(IsOutputTemporaryName(during[0])) << during[0];
    ASSERT_TRUE(out.Commit());
    EXPECT_EQ(Names(dir.folder()), std::vector<std::string>{"page.html"});
}

TEST(OutputFile, KeepsAFileMadeByTheWebmasterWhenAsked) {
    zibtest::TempDir dir;
    zibtest::WriteFile(dir.file("info.html"), "la page du webmestre");
    {
        OutputFile out(dir.folder(), "info.html");
        out.KeepExisting();
        out.Line("la page du programme");
        ASSERT_TRUE(out.Commit());
    }
    EXPECT_EQ(zibtest::ReadFile(dir.file("info.html")), "la page du webmestre");
    {
        OutputFile out(dir.folder(), "neuve.html");
        out.KeepExisting();
        out.Line("neuve");
        ASSERT_TRUE(out.Commit());
    }
    EXPECT_EQ(zibtest::ReadFile(dir.file("neuve.html")), "neuve\r\n");
    EXPECT_EQ(Names(dir.folder()), (std::vector<std::string>{"info.html", "neuve.html"}));
}

TEST(OutputFile, FailureLeavesTheTargetAndSaysWhy) {
    zibtest::TempDir dir;
    std::filesystem::create_directory(dir.file("q.html"));
    {
        OutputFile out(dir.folder(), "q.html");
        out.Line("x");
        const Status st = out.Commit();
        ASSERT_FALSE(st);
        EXPECT_EQ(st.message().rfind("impossible de remplacer le fichier : ", 0), 0u)
            << st.message();
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("q.html")));
    EXPECT_EQ(Names(dir.folder()), std::vector<std::string>{"q.html"});
    // A name that is no plain file name of the folder makes nothing.
    OutputFile out(dir.folder(), "../dehors.html");
    out.Line("x");
    EXPECT_FALSE(out.Commit());
    EXPECT_FALSE(std::filesystem::exists(dir.folder() + "../dehors.html"));
}

TEST(OldCopyRemover, ReplacedFilesLeaveNoOldCopyOnceItEnds) {
    zibtest::TempDir dir;
    for (int k = 0; k < 20; ++k)
        zibtest::WriteFile(dir.file("p" + std::to_string(k) + ".html"), "ancien");
    {
        OldCopyRemover remover;
        for (int k = 0; k < 20; ++k) {
            OutputFile out(dir.folder(), "p" + std::to_string(k) + ".html");
            out.RemoveOldCopyWith(remover);
            out.Line("nouveau");
            ASSERT_TRUE(out.Commit());
        }
        // Its end waits for every copy handed over.
    }
    const std::vector<std::string> names = Names(dir.folder());
    EXPECT_EQ(names.size(), 20u);
    for (const std::string& name : names) {
        EXPECT_FALSE(IsOutputTemporaryName(name)) << name;
        EXPECT_EQ(zibtest::ReadFile(dir.file(name)), "nouveau\r\n");
    }
}

TEST(FolderLock, OneGenerationHoldsAFolderAtATime) {
    zibtest::TempDir dir;
    {
        FolderLock first(dir.folder());
        EXPECT_EQ(first.state(), FolderLock::State::Held);
        FolderLock second(dir.folder());
        EXPECT_EQ(second.state(), FolderLock::State::Busy);
        EXPECT_TRUE(std::filesystem::exists(dir.file(kGenerationLockName)));
    }
    // The hold ends with its lock file; a lock file left by a stopped run holds nothing.
    EXPECT_FALSE(std::filesystem::exists(dir.file(kGenerationLockName)));
    zibtest::WriteFile(dir.file(kGenerationLockName), "");
    EXPECT_EQ(FolderLock(dir.folder()).state(), FolderLock::State::Held);
    EXPECT_EQ(FolderLock(dir.folder() + "absent/").state(), FolderLock::State::Unavailable);
    // A hold taken elsewhere on the lock file (flock by another program) makes it busy.
    const int other = ::open(dir.file(kGenerationLockName).c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(FolderLock(dir.folder()).state(), FolderLock::State::Busy);
    ::close(other);
}
