// The settings store against hostile or huge files, and two programs sharing one file.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "SettingsTestUtil.h"
#include "TempDir.h"
#include "core/settings/RegistryStore.h"

using namespace zib;
using namespace zibtest;

namespace {

// Joins `name` to the root `depth` times, so Chain(2, "k") gives HKEY_CURRENT_USER\k\k. The root
// is not counted in `depth`, just as the store does not count it against kMaxKeyDepth.
std::string Chain(std::size_t depth, const std::string& name) {
    std::string path = "HKEY_CURRENT_USER";
    for (std::size_t i = 0; i < depth; ++i) path += "\\" + name;
    return path;
}

std::string Repeat(const std::string& piece, std::size_t n) {
    std::string out;
    out.reserve(piece.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += piece;
    return out;
}

// Loads `text` from a file, saves it (through one change), loads the result and saves again.
struct RoundTrip {
    std::string first, second;
};
// Both passes use one path, so the second store loads what the first one saved. The two texts are
// equal only if loading and saving the store's own output loses and adds nothing.
RoundTrip SaveTwice(const std::string& text) {
    TempDir dir;
    const std::string path = dir.file("registre.reg");
    WriteFile(path, text);
    RoundTrip r;
    for (std::string* out : {&r.first, &r.second}) {
        auto store = OpenStore(path);
        Put(*store, hkCurrentUser, "Z", "touch", REG_DWORD, {1, 0, 0, 0});
        *out = ReadFile(path);
    }
    return r;
}

TEST(RegistryStoreLimits, HostileFilesAreRefusedWithTheirLine) {
    const std::string header = "; store\n";
    struct Case {
        const char* what;
        std::string text;
        int line;
    } cases[] = {
        {"keys nested too deep", header + "[" + Chain(kMaxKeyDepth + 1, "k") + "]\n", 2},
        {"key name too long",
         header + "[HKEY_CURRENT_USER\\" + std::string(kMaxKeyNameLength + 1, 'k') + "]\n", 2},
        {"value name too long",
         header + "[HKEY_CURRENT_USER\\K]\n\"" + std::string(kMaxValueNameLength + 1, 'n') +
             "\"=dword:1\n",
         3},
        {"text too large",
         header + "[HKEY_CURRENT_USER\\K]\n@=\"" + std::string(kMaxValueSize, 't') + "\"\n", 3},
        {"binary value too large, over continuation lines",
         header + "[HKEY_CURRENT_USER\\K]\n\"B\"=hex:" +
             Repeat(Repeat("00,", 1024) + "\\\n  ", kMaxValueSize / 1024) + "00\n",
         static_cast<int>(3 + kMaxValueSize / 1024)},
        {"too many keys",
         header + Repeat("[HKEY_CURRENT_USER\\k]\n", 1) +
             [] {
                 std::string s;
                 for (std::size_t i = 0; i < kMaxKeys; ++i)
                     s += "[HKEY_USERS\\" + std::to_string(i) + "]\n";
                 return s;
             }(),
         static_cast<int>(2 + kMaxKeys)},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.file("registre.reg");
        WriteFile(path, c.text);
        auto store = RegistryStore::Open(path);
        const std::string& problem = store->Problem();
        EXPECT_NE(problem.find(path), std::string::npos) << c.what << ": " << problem;
        EXPECT_NE(problem.find("illisible à la ligne " + std::to_string(c.line) + " :"),
                  std::string::npos)
            << c.what << ": " << problem.substr(0, 300);
        EXPECT_FALSE(store->Persistent()) << c.what;
        EXPECT_EQ(ReadFile(path), c.text) << c.what << ": never written";
    }
}

TEST(RegistryStoreLimits, FileTooLargeIsRefusedWithoutReadingIt) {
    TempDir dir;
    const std::string path = dir.file("registre.reg");
    WriteFile(path, "");
    // truncate() extends the empty file to one byte past the limit without writing that much data,
    // so the test stays quick.
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(kMaxStoreFileSize) + 1), 0);
    auto store = RegistryStore::Open(path);
    const std::string& problem = store->Problem();
    EXPECT_NE(problem.find("ne peut pas être lu"), std::string::npos) << problem;
    EXPECT_NE(problem.find(path), std::string::npos) << problem;
    EXPECT_FALSE(store->Persistent());
}

