/*
 * Checks the settings store's text form, its refusal of text it cannot read, its saves to disk and
 * its key and handle calls. In the round trips, a change made with Put is saved at once, and a
 * second store opened on the same path must give the same values through Stored. Text is
 * Windows-1252 in memory and UTF-8 in the file, so the same name is spelled differently on the two
 * sides. Tests that touch the disk work in their own TempDir; the others use a store in memory,
 * which has no path.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <sstream>

#include "SettingsTestUtil.h"
#include "TempDir.h"
#include "core/settings/RegFiles.h"
#include "core/settings/RegistryStore.h"

using namespace zib;
using namespace zibtest;

namespace {

const std::string kKey = "Software\\Brunzel\\G\xE9n\xE9rateurKiro";

// Drops whatever the store writes ahead of its first key, so the comparison covers keys and values
// only. Text without a "[" makes substr throw.
std::string FromFirstSection(const std::string& text) { return text.substr(text.find('[')); }

std::vector<std::string> FilesIn(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

unsigned ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // The mask keeps the permission bits and drops the file type, so a private file gives 0600. If
    // stat fails, the zeroed struct gives 0.
    return st.st_mode & 07777;
}

TEST(RegistryStoreFile, WritesTheReadableExportForm) {
    TempDir dir;
    const std::string path = dir.file("registre.reg");
    auto store = OpenStore(path);
    Put(*store, hkCurrentUser, kKey, "BaseDB", REG_SZ,
        Bytes(std::string("c:\\users\\tamlor\\kiro\\") + '\0'));
    Put(*store, hkCurrentUser, kKey, "Init", REG_DWORD, {0xFF, 0xFF, 0xFF, 0xFF});
    // The literal is split because "\xE9f" would be read as one longer hexadecimal escape, f being
    // a hex digit. The empty name is the key's default value, written as @.
    Put(*store, hkCurrentUser, kKey, "", REG_SZ,
        Bytes(std::string("d\xE9"
                          "faut") +
              '\0'));
    Put(*store, hkCurrentUser, kKey, "Say \"hi\"", REG_SZ, Bytes(std::string("a\"b") + '\0'));
    Put(*store, hkCurrentUser, kKey, "Bin", REG_BINARY,
        {5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F});
    Put(*store, hkCurrentUser, kKey, "Multi", REG_MULTI_SZ, {'a', 0, 0});
    // Quoted text implies one final zero. Data without it, like these two bytes, is written as
    // hex(1) so that the absence of the zero survives a reload.
    Put(*store, hkCurrentUser, kKey, "NoZero", REG_SZ, Bytes("ab"));
    Put(*store, hkCurrentUser, kKey, "TwoLines", REG_SZ, {'a', '\n', 'b', 0});
    // The inner zero can be escaped as \x00 because the data still ends in the terminator that
    // quotes imply.
    Put(*store, hkCurrentUser, kKey, "Inner", REG_SZ, {'a', 0, 'b', 0});
    // The dword: form stands for exactly four bytes, so two bytes under this type fall back to
    // hex(4).
    Put(*store, hkCurrentUser, kKey, "ShortDword", REG_DWORD, {1, 2});
    Put(*store, hkCurrentUser, kKey, "Empty", REG_SZ, {});
    Put(*store, hkLocalMachine, "Other", "N", 0xABCDEF01u, {});

    EXPECT_EQ(FromFirstSection(ReadFile(path)),
              "[HKEY_CURRENT_USER\\Software\\Brunzel\\GénérateurKiro]\n"
              "\"BaseDB\"=\"c:\\\\users\\\\tamlor\\\\kiro\\\\\"\n"
              "\"Init\"=dword:ffffffff\n"
              "@=\"défaut\"\n"
              "\"Say \\\"hi\\\"\"=\"a\\\"b\"\n"
              "\"Bin\"=hex:05,00,00,00,00,00,00,00,00,00,00,00,00,00,f0,3f\n"
              "\"Multi\"=hex(7):61,00,00\n"
              "\"NoZero\"=hex(1):61,62\n"
              "\"TwoLines\"=\"a\\x0ab\"\n"
              "\"Inner\"=\"a\\x00b\"\n"
              "\"ShortDword\"=hex(4):01,02\n"
              "\"Empty\"=hex(1):\n"
              "\n[HKEY_LOCAL_MACHINE\\Other]\n"
              "\"N\"=hex(abcdef01):\n");
    EXPECT_EQ(ModeOf(path), 0600u);

    // Read back, the file gives the same store.
    auto again = OpenStore(path);
    EXPECT_EQ(again->ToText(), store->ToText());
    EXPECT_EQ(Stored(*again, hkCurrentUser, kKey, "Inner"),
              (StoredValue{REG_SZ, {'a', 0, 'b', 0}}));
}

TEST(RegistryStoreFile, EveryByteOfNamesAndDataRoundTrips) {
    TempDir dir;
    const std::string path = dir.file("registre.reg");
    std::string allBytes, printable, keyName;
    for (int b = 1; b < 256; ++b) allBytes += static_cast<char>(b);
    for (int b = 0x20; b < 256; ++b) {
        printable += static_cast<char>(b);
        // A backslash would split the key into two levels. Control characters, such as the newline
        // CreateKey refuses, are already left out by starting at 0x20.
        if (b != '\\') keyName += static_cast<char>(b);
    }
    std::vector<std::uint8_t> long_(300);
    // 7 is odd, so the first 256 products modulo 256 hit each byte value once; 300 bytes also need
    // more than one 80-character line.
    for (std::size_t i = 0; i < long_.size(); ++i) long_[i] = static_cast<std::uint8_t>(i * 7);

    struct Case {
        std::string key, name;
        std::uint32_t type;
        std::vector<std::uint8_t> data;
    } cases[] = {
        {kKey, allBytes, REG_SZ, Bytes(allBytes + '\0')},
        {kKey, printable, REG_SZ, Bytes(printable + '\0')},
        {kKey + "\\" + keyName, "v", REG_EXPAND_SZ, Bytes(printable)},
        {kKey, "long", REG_BINARY, long_},
        {kKey, "long-odd", 0x12345678u, long_},
    };
    {
        auto store = OpenStore(path);
        for (const Case& c : cases) Put(*store, hkCurrentUser, c.key, c.name, c.type, c.data);
    }
    std::istringstream text(ReadFile(path));
    for (std::string line; std::getline(text, line);) {
        // rfind(prefix, 0) == 0 means "starts with". Only the first line of the long values and
        // the indented continuations are measured; other lines have no limit here.
        if (line.rfind("\"long", 0) == 0 || line.rfind("  ", 0) == 0) {
            EXPECT_LE(line.size(), 80u) << "long data is wrapped: " << line;
        }
    }
    auto again = OpenStore(path);
    for (const Case& c : cases)
        EXPECT_EQ(Stored(*again, hkCurrentUser, c.key, c.name), (StoredValue{c.type, c.data}))
            << "type " << c.type;
}

TEST(RegistryStoreFile, ReadsHandEditedFiles) {
    TempDir dir;
    const std::string path = dir.file("registre.reg");
    // The later "basewav" names the same value as "BaseWAV" and replaces it. The text also mixes
    // CRLF and LF line ends, and has a byte order mark, a lower-case root, spaces around "=" and a
    // continued hex line.
    WriteFile(path,
              "\xEF\xBB\xBF; edited by hand\r\n"
              "\r\n"
              "[hkey_current_user\\Software\\Brunzel\\GénérateurKiro]\r\n"
              "  \"BaseWAV\" = \"/home/moi/sons/\"  \r\n"
              "\"Init\"=dword:2A\r\n"
              "\"H\"=HEX:01, 02,\\\r\n"
              "    0A\r\n"
              "\"E\"=hex(7):\r\n"
              "\"Esc\"=\"tab\\x09here\"\r\n"
              "@=\"d\"\r\n"
              "\"basewav\"=\"/replaced/\"\r\n"
              "[HKEY_USERS]\n"
              "\"AtRoot\"=dword:1\n");
    auto store = OpenStore(path);
    EXPECT_EQ(Stored(*store, hkCurrentUser, kKey, "BaseWAV"),
              (StoredValue{REG_SZ, Bytes(std::string("/replaced/") + '\0')}));
    // "2A" has only two digits; the missing high digits count as zero, which leaves 42 in the low
    // byte.
    EXPECT_EQ(Stored(*store, hkCurrentUser, kKey, "Init"),
              (StoredValue{REG_DWORD, {0x2A, 0, 0, 0}}));
    EXPECT_EQ(Stored(*store, hkCurrentUser, kKey, "H"), (StoredValue{REG_BINARY, {1, 2, 10}}));
    // Nothing after the colon gives a value of zero bytes that exists and keeps its type, not a
    // missing value.
    EXPECT_EQ(Stored(*store, hkCurrentUser, kKey, "E"), (StoredValue{REG_MULTI_SZ, {}}));
    EXPECT_EQ(Stored(*store, hkCurrentUser, kKey, "Esc"),
              (StoredValue{REG_SZ, Bytes(std::string("tab\there") + '\0')}));
    EXPECT_EQ(Stored(*store, hkCurrentUser, kKey, "")->type, REG_SZ);
    EXPECT_EQ(Stored(*store, hkUsers, "", "AtRoot")->data, (std::vector<std::uint8_t>{1, 0, 0, 0}));
}

TEST(RegistryStoreFile, UnreadableTextGivesItsLine) {
    // Lines are counted as they stand in the file, blank and comment lines included. Bad digits on
    // a continuation line give that line, 3, while a backslash with nothing after it gives its own
    // line, 2.
    struct Case {
        const char* text;
        int line;
    } cases[] = {
        {"\"A\"=\"b\"\n", 1},                 // value before any key
        {"; c\n[HKEY_CURRENT_USER\\X\n", 2},  // no closing bracket
        {"[HKEY_NOWHERE\\X]\n", 1},           // unknown root
        {"[]\n", 1},
        {"[HKEY_CURRENT_USER\\X]\n\"A\"=dword:xyz\n", 2},
        {"[HKEY_CURRENT_USER\\X]\n\"A\"=dword:123456789\n", 2},
        {"[HKEY_CURRENT_USER\\X]\n\n\"A\"=hex:1,02\n", 3},
        {"[HKEY_CURRENT_USER\\X]\n\"A\"=hex:01 02\n", 2},
        {"[HKEY_CURRENT_USER\\X]\n\"A\"=hex:01,\\\n  zz\n", 3},  // bad continuation line
        {"[HKEY_CURRENT_USER\\X]\n\"A\"=hex:01,\\\n", 2},        // continuation at the end
        {"[HKEY_CURRENT_USER\\X]\n\"A\"=hex():01\n", 2},
        {"[HKEY_CURRENT_USER\\X]\n\"A=\"b\"\n", 2},           // unbalanced quotes
        {"[HKEY_CURRENT_USER\\X]\n\"A\"=\"c:\\temp\"\n", 2},  // lone backslash
        {"[HKEY_CURRENT_USER\\X]\n\"A\" \"b\"\n", 2},         // no "="
        {"[HKEY_CURRENT_USER\\X]\n\"A\"=42\n", 2},
        {"[HKEY_CURRENT_USER\\X]\n\"A\"=\"b\" trailing\n", 2},
        {"[HKEY_CURRENT_USER\\X]\nA=\"b\"\n", 2},
        {"[HKEY_CURRENT_USER\\X]\n\"A\"=\"\xFF\"\n", 2},  // not UTF-8
        {"[HKEY_CURRENT_USER\\X]\n\"A\"=\"Ω\"\n", 2},     // not Windows-1252
        {"[-HKEY_CURRENT_USER\\X]\n", 1},                 // removal lines are not read
    };
    for (const Case& c : cases) {
        RegistryStore store;
        const std::string error = ErrorOf(store.LoadText(c.text));
        // "ligne N : " and a reason after it.
        const std::string head = "ligne " + std::to_string(c.line) + " : ";
        EXPECT_EQ(error.substr(0, head.size()), head) << c.text;
        EXPECT_GT(error.size(), head.size()) << c.text;
    }
}

TEST(RegistryStoreFile, CorruptStoreIsReportedAndNeverWritten) {
    TempDir dir;
    const std::string path = dir.file("registre.reg");
    const std::string corrupt =
        "[HKEY_CURRENT_USER\\Software]\n\"Init\"=dword:1\n\"BaseDB\"=\"oops\n";
    WriteFile(path, corrupt);

    auto store = RegistryStore::Open(path);
    const std::string& problem = store->Problem();
    EXPECT_NE(problem.find(path), std::string::npos) << problem;
    EXPECT_NE(problem.find("ligne 3"), std::string::npos) << problem;
    EXPECT_FALSE(store->Persistent());

    // The program goes on, in memory, on an empty store...
    TRegFile reg(*store);
    reg.Key = "Software";
    EXPECT_TRUE(ValueOf(reg.ReadValue("Init")).IsNull());
    ExpectOk(reg.WriteValue("Init", TRegValue::FromBoolean(true)));
    EXPECT_EQ(ValueOf(reg.ReadValue("Init")), TRegValue::FromInt32(-1));
    // ...and the file stays as the user left it, with no temporary beside it.
    EXPECT_EQ(ReadFile(path), corrupt);
    EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"registre.reg"});
}

TEST(RegistryStoreFile, UnreadableFileIsNamedWithItsLineAndReason) {
    TempDir dir;
    const std::string path = dir.file("registre.reg");
    WriteFile(path, "; r\xC3\xA9glages\n[HKEY_NOWHERE\\X]\n");
    auto store = RegistryStore::Open(path);
    EXPECT_EQ(store->Problem(), "Le fichier des r\xC3\xA9glages \xC2\xAB " + path +
                                    " \xC2\xBB est illisible \xC3\xA0 la ligne 2 : racine inconnue "
                                    "(HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE...).");
    const Status refreshed = store->Refresh();
    EXPECT_TRUE(refreshed) << "a store in memory only has nothing to read again";
}

TEST(RegistryStoreFile, StoreThatIsNotAFileIsReported) {
    TempDir dir;
    // A folder in the file's place exists but cannot be read as text, which must not be taken for
    // a first run with no file yet.
    std::filesystem::create_directory(dir.file("registre.reg"));
    auto store = RegistryStore::Open(dir.file("registre.reg"));
    const std::string& problem = store->Problem();
    EXPECT_NE(problem.find(dir.file("registre.reg")), std::string::npos);
    EXPECT_FALSE(store->Persistent());
}

TEST(RegistryStoreFile, CreatesPrivateFolderAndFileAtTheFirstChange) {
    TempDir dir;
    const std::string path = dir.file("config/zibulons/registre.reg");
    auto store = OpenStore(path);
    EXPECT_FALSE(std::filesystem::exists(dir.file("config"))) << "nothing written before a change";
    HKey h = 0;
    // Creating a key is itself a change that saves, even with no value set; both absent folder
    // levels and the lock file come with it.
    ASSERT_EQ(store->CreateKey(hkCurrentUser, kKey, h), ERROR_SUCCESS);
    store->CloseKey(h);
    EXPECT_EQ(ModeOf(dir.file("config/zibulons")), 0700u);
    EXPECT_EQ(ModeOf(dir.file("config")), 0700u);
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(ModeOf(path + ".lock"), 0600u);
    EXPECT_EQ(FilesIn(dir.file("config/zibulons")),
              (std::vector<std::string>{"registre.reg", "registre.reg.lock"}));
}

// Makes every file write of this process stop after `limit` bytes, as a full disk would.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        // By default SIGXFSZ ends the process. Ignored, it lets the write fail with EFBIG, which
        // the store can report; this must be done before the limit is lowered.
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit l = old_;
        // Only the soft limit changes. An unprivileged process could not raise a lowered hard
        // limit again.
        l.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &l);
    }
    // The limit is restored first, so the signal's old action is not back while writes are still
    // restricted.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

TEST(RegistryStoreFile, SaveThatFailsHalfWayLeavesTheOldFile) {
    TempDir dir;
    const std::string path = dir.file("registre.reg");
    auto store = OpenStore(path);
    Put(*store, hkCurrentUser, kKey, "BaseDB", REG_SZ, Bytes(std::string("/old/") + '\0'));
    const std::string before = ReadFile(path);

    HKey h = 0;
    ASSERT_EQ(store->OpenKey(hkCurrentUser, kKey, h), ERROR_SUCCESS);
    // As hex each byte takes three characters, so 4000 bytes need about 12000, far past the 100
    // spare bytes allowed below.
    const std::vector<std::uint8_t> big(4000, 'x');
    // Declared outside the block so that the checks run after the limit is lifted, as their own
    // output may go to a file.
    std::int32_t result;
    {
        FileSizeLimit limit(before.size() + 100);  // the new text is cut off past this
        result = store->SetValue(h, "BaseDB", REG_BINARY, big.data(),
                                 static_cast<std::uint32_t>(big.size()));
    }
    EXPECT_EQ(result, ERROR_ACCESS_DENIED);
    EXPECT_NE(store->LastSaveError(), "");
    store->CloseKey(h);

    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{"registre.reg", "registre.reg.lock"}))
        << "no temporary left";
    EXPECT_EQ(Stored(*store, hkCurrentUser, kKey, "BaseDB"),
              (StoredValue{REG_SZ, Bytes(std::string("/old/") + '\0')}))
        << "memory and file agree";
    EXPECT_EQ(Stored(*OpenStore(path), hkCurrentUser, kKey, "BaseDB")->type, REG_SZ);
}

TEST(RegistryStoreCalls, KeysAndNamesIgnoreAsciiCaseAndKeepTheirFirstSpelling) {
    RegistryStore store;
    EXPECT_FALSE(store.Persistent());
    EXPECT_EQ(store.Path(), "");
    Put(store, hkCurrentUser, "Software\\Brunzel", "Init", REG_DWORD, {1, 0, 0, 0});
    // The leading, doubled and trailing backslashes make no empty levels, so this reaches the same
    // key as the line above and changes the value it already holds.
    Put(store, hkCurrentUser, "\\SOFTWARE\\\\brunzel\\", "INIT", REG_DWORD, {2, 0, 0, 0});
    EXPECT_EQ(Stored(store, hkCurrentUser, "software\\BRUNZEL", "init"),
              (StoredValue{REG_DWORD, {2, 0, 0, 0}}));
    const std::string text = store.ToText();
    EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Brunzel]\n\"Init\"=dword:00000002\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("INIT"), std::string::npos);
    // Roots are separate.
    EXPECT_FALSE(Stored(store, hkLocalMachine, "Software\\Brunzel", "Init"));
}

TEST(RegistryStoreCalls, HandlesAndSizes) {
    RegistryStore store;
    HKey h = 0;
    EXPECT_EQ(store.OpenKey(hkCurrentUser, "Nope", h), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(h, 0u);
    EXPECT_EQ(store.CreateKey(hkCurrentUser, "Bad\nName", h), ERROR_INVALID_PARAMETER);
    ASSERT_EQ(store.CreateKey(hkCurrentUser, "K", h), ERROR_SUCCESS);
    const std::uint8_t data[] = {1, 2, 3};
    ASSERT_EQ(store.SetValue(h, "v", 77, data, 3), ERROR_SUCCESS);

    std::uint32_t type = 0, size = 0;
    // With no buffer, the call only reports the type and size, so a caller can allocate first.
    EXPECT_EQ(store.QueryValue(h, "v", &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, 77u);
    EXPECT_EQ(size, 3u);
    std::uint8_t buf[3] = {};
    // Going in, size is the buffer's capacity; coming out, it is the size needed. With 2 for 3
    // bytes the call fails and sets 3, so the caller can try again.
    size = 2;
    EXPECT_EQ(store.QueryValue(h, "v", &type, buf, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(store.QueryValue(h, "w", &type, nullptr, &size), ERROR_FILE_NOT_FOUND);

    EXPECT_EQ(store.CloseKey(h), ERROR_SUCCESS);
    // A closed handle is dead at once: closing, reading and writing through it give the same
    // error, although the key it named still exists.
    EXPECT_EQ(store.CloseKey(h), ERROR_INVALID_HANDLE);
    EXPECT_EQ(store.QueryValue(h, "v", &type, nullptr, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(store.SetValue(h, "v", 1, data, 3), ERROR_INVALID_HANDLE);
    EXPECT_EQ(store.OpenKeyCount(), 0u);
}

}  // namespace
