// The file plan: reports in plan order whatever thread wrote what, the waits between files
// (under ThreadSanitizer, a missing wait is a reported race), the stages, the files written
// only where absent, renamed last, refused, read back.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <thread>

#include "TempDir.h"
#include "core/generation/FilePlan.h"
#include "core/util/HelperThread.h"

using namespace zib;

namespace {

// The returned writer holds its own copy of the text, so it can run on a worker long after the
// argument is gone. It leaves the tally untouched.
FilePlan::Writer Text(std::string text) {
    return [text](TextWriter& out, ClipTally&) { out.Put(text); };
}

// Each test gets its own folder, workers and plan. Members are initialised in declaration order,
// so dir must stay above folder, which is taken from it.
struct Plan : ::testing::Test {
    zibtest::TempDir dir;
    std::string folder = dir.folder();
    HelperThread workers{true, 3};
    FilePlan plan{nullptr};
    // Passes an empty stage callback. The test that checks stage texts calls plan.Run itself.
    void Run() { plan.Run(workers, {}); }
};

}  // namespace

TEST_F(Plan, ReportsFollowThePlanWhateverStartsFirst) {
    // Three pages started in the reverse of their order, two that cannot be written (a
    // folder stands in their place), two naming the same picture.
    std::filesystem::create_directory(folder + "b.html");
    std::filesystem::create_directory(folder + "c.html");
    plan.Add({.folder = folder,
              .name = "a.html",
              .write = Text("<img src=\"x.gif\"><a href=\"a1\">"),
              .start = 2});
    plan.Add({.folder = folder, .name = "b.html", .write = Text("<a href=\"b1\">"), .start = 1});
    plan.Add(
        {.folder = folder, .name = "c.html", .write = Text("<img src=\"x.gif\">"), .start = 0});
    Run();
    const auto failures = plan.Failures();
    // Asserted rather than expected, because the next lines index both elements.
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].path, folder + "b.html");
    EXPECT_EQ(failures[1].path, folder + "c.html");
    EXPECT_EQ(zibtest::ReadFile(folder + "a.html"), "<img src=\"x.gif\"><a href=\"a1\">");
    // The first page that names a target is the first in plan order.
    EXPECT_EQ(plan.Links().Targets().at("x.gif"), "a.html");
    // The link is recorded although b.html could not take its place: a page's links count even
    // when the page itself fails.
    EXPECT_EQ(plan.Links().Targets().at("b1"), "b.html");
}

TEST_F(Plan, AFileWaitsForTheFilesItComesAfter) {
    // What the later file's writer reads is what the earlier ones wrote, on whatever thread:
    // without the wait this is a data race, and the text may be incomplete.
    std::vector<std::string> made(4);
    std::vector<std::size_t> firsts;
    // Each writer fills its own element of a vector sized beforehand, so the three need no lock
    // among themselves. k is captured by value because the loop is over before Run calls the
    // writers.
    for (std::size_t k = 0; k < 3; ++k)
        firsts.push_back(plan.Add({.folder = folder,
                                   .name = "p" + std::to_string(k) + ".html",
                                   .write =
                                       [&made, k](TextWriter& out, ClipTally&) {
                                           // Keeps the earlier files unfinished for a while, so
                                           // that an archive writer that did not wait would find
                                           // empty strings.
                                           std::this_thread::sleep_for(
                                               std::chrono::milliseconds(5));
                                           made[k] = "bloc " + std::to_string(k) + ";";
                                           out.Put(made[k]);
                                       },
                                   .start = 0}));
    // The indexes returned by Add are what .after takes. The start of 1 comes after the 0 of the
    // files waited for, as the plan requires.
    plan.Add({.folder = folder,
              .name = "archive.html",
              .write =
                  [&made](TextWriter& out, ClipTally&) {
                      for (std::size_t k = 0; k < 3; ++k) out.Put(made[k]);
                  },
              .start = 1,
              .after = firsts});
    Run();
    EXPECT_EQ(zibtest::ReadFile(folder + "archive.html"), "bloc 0;bloc 1;bloc 2;");
    EXPECT_TRUE(plan.Failures().empty());
}