TEST(RegistryStoreLimits, CallsBeyondTheLimitsAreRefused) {
    RegistryStore store;
    HKey h = 0;
    std::string deep;
    // Exactly kMaxKeyDepth levels, the largest depth accepted; one more "\d" below must fail. The
    // leading backslash adds no level.
    for (std::size_t i = 0; i < kMaxKeyDepth; ++i) deep += "\\d";
    ASSERT_EQ(store.CreateKey(hkCurrentUser, deep, h), ERROR_SUCCESS);
    store.CloseKey(h);
    EXPECT_EQ(store.CreateKey(hkCurrentUser, deep + "\\d", h), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(store.CreateKey(hkCurrentUser, std::string(kMaxKeyNameLength + 1, 'k'), h),
              ERROR_INVALID_PARAMETER);
    ASSERT_EQ(store.CreateKey(hkCurrentUser, "K", h), ERROR_SUCCESS);
    // One buffer serves both calls: passed whole it is a byte too long, passed with kMaxValueSize
    // as its length it fits, so the limit itself is allowed.
    std::vector<std::uint8_t> big(kMaxValueSize + 1);
    EXPECT_EQ(
        store.SetValue(h, "v", REG_BINARY, big.data(), static_cast<std::uint32_t>(big.size())),
        ERROR_INVALID_PARAMETER);
    EXPECT_EQ(store.SetValue(h, "v", REG_BINARY, big.data(), kMaxValueSize), ERROR_SUCCESS);
    store.CloseKey(h);
}

// A store at the limits: the deepest chain of the longest names, values on every key, text
// values full of control characters, binary values near the largest. Saving it neither
// grows it (each key path is written once, never once per level) nor changes it a second
// time; freeing it does not overflow the stack.
TEST(RegistryStoreLimits, SavingNeverMultipliesTheFile) {
    const std::string name(kMaxKeyNameLength, 'n');
    // Only the last key holds a value, so a single section is enough to recreate the levels above
    // it. Writing a section for each level would repeat the long names about kMaxKeyDepth / 2
    // times over.
    std::string deepest = "\n[" + Chain(kMaxKeyDepth, name) + "]\n\"leaf\"=dword:1\n";
    std::string everyLevel;
    for (std::size_t d = 1; d <= 40; ++d)
        everyLevel += "\n[" + Chain(d, "lvl") + "]\n\"v\"=\"" + Repeat("a\\x01", 50) + "\"\n";
    const std::string controls =
        "\n[HKEY_USERS\\T]\n\"ctl\"=\"" + Repeat("x", 200000) + "\\x0a\\x00" + "\"\n";
    const std::string binary =
        "\n[HKEY_USERS\\B]\n\"bin\"=hex:" + Repeat("ab,", kMaxValueSize / 2) + "cd\n";
    // The same key named twice, and upper case: read as one.
    const std::string twice =
        "\n[HKEY_USERS\\Twice]\n\"a\"=dword:1\n[hkey_users\\TWICE]\n"
        "\"b\"=dword:2\n";
    const std::string text = "; hostile\n" + deepest + everyLevel + controls + binary + twice;

    const RoundTrip r = SaveTwice(text);
    EXPECT_EQ(r.second, r.first) << "a second save changes nothing";
    // The allowance of a tenth covers the small "touch" key and the backslash, newline and indent
    // added wherever long hex data is wrapped.
    EXPECT_LT(r.first.size(), text.size() + text.size() / 10)
        << "saved " << r.first.size() << " bytes from " << text.size();

    TempDir dir;
    WriteFile(dir.file("r.reg"), r.first);
    auto store = OpenStore(dir.file("r.reg"));
    std::string key;
    for (std::size_t i = 0; i < kMaxKeyDepth; ++i) key += "\\" + name;
    EXPECT_EQ(Stored(*store, hkCurrentUser, key, "leaf"), (StoredValue{REG_DWORD, {1, 0, 0, 0}}));
    auto ctl = Stored(*store, hkUsers, "T", "ctl");
    ASSERT_TRUE(ctl);
    // 200000 letters, the newline, the zero written as \x00, and the final zero that quoted text
    // implies.
    EXPECT_EQ(ctl->data.size(), 200000u + 3);
    EXPECT_EQ(ctl->data[200000], '\n');
    EXPECT_EQ(Stored(*store, hkUsers, "twice", "b"), (StoredValue{REG_DWORD, {2, 0, 0, 0}}));
}

TEST(RegistryStoreLimits, TwoHundredThousandValuesLoadAndRoundTrip) {
    constexpr int kCount = 200000;
    std::string text = "[HKEY_CURRENT_USER\\Many]\n";
    for (int i = 0; i < kCount; ++i)
        text += "\"Valeur" + std::to_string(i) + "\"=dword:" + std::to_string(i % 100000) + "\n";
    RegistryStore store;
    const Status loaded = store.LoadText(text);
    ASSERT_TRUE(loaded) << loaded.message();
    for (int i : {0, 1234, 99999, kCount - 1}) {
        auto v = Stored(store, hkCurrentUser, "MANY", "valeur" + std::to_string(i));
        ASSERT_TRUE(v) << i;
        // The decimal digits were written after "dword:", which reads them as hexadecimal. For i =
        // 1234 the value is 0x1234, stored low byte first as 34 12 00 00. At most five digits are
        // written, so the value stays at or below 0x99999 and the fourth byte is zero.
        const int expected = std::stoi(std::to_string(i % 100000), nullptr, 16);
        EXPECT_EQ(v->data,
                  (std::vector<std::uint8_t>{static_cast<std::uint8_t>(expected),
                                             static_cast<std::uint8_t>(expected >> 8),
                                             static_cast<std::uint8_t>(expected >> 16), 0}))
            << i;
    }
    RegistryStore again;
    const Status reloaded = again.LoadText(store.ToText());
    ASSERT_TRUE(reloaded) << reloaded.message();
    EXPECT_EQ(again.ToText(), store.ToText());
}

// Two programs on one file: each save re-reads the file and writes back only its change.
TEST(RegistryStoreSharing, EachSaveKeepsTheOtherProgramsChanges) {
    TempDir dir;
    const std::string path = dir.file("config/registre.reg");
    const std::string key = "Software\\Brunzel\\G\xE9n\xE9rateurKiro";
    auto window = OpenStore(path);
    Put(*window, hkCurrentUser, key, "BaseDB", REG_SZ, Bytes(std::string("/db/") + '\0'));
    auto command = OpenStore(path);

    // The command line changes a setting while the window is open...
    Put(*command, hkCurrentUser, key, "Serveur", REG_SZ,
        Bytes(std::string("sftp://mon.site") + '\0'));
    // ...and the window, closing, writes its folders: the command's change stays.
    HKey h = 0;
    // The handle is obtained before the window has seen Serveur. SetValue then reads the file
    // again to merge the change, which brings Serveur into the window's memory while the handle is
    // open.
    ASSERT_EQ(window->OpenKey(hkCurrentUser, key, h), ERROR_SUCCESS);
    const std::string db = std::string("/db/") + '\0';
    ASSERT_EQ(
        window->SetValue(h, "BaseDB", REG_SZ, reinterpret_cast<const std::uint8_t*>(db.data()),
                         static_cast<std::uint32_t>(db.size())),
        ERROR_SUCCESS);
    // The key stays open and usable across a save that read the file again.
    EXPECT_TRUE(window->QueryValue(h, "Serveur", nullptr, nullptr, nullptr) == ERROR_SUCCESS);
    window->CloseKey(h);

    // A value the window never touched is not written back from its old memory.
    Put(*command, hkCurrentUser, key, "Serveur", REG_SZ,
        Bytes(std::string("ftps://autre.site") + '\0'));
    // The window still remembers the sftp value from its last save. Writing its whole memory would
    // put that back over the newer ftps one; only BaseWAV may change in the file.
    Put(*window, hkCurrentUser, key, "BaseWAV", REG_SZ, Bytes(std::string("/wav/") + '\0'));

    auto disk = OpenStore(path);
    EXPECT_EQ(Stored(*disk, hkCurrentUser, key, "Serveur"),
              (StoredValue{REG_SZ, Bytes(std::string("ftps://autre.site") + '\0')}));
    EXPECT_EQ(Stored(*disk, hkCurrentUser, key, "BaseWAV"),
              (StoredValue{REG_SZ, Bytes(std::string("/wav/") + '\0')}));
    EXPECT_EQ(Stored(*disk, hkCurrentUser, key, "BaseDB"), (StoredValue{REG_SZ, Bytes(db)}));
    // Each store holds what the file held after its own save.
    EXPECT_EQ(window->ToText(), ReadFile(path));

    // Refresh shows the other program's changes without saving anything.
    Put(*command, hkCurrentUser, key, "Identifiant", REG_SZ, Bytes(std::string("moi") + '\0'));
    // A lookup answers from memory and does not read the file, so the new value is unknown until
    // Refresh.
    EXPECT_FALSE(Stored(*window, hkCurrentUser, key, "Identifiant"));
    const Status refreshed = window->Refresh();
    ASSERT_TRUE(refreshed) << refreshed.message();
    EXPECT_EQ(Stored(*window, hkCurrentUser, key, "Identifiant")->data,
              Bytes(std::string("moi") + '\0'));
}

TEST(RegistryStoreSharing, SaveWaitsForTheLockAndReadsWhatTheHolderWrote) {
    TempDir dir;
    const std::string path = dir.file("registre.reg");
    auto store = OpenStore(path);
    // This save also creates the .lock file, which the open() below needs because it does not pass
    // O_CREAT.
    Put(*store, hkUsers, "K", "mine", REG_DWORD, {1, 0, 0, 0});

    // Another program holds the lock while it rewrites the file.
    const int fd = ::open((path + ".lock").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // flock() locks belong to the open file description, so this descriptor blocks the store's own
    // one even though both are in the same process. That is how it can play the other program.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    std::atomic<bool> done{false};
    std::thread saver([&] {
        Put(*store, hkUsers, "K", "mine", REG_DWORD, {2, 0, 0, 0});
        done = true;
    });
    // The lock is still held when `done` is read, so a slow machine cannot make a correct save
    // fail this check. The pause gives a save that ignored the lock time to finish.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(done) << "the save waits for the lock";
    {
        // WriteStoreFile is called directly because it must not wait for the lock: this thread
        // holds it, and a save through a second store would block here forever.
        RegistryStore::Writer plain = WriteStoreFile;
        std::string text = ReadFile(path) + "\n[HKEY_USERS\\K]\n\"theirs\"=dword:3\n";
        RegistryStore check;
        ASSERT_TRUE(check.LoadText(text));
        const Status written = plain(path, text);
        ASSERT_TRUE(written) << written.message();
    }
    ::flock(fd, LOCK_UN);
    ::close(fd);
    saver.join();
    auto disk = OpenStore(path);
    // "mine" shows that the waiting change was saved, "theirs" that the file was read after the
    // lock was obtained. Reading first and locking later would have lost "theirs".
    EXPECT_EQ(Stored(*disk, hkUsers, "K", "mine")->data, (std::vector<std::uint8_t>{2, 0, 0, 0}));
    EXPECT_EQ(Stored(*disk, hkUsers, "K", "theirs")->data, (std::vector<std::uint8_t>{3, 0, 0, 0}));
}

TEST(RegistryStoreSharing, FileMadeUnreadableMeanwhileIsNeverOverwritten) {
    TempDir dir;
    const std::string path = dir.file("registre.reg");
    auto store = OpenStore(path);
    Put(*store, hkUsers, "K", "a", REG_DWORD, {1, 0, 0, 0});
    const std::string broken = "[HKEY_USERS\\K]\n\"a\"=dword:zz\n";
    WriteFile(path, broken);
    HKey h = 0;
    ASSERT_EQ(store->OpenKey(hkUsers, "K", h), ERROR_SUCCESS);
    const std::uint8_t two[] = {2, 0, 0, 0};
    // Saving has to read the file first, and when that fails the change is refused rather than
    // written over text the store could not understand.
    EXPECT_EQ(store->SetValue(h, "a", REG_DWORD, two, 4), ERROR_ACCESS_DENIED);
    store->CloseKey(h);
    EXPECT_NE(store->LastSaveError().find("ligne 2"), std::string::npos) << store->LastSaveError();
    EXPECT_EQ(ReadFile(path), broken);
    const Status refreshed = store->Refresh();
    EXPECT_FALSE(refreshed);
    EXPECT_NE(refreshed.message().find(path), std::string::npos);
    EXPECT_NE(refreshed.message().find("ligne 2"), std::string::npos);
}

}  // namespace
