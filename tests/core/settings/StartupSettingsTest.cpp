#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "SettingsTestUtil.h"
#include "TempDir.h"
#include "core/settings/RegFiles.h"
#include "core/settings/StartupSettings.h"
#include "core/text/Cp1252.h"

using namespace zib;
using namespace zibtest;

namespace {

namespace fs = std::filesystem;

// A home folder of its own and a settings store in it, as a new user has them.
class StartupSettingsTest : public ::testing::Test {
protected:
    // UserSettingsStorePath() reads the environment, so both variables must be in place before the
    // store is opened. The tests then go through a TRegFile already set to the settings key.
    StartupSettingsTest()
        : homeEnv("HOME", home.path().c_str()),
          configEnv("XDG_CONFIG_HOME", (home.path() / "config").c_str()),
          store(OpenStore(UserSettingsStorePath())),
          reg(*store) {
        reg.Key = SettingsKey();
    }

    // Has no final '/', so the expected folders add their own. The comparison with Windows-1252
    // values holds as long as the temporary path is plain ASCII.
    std::string Home() const { return home.path().string(); }
    // Looks in the store itself and not through TRegFile, so a test can check the exact type and
    // bytes. Empty when the value does not exist.
    std::optional<StoredValue> Value(const std::string& name) {
        return Stored(*store, hkCurrentUser, SettingsKey(), name);
    }
    // Text data includes its closing zero byte: "/sons/" is stored as seven bytes.
    void PutText(const std::string& name, const std::string& text) {
        Put(*store, hkCurrentUser, SettingsKey(), name, REG_SZ, Bytes(text + '\0'));
    }

