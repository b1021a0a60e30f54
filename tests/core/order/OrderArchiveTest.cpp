#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "TempDir.h"
#include "core/order/OrderArchive.h"

using namespace zib;
using zibtest::ReadFile;
using zibtest::TempDir;
using zibtest::WriteFile;
namespace fs = std::filesystem;

namespace {

// Gives repeatable bytes that depend on position. i * 131 alone repeats every 256 bytes, so a copy
// that wrote one buffer twice could pass unseen; i / 251 shifts the pattern. With seed 1, byte 0
// is 7 while byte 256 is 8.
std::string Bytes(std::size_t n, unsigned seed = 1) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 131 + seed * 7 + i / 251) & 0xFF);
    return s;
}

// The function takes the text of user-dirs.dirs, not its path, so no file is needed; an empty text
// stands for an absent file. An unusable value falls back to Desktop under the home folder, and
// the result ends with exactly one slash.
TEST(OrderArchive, DesktopFolderFromUserDirs) {
    struct Case {
        const char* name;
        const char* userDirs;
        const char* desktop;
    } cases[] = {
        {"no file", "", "/home/u/Desktop/"},
        {"home relative", "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n", "/home/u/Bureau/"},
        {"absolute, final slash kept single", "XDG_DESKTOP_DIR=\"/data/bureau/\"", "/data/bureau/"},
        {"comments and other entries ignored",
         "# XDG_DESKTOP_DIR=\"/non\"\nXDG_MUSIC_DIR=\"$HOME/Musique\"\n  XDG_DESKTOP_DIR = "
         "\"$HOME/Bureau\"\n",
         "/home/u/Bureau/"},
        {"the last entry wins", "XDG_DESKTOP_DIR=\"/a\"\nXDG_DESKTOP_DIR=\"/b\"\n", "/b/"},
        {"escaped characters", "XDG_DESKTOP_DIR=\"$HOME/Mon \\\"bureau\\\"\"",
         "/home/u/Mon \"bureau\"/"},
        {"the home folder itself", "XDG_DESKTOP_DIR=\"$HOME/\"", "/home/u/"},
        {"relative value unusable", "XDG_DESKTOP_DIR=\"Bureau\"", "/home/u/Desktop/"},
        {"unclosed quote unusable", "XDG_DESKTOP_DIR=\"/a", "/home/u/Desktop/"},
        {"$HOMEX is not $HOME", "XDG_DESKTOP_DIR=\"$HOMEX/a\"", "/home/u/Desktop/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DesktopFolderFrom("/home/u", c.userDirs), c.desktop) << c.name;
    // A home folder that already ends with a slash must not give a double one.
    EXPECT_EQ(DesktopFolderFrom("/home/u/", "XDG_DESKTOP_DIR=\"$HOME/Bureau\""), "/home/u/Bureau/");
}

TEST(OrderArchive, UserDesktopFolderReadsTheConfigFolder) {
    TempDir dir;
    fs::create_directories(dir.path() / "conf");
    WriteFile(dir.file("conf/user-dirs.dirs"), "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
    const char* oldHome = std::getenv("HOME");
    const char* oldConf = std::getenv("XDG_CONFIG_HOME");
    // The values are copied before the setenv calls, because the pointers from getenv may no
    // longer be valid once the environment changes.
    const std::string savedHome = oldHome ? oldHome : "", savedConf = oldConf ? oldConf : "";
    ::setenv("HOME", dir.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", dir.file("conf").c_str(), 1);
    EXPECT_EQ(UserDesktopFolder(), dir.folder() + "Bureau/");
    ::unsetenv("XDG_CONFIG_HOME");  // ~/.config has no file: the default
    // HOME still names the temporary folder here, so the real user's configuration is not read.
    EXPECT_EQ(UserDesktopFolder(), dir.folder() + "Desktop/");
    if (oldHome) ::setenv("HOME", savedHome.c_str(), 1);
    if (oldConf) ::setenv("XDG_CONFIG_HOME", savedConf.c_str(), 1);
}

TEST(OrderArchive, FolderNameAndNumbers) {
    EXPECT_EQ(OrderFolderPath("/home/u/Bureau/", 517), "/home/u/Bureau/commande zibulons 517/");
    EXPECT_EQ(OrderFolderPath("/b/", 0), "/b/commande zibulons 0/");
    for (int i = 0; i < 2000; ++i) {
        int n = DrawOrderNumber();
        ASSERT_GE(n, 0);
        ASSERT_LE(n, 1023);
    }
}

TEST(OrderArchive, FolderCreationMakesTheLastLevelOnly) {
    TempDir dir;
    const std::string path = OrderFolderPath(dir.folder(), 517);
    ASSERT_TRUE(CreateOrderFolder(path));
    EXPECT_TRUE(fs::is_directory(dir.path() / "commande zibulons 517"));

    // Already there (the same number drawn twice).
    Status again = CreateOrderFolder(path);
    EXPECT_EQ(again.message(),
              "Impossible de créer le répertoire " + dir.folder() + "commande zibulons 517/");
    // A file of that name.
    WriteFile(dir.file("commande zibulons 3"), "x");
    EXPECT_FALSE(CreateOrderFolder(OrderFolderPath(dir.folder(), 3)));
    // The parent (the desktop) missing: not created.
    const std::string missing = OrderFolderPath(dir.folder() + "Bureau/", 1);
    EXPECT_EQ(CreateOrderFolder(missing).message(), "Impossible de créer le répertoire " + missing);
    EXPECT_FALSE(fs::exists(dir.path() / "Bureau"));
}

TEST(OrderArchive, CopyKeepsEveryByteAcrossBufferBoundaries) {
    TempDir dir;
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, kCopyBufferSize, kCopyBufferSize + 1,
                             3 * kCopyBufferSize + 7}) {
        const std::string data = Bytes(size, static_cast<unsigned>(size));
        WriteFile(dir.file("src"), data);
        // A longer file already at the destination is replaced, not overwritten in part.
        WriteFile(dir.file("dst"), Bytes(4 * kCopyBufferSize));
        ASSERT_TRUE(CopierFichier(dir.file("src"), dir.file("dst"))) << size;
        EXPECT_EQ(ReadFile(dir.file("dst")), data) << size;
    }
}

TEST(OrderArchive, CopyErrors) {
    TempDir dir;
    WriteFile(dir.file("src"), "abc");
    fs::create_directories(dir.path() / "un dossier");

    EXPECT_EQ(CopierFichier(dir.file("absent"), dir.file("dst")).message(),
              "Ne peut ouvrir le fichier " + dir.file("absent"));
    // A source that cannot be opened must not leave an empty destination behind.
    EXPECT_FALSE(fs::exists(dir.path() / "dst"));
    // A folder is no file (an empty line of the file-name box names the sound folder).
    EXPECT_EQ(CopierFichier(dir.folder(), dir.file("dst")).message(),
              "Ne peut ouvrir le fichier " + dir.folder());
    EXPECT_EQ(CopierFichier(dir.file("src"), dir.file("manque/dst")).message(),
              "Ne peut créer le fichier " + dir.file("manque/dst"));
    EXPECT_EQ(CopierFichier(dir.file("src"), dir.file("un dossier")).message(),
              "Ne peut créer le fichier " + dir.file("un dossier"));
    // A destination that leads back to the source is refused, and the source is kept.
    const std::string same = dir.folder() + "un dossier/../src";
    // The path passes through "un dossier", created above, and back out, so its text differs from
    // the source path although both name one file. Opening it for writing would empty the source
    // before it was read.
    EXPECT_EQ(CopierFichier(dir.file("src"), same).message(), "Ne peut créer le fichier " + same);
    EXPECT_EQ(ReadFile(dir.file("src")), "abc");
}

// A write limit (as with a full disk) stops the copy half-way: the error is reported and
// the truncated destination is removed. The limit works for root too, unlike permissions.
TEST(OrderArchive, WriteFailureRemovesThePartialCopy) {
    TempDir dir;
    WriteFile(dir.file("src"), Bytes(3 * kCopyBufferSize));
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit lim{kCopyBufferSize + 100, kCopyBufferSize + 100};
        ::setrlimit(RLIMIT_FSIZE, &lim);
        Status st = CopierFichier(dir.file("src"), dir.file("dst"));
        int code = st.ok()                                            ? 1
                   : st.message() != "Erreur d'écriture dans le flux" ? 2
                   : fs::exists(dir.path() / "dst")                   ? 3
                                                                      : 0;
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: success reported, 2: other message, 3: partial file left";
}

// The source shrinks after its size was taken: the read comes up short.
TEST(OrderArchive, ShortReadRemovesThePartialCopy) {
    TempDir dir;
    WriteFile(dir.file("src"), Bytes(2 * kCopyBufferSize + 10));
    detail::SetAfterSizeHookForTesting([](const std::string& source) {
        ASSERT_EQ(::truncate(source.c_str(), kCopyBufferSize + 5), 0);
    });
    Status st = CopierFichier(dir.file("src"), dir.file("dst"));
    detail::SetAfterSizeHookForTesting(nullptr);
    EXPECT_EQ(st.message(), "Erreur de lecture du flux");
    EXPECT_FALSE(fs::exists(dir.path() / "dst"));
}

// A sound folder with a.wav, b.wav and d.wav, and an empty order folder; c.wav is left out so that
// a list can fail in the middle. dir must stay the first member, because the two paths are built
// from it.
struct CopyRun : ::testing::Test {
    TempDir dir;
    std::string wav = dir.folder() + "sons/";
    std::string archive = dir.folder() + "commande zibulons 7/";
    CopyRun() {
        fs::create_directories(dir.path() / "sons");
        fs::create_directories(dir.path() / "commande zibulons 7");
        for (const char* n : {"a.wav", "b.wav", "d.wav"})
            WriteFile(wav + n, std::string("son ") + n);
    }
    std::vector<std::string> Archived() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(archive))
            names.push_back(e.path().filename().string());
        // directory_iterator gives no fixed order, so the names are sorted before comparison.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(CopyRun, AFileThatCannotBeCopiedDoesNotStopTheOthers) {
    Status st = CopyOrderFiles(wav, archive, {"a.wav", "b.wav", "c.wav", "d.wav"});
    EXPECT_EQ(st.message(), "Ne peut ouvrir le fichier " + wav + "c.wav");
    EXPECT_EQ(Archived(), (std::vector<std::string>{"a.wav", "b.wav", "d.wav"}));
    EXPECT_EQ(ReadFile(archive + "d.wav"), "son d.wav");

    // Several failures: each is listed, in order.
    const std::vector<CopyFailure> failures =
        CopyOrderFileList(wav, archive, {"x.wav", "a.wav", "y.wav"});
    EXPECT_EQ(failures,
              (std::vector<CopyFailure>{{"x.wav", "Ne peut ouvrir le fichier " + wav + "x.wav"},
                                        {"y.wav", "Ne peut ouvrir le fichier " + wav + "y.wav"}}));
    EXPECT_EQ(CopyOrderFiles(wav, archive, {"x.wav", "a.wav", "y.wav"}).message(),
              "Ces 2 fichiers n'ont pas pu être copiés :\nNe peut ouvrir le fichier " + wav +
                  "x.wav\nNe peut ouvrir le fichier " + wav + "y.wav");
}

TEST_F(CopyRun, NameListedTwiceAndLinesTakenAsTheyAre) {
    EXPECT_TRUE(CopyOrderFiles(wav, archive, {"a.wav", "d.wav", "a.wav"}));
    EXPECT_EQ(Archived(), (std::vector<std::string>{"a.wav", "d.wav"}));
    EXPECT_EQ(ReadFile(archive + "a.wav"), "son a.wav");
    // Lines are not trimmed: a trailing space names another file.
    EXPECT_EQ(CopyOrderFiles(wav, archive, {"b.wav "}).message(),
              "Ne peut ouvrir le fichier " + wav + "b.wav ");
    // An empty line names the sound folder itself.
    EXPECT_EQ(CopyOrderFiles(wav, archive, {""}).message(), "Ne peut ouvrir le fichier " + wav);
    EXPECT_TRUE(CopyOrderFiles(wav, archive, {}));
}

TEST_F(CopyRun, NamesThatLeaveTheSoundFolderAreLeftOutAndReported) {
    // Files beside the sound folder and the archive that a hostile name would reach.
    WriteFile(dir.folder() + "secret.txt", "secret");
    WriteFile(wav + "..wav", "son ..wav");
    std::vector<std::string> setAside;
    EXPECT_TRUE(CopyOrderFiles(
        wav, archive,
        {"a.wav", "../secret.txt", "/etc/hostname", "..", ".", "b.wav\r", "..wav", "d.wav"},
        &setAside));
    EXPECT_EQ(Archived(), (std::vector<std::string>{"..wav", "a.wav", "d.wav"}));
    ASSERT_EQ(setAside.size(), 5u);
    EXPECT_EQ(setAside[0].rfind("« ../secret.txt » : Le nom de fichier ne doit pas contenir", 0),
              0u);
    EXPECT_EQ(setAside[4].rfind("« b.wav^M » : Le nom de fichier contient un caractère de "
                                "contrôle (code 13)",
                                0),
              0u);
    EXPECT_FALSE(fs::exists(archive + "secret.txt"));
    EXPECT_FALSE(fs::exists(dir.folder() + "hostname"));
    // Without a list to report into, the names are still left out.
    EXPECT_TRUE(CopyOrderFiles(wav, archive, {"../../secret.txt"}));
}

// Only regular files of the sound folder are copied: a link to a secret outside, a link to
// /dev/zero, a pipe are left out and named, and nothing waits on them; a link that stays
// inside the folder is copied.
TEST_F(CopyRun, FilesThatAreNoRegularFileOfTheSoundFolderAreLeftOut) {
    WriteFile(dir.folder() + "secret.txt", "password secret");
    fs::create_symlink(dir.folder() + "secret.txt", wav + "lien.wav");
    fs::create_symlink("/dev/zero", wav + "zero.wav");
    ASSERT_EQ(::mkfifo((wav + "tube.wav").c_str(), 0600), 0);
    fs::create_symlink("a.wav", wav + "alias.wav");
    std::vector<std::string> setAside;
    EXPECT_TRUE(CopyOrderFiles(
        wav, archive, {"lien.wav", "zero.wav", "tube.wav", "alias.wav", "d.wav"}, &setAside));
    EXPECT_EQ(Archived(), (std::vector<std::string>{"alias.wav", "d.wav"}));
    ASSERT_EQ(setAside.size(), 3u);
    EXPECT_EQ(setAside[0],
              "« lien.wav » : le fichier est un lien symbolique qui mène hors du "
              "dossier (vers « " +
                  fs::canonical(dir.folder() + "secret.txt").string() + " »)");
    EXPECT_EQ(setAside[1],
              "« zero.wav » : le fichier est un lien symbolique qui mène hors du "
              "dossier (vers « /dev/zero »)");
    EXPECT_EQ(setAside[2],
              "« tube.wav » : le fichier n'est pas un fichier ordinaire : c'est un tube nommé");
}

// The sound folder's path and a name longer than a folder value holds: the file checked is
// the one the copy opens, its path cut to 255 characters as the copy cuts it.
TEST_F(CopyRun, ALinkAtTheCutPathIsLeftOutToo) {
    WriteFile(dir.folder() + "secret.txt", "password secret");
    const std::string sounds = dir.folder() + std::string(200, 's') + "/";
    ASSERT_LT(sounds.size(), 250u);
    fs::create_directories(sounds);
    const std::string name = std::string(60, 'n') + ".wav";
    const std::string cut = (sounds + name).substr(0, 255);
    fs::create_symlink(dir.folder() + "secret.txt", cut);
    std::vector<std::string> setAside;
    EXPECT_TRUE(CopyOrderFiles(sounds, archive, {name}, &setAside));
    EXPECT_EQ(Archived(), std::vector<std::string>{});
    ASSERT_EQ(setAside.size(), 1u);
    EXPECT_NE(setAside[0].find("lien symbolique qui mène hors du dossier"), std::string::npos)
        << setAside[0];
}

TEST_F(CopyRun, NamesAreWindows1252Texts) {
    // The sound folder value is Windows-1252 ("é" is 0xE9); the disk holds UTF-8 names.
    fs::create_directories(dir.path() / "sonsé");
    WriteFile(dir.folder() + "sonsé/élégie.wav", "é");
    EXPECT_TRUE(CopyOrderFiles(dir.folder() + "sons\xE9/", archive, {"élégie.wav"}));
    EXPECT_EQ(ReadFile(archive + "élégie.wav"), "é");
    // A name Windows-1252 cannot hold is an error that names the character; the next name
    // is copied all the same.
    Status st = CopyOrderFiles(wav, archive, {"日.wav", "a.wav"});
    EXPECT_NE(st.message().find("日"), std::string::npos) << st.message();
    EXPECT_TRUE(fs::exists(archive + "a.wav"));
}

}  // namespace