TEST_F(Plan, ALaterStageReadsTheTalliesOfTheFilesBefore) {
    std::vector<std::size_t> pages;
    for (int k = 0; k < 4; ++k)
        pages.push_back(plan.Add({.folder = folder,
                                  .name = "p" + std::to_string(k) + ".html",
                                  .write = [k](TextWriter& out, ClipTally& tally) {
                                      std::this_thread::sleep_for(std::chrono::milliseconds(2));
                                      // The writer sets these figures itself; they are not
                                      // measured from the output, which is a single "x" whatever k
                                      // is.
                                      tally.clips = k + 1;
                                      tally.bytes = 1000 * (k + 1);
                                      out.Put("x");
                                  }}));
    std::vector<std::string> shown;
    // Separates the four pages from the index, which names no file in .after yet reads their
    // tallies.
    plan.Stage({"Génération de l'index"});
    plan.Add({.folder = folder, .name = "index.html", .write = [&](TextWriter& out, ClipTally&) {
                  std::int64_t bytes = 0;
                  // The tallies are 1000, 2000, 3000 and 4000, hence the 10000 expected in the
                  // index.
                  for (const std::size_t k : pages) bytes += plan.Tally(k).bytes;
                  out.PutInt(bytes);
              }});
    plan.Run(workers, [&](const std::string& text) { shown.push_back(text); });
    EXPECT_EQ(zibtest::ReadFile(folder + "index.html"), "10000");
    // One text only: the pages added before the call to Stage announce nothing.
    EXPECT_EQ(shown, std::vector<std::string>{"Génération de l'index"});
}

TEST_F(Plan, AWaitOnAFileThatStartsLaterIsRefused) {
    // a.html starts second, yet b.html, which starts first, is told to wait for it. Add accepts
    // both; the contradiction is reported by Run.
    const std::size_t later =
        plan.Add({.folder = folder, .name = "a.html", .write = Text("a"), .start = 1});
    plan.Add(
        {.folder = folder, .name = "b.html", .write = Text("b"), .start = 0, .after = {later}});
    EXPECT_THROW(Run(), std::logic_error);
}

TEST_F(Plan, AbsentOnlyRenamedLastRefusedAndReadBack) {
    zibtest::WriteFile(folder + "info.html", "celle du webmestre");
    // -2 is neither a descriptor nor the -1 handed over for a file that could not be written, so
    // it would show that the callback never ran.
    int fd = -2;
    bool refusedNoted = false;
    plan.Add(
        {.folder = folder, .name = "info.html", .write = Text("la nôtre"), .onlyIfAbsent = true});
    plan.Add(
        {.folder = folder, .name = "neuve.html", .write = Text("neuve"), .onlyIfAbsent = true});
    // Run leaves this file without its final name; it appears under "script" only after
    // RenameLast.
    plan.Add({.folder = folder,
              .name = "script",
              .kind = FilePlan::Kind::Plain,
              .write = Text("dernier"),
              .renamedLast = true});
    // An entry with a refusal needs no writer. Its notWritten is called, and the text it returns
    // is appended to the refusal to form the reported reason.
    plan.Add({.folder = folder,
              .name = "refus",
              .notWritten = [&]() -> std::string {
                  refusedNoted = true;
                  return " ; noté";
              },
              .refusal = "contenu refusé"});
    // The descriptor outlives the callback and Run: the test reads from it afterwards and closes
    // it.
    plan.Add(
        {.folder = folder, .name = "relue.html", .write = Text("relue"), .readBack = [&](int f) {
             fd = f;
         }});
    Run();
    EXPECT_EQ(zibtest::ReadFile(folder + "info.html"), "celle du webmestre");
    EXPECT_EQ(zibtest::ReadFile(folder + "neuve.html"), "neuve");
    EXPECT_FALSE(std::filesystem::exists(folder + "script"));
    EXPECT_TRUE(refusedNoted);
    ASSERT_GE(fd, 0);
    char bytes[16] = {};
    // Sixteen bytes are asked for and five come back, the whole of "relue". The zeroed remainder
    // of the array ends the string built from it.
    EXPECT_EQ(::pread(fd, bytes, sizeof bytes, 0), 5);
    EXPECT_EQ(std::string(bytes), "relue");
    ::close(fd);
    plan.RenameLast();
    EXPECT_EQ(zibtest::ReadFile(folder + "script"), "dernier");
    const auto failures = plan.Failures();
    // Only the refused file counts as a failure; info.html, kept because it was already there,
    // does not.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].path, folder + "refus");
    EXPECT_EQ(failures[0].reason, "contenu refusé ; noté");
}

TEST_F(Plan, AFileThatCannotBeWrittenIsReadBackAsNone) {
    // A folder under the target's name makes the write fail.
    std::filesystem::create_directory(folder + "p-old.html");
    int fd = -2;
    plan.Add({.folder = folder, .name = "p-old.html", .write = Text("x"), .readBack = [&](int f) {
                  fd = f;
              }});
    Run();
    // The callback still runs for a failed file, with -1 in place of a descriptor, so a reader
    // must test for it.
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(plan.Failures().size(), 1u);
}