    // The order of these members matters. They are built from top to bottom, and each needs the
    // ones above: the variables take their paths from home, the store takes its path from the
    // variables, and reg refers to the store. Destruction runs the other way, so reg goes before
    // the store it refers to.
    TempDir home;
    ScopedEnv homeEnv;
    ScopedEnv configEnv;
    std::unique_ptr<RegistryStore> store;
    TRegFile reg;
};

TEST_F(StartupSettingsTest, KeyAndDefaultsFollowTheHomeFolder) {
    // The key name is held in Windows-1252, where E9 is é.
    EXPECT_EQ(SettingsKey(), "Software\\Brunzel\\G\xE9n\xE9rateurKiro");
    Folders d = DefaultFolders();
    EXPECT_EQ(d.BaseHTML, Home() + "/kiro/");
    EXPECT_EQ(d.BaseDB, Home() + "/kiro/generateur/");
    EXPECT_EQ(d.BaseWAV, Home() + "/sons/");
    EXPECT_EQ(UserSettingsStorePath(), Home() + "/config/zibulons/registre.reg");
}

TEST_F(StartupSettingsTest, FirstRunWritesDefaultsThenInitAndCreatesTheFolders) {
    const Folders got = ValueOf(ReadStartupFolders(reg));
    EXPECT_EQ(got, DefaultFolders());

    // Written in this order, "Init" last, as the integer -1.
    const std::string text = ReadFile(UserSettingsStorePath());
    const auto html = text.find("\"BaseHTML\"="), db = text.find("\"BaseDB\"="),
               wav = text.find("\"BaseWAV\"="), init = text.find("\"Init\"=dword:ffffffff");
    ASSERT_NE(init, std::string::npos) << text;
    EXPECT_LT(html, db);
    EXPECT_LT(db, wav);
    EXPECT_LT(wav, init);
    EXPECT_EQ(Value("BaseDB"), (StoredValue{REG_SZ, Bytes(Home() + "/kiro/generateur/" + '\0')}));

    for (const std::string& dir : {got.BaseHTML, got.BaseDB, got.BaseWAV})
        EXPECT_TRUE(fs::is_directory(dir)) << dir;
    EXPECT_EQ(store->OpenKeyCount(), 0u);
}

TEST_F(StartupSettingsTest, LaterRunReadsTheStoredFoldersAndWritesNothing) {
    ExpectOk(reg.WriteValue("Init", TRegValue::FromBoolean(true)));
    PutText("BaseHTML", "/site/");
    PutText("BaseDB",
            "/donn\xE9"
            "es/");
    PutText("BaseWAV", "/sons/");
    const std::string before = ReadFile(UserSettingsStorePath());

    EXPECT_EQ(ValueOf(ReadStartupFolders(reg)), (Folders{"/donn\xE9"
                                                         "es/",
                                                         "/sons/", "/site/"}));
    EXPECT_EQ(ReadFile(UserSettingsStorePath()), before);
    EXPECT_FALSE(fs::exists(home.path() / "kiro")) << "default folders only on the first run";
}

TEST_F(StartupSettingsTest, AnyInitOtherThanNullLeavesTheSettingsAlone) {
    struct Case {
        const char* what;
        std::uint32_t type;
        std::vector<std::uint8_t> data;
    } cases[] = {
        {"zero", REG_DWORD, {0, 0, 0, 0}},
        {"one", REG_DWORD, {1, 0, 0, 0}},
        {"text", REG_SZ, Bytes(std::string("non") + '\0')},
        {"floating", REG_BINARY, {5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        {"unsupported type, reads as empty", REG_MULTI_SZ, {'a', 0, 0}},
    };
    for (const Case& c : cases) {
        RegistryStore memory;
        TRegFile r(memory);
        r.Key = SettingsKey();
        Put(memory, hkCurrentUser, SettingsKey(), "Init", c.type, c.data);
        Put(memory, hkCurrentUser, SettingsKey(), "BaseDB", REG_SZ,
            Bytes(std::string("/mine/") + '\0'));
        const std::string before = memory.ToText();

        Folders got = ValueOf(ReadStartupFolders(r));
        EXPECT_EQ(memory.ToText(), before) << c.what;
        EXPECT_EQ(got.BaseDB, "/mine/") << c.what;
        // The two absent values read as their defaults instead of stopping the start-up.
        EXPECT_EQ(got.BaseHTML, DefaultFolders().BaseHTML) << c.what;
        EXPECT_EQ(got.BaseWAV, DefaultFolders().BaseWAV) << c.what;
    }
    EXPECT_FALSE(fs::exists(home.path() / "kiro"));
}

TEST_F(StartupSettingsTest, ZeroLengthInitCountsAsAFirstRun) {
    Put(*store, hkCurrentUser, SettingsKey(), "Init", REG_DWORD, {});
    PutText("BaseDB", "/mine/");
    EXPECT_EQ(ValueOf(ReadStartupFolders(reg)), DefaultFolders());
    EXPECT_EQ(Value("Init"), (StoredValue{REG_DWORD, {0xFF, 0xFF, 0xFF, 0xFF}}));
}

TEST_F(StartupSettingsTest, FolderValuesThatAreNotTextOrTooLong) {
    ExpectOk(reg.WriteValue("Init", TRegValue::FromBoolean(true)));
    ExpectOk(reg.WriteValue("BaseHTML", TRegValue::FromInt32(42)));
    ExpectOk(reg.WriteValue("BaseDB", TRegValue::FromDouble(1.5)));
    const std::string longText = "/" + std::string(300, 'a') + "/";
    PutText("BaseWAV", longText);

    Folders got = ValueOf(ReadStartupFolders(reg));
    EXPECT_EQ(got.BaseHTML, DefaultFolders().BaseHTML) << "a number is never a folder";
    EXPECT_EQ(got.BaseDB, DefaultFolders().BaseDB);
    EXPECT_EQ(got.BaseWAV, longText.substr(0, 255));
}

TEST_F(StartupSettingsTest, FoldersWrittenAtShutdownAreReadAtTheNextStart) {
    ValueOf(ReadStartupFolders(reg));
    const Folders chosen{"/cat/", "/wav/", "/www/"};
    ExpectOk(WriteFolders(reg, chosen));

    auto next = OpenStore(UserSettingsStorePath());
    TRegFile nextReg(*next);
    nextReg.Key = SettingsKey();
    EXPECT_EQ(ValueOf(ReadStartupFolders(nextReg)), chosen);
}

TEST_F(StartupSettingsTest, FirstRunInterruptedBeforeInitIsDoneAgain) {
    // Saving fails from the third value on: "Init" is never written.
    int saves = 0;
    store->SetWriter([&saves](const std::string& path, const std::string& text) {
        return ++saves > 3 ? Status::Fail("disque plein") : WriteStoreFile(path, text);
    });
    EXPECT_EQ(ErrorOf(ReadStartupFolders(reg)), "Reg Error: 00000005");
    EXPECT_EQ(saves, 4) << "nothing is written after the first failure";
    EXPECT_FALSE(Value("Init"));

    auto next = OpenStore(UserSettingsStorePath());
    TRegFile nextReg(*next);
    nextReg.Key = SettingsKey();
    EXPECT_EQ(ValueOf(ReadStartupFolders(nextReg)), DefaultFolders());
    EXPECT_EQ(Stored(*next, hkCurrentUser, SettingsKey(), "Init")->type, REG_DWORD);
}

TEST_F(StartupSettingsTest, UserStoreOpensAndReportsACorruptFile) {
    {
        auto user = OpenUserSettingsStore();
        EXPECT_EQ(user->Problem(), "");
        TRegFile r(*user);
        r.Key = SettingsKey();
        ValueOf(ReadStartupFolders(r));
    }
    struct stat st {};
    ASSERT_EQ(::stat(UserSettingsStorePath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const std::string broken = ReadFile(UserSettingsStorePath()) + "oops\n";
    WriteFile(UserSettingsStorePath(), broken);
    auto user = OpenUserSettingsStore();
    const std::string& problem = user->Problem();
    EXPECT_NE(problem.find(UserSettingsStorePath()), std::string::npos) << problem;
    EXPECT_NE(problem.find("ligne"), std::string::npos) << problem;
    // Start-up still gets its folders, the defaults, and the file is left for the user.
    TRegFile r(*user);
    r.Key = SettingsKey();
    EXPECT_EQ(ValueOf(ReadStartupFolders(r)), DefaultFolders());
    ExpectOk(WriteFolders(r, Folders{"/a/", "/b/", "/c/"}));
    EXPECT_EQ(ReadFile(UserSettingsStorePath()), broken);
}

// Each inner ScopedEnv lasts for its own block, so the cases do not depend on one another. HOME
// ends with a slash here, to show that joining does not double it.
TEST(StartupSettingsPaths, ConfigFolderAndHomeFallbacks) {
    TempDir home;
    ScopedEnv homeEnv("HOME", (home.path().string() + "/").c_str());
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
        EXPECT_EQ(UserSettingsStorePath(), home.path().string() + "/.config/zibulons/registre.reg");
        EXPECT_EQ(DefaultFolders().BaseWAV, home.path().string() + "/sons/") << "no doubled slash";
    }
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "relative/config");  // not absolute: ignored
        EXPECT_EQ(UserSettingsStorePath(), home.path().string() + "/.config/zibulons/registre.reg");
    }
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "/etc/xdg-test/");
        EXPECT_EQ(UserSettingsStorePath(), "/etc/xdg-test/zibulons/registre.reg");
    }
    {
        // Accented home folders are held as Windows-1252.
        ScopedEnv accented("HOME", "/home/h\xC3\xA9l\xC3\xA8ne");
        EXPECT_EQ(DefaultFolders().BaseDB, "/home/h\xE9l\xE8ne/kiro/generateur/");
    }
    {
        // A home Windows-1252 cannot hold: another usable folder, never a mangled name.
        ScopedEnv greek("HOME", "/home/\xCE\xA9mega");
        Folders d = DefaultFolders();
        // A '?' would betray a character replaced during conversion, and so a folder that is not
        // the user's.
        EXPECT_EQ(d.BaseHTML.find('?'), std::string::npos) << d.BaseHTML;
        EXPECT_EQ(d.BaseHTML.front(), '/');
        // Both folders must come from the same replacement home.
        EXPECT_EQ(d.BaseDB, d.BaseHTML + "generateur/");
        EXPECT_TRUE(Utf8ToCp1252(Cp1252ToUtf8(d.BaseHTML)).ok());
    }
}

}  // namespace
