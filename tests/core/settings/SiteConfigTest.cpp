// The site's settings in the store: defaults, round trip, checks, and two programs.

#include <gtest/gtest.h>

#include "SettingsTestUtil.h"
#include "TempDir.h"
#include "core/settings/RegistryStore.h"
#include "core/settings/SiteConfig.h"
#include "core/settings/StartupSettings.h"

using namespace zib;
using namespace zibtest;

namespace {

// Fields here should differ from the defaults: WriteSiteSettings saves only differences, so a
// field equal to its default would not be written and its loss would go unnoticed in the round
// trip.
SiteSettings MySite() {
    SiteSettings s;
    s.webmasterEmail = "moi@zibulons.fr";
    s.otherSites = {"https://un.fr/", "http://deux.fr:8080/a/b.html", "http://trois.fr"};
    s.publicAddress = "zibulons.fr/kiro/";
    s.hostingDomain = "hebergeur.fr";
    s.server = "sftp://ftp.hebergeur.fr:2222";
    s.login = "moi@hebergeur";
    // The final slash is deliberate input for RemoteSoundsFolder, which must give /www/sons and
    // not /www//sons.
    s.remoteFolder = "/www/";
    s.diskBudget = 104857600;
    return s;
}

TEST(SiteConfig, AbsentValuesReadAsTodaysValues) {
    RegistryStore empty;
    // An empty store must read exactly as a default-constructed SiteSettings, so the defaults live
    // in one place.
    EXPECT_EQ(ReadSiteSettings(empty), SiteSettings{});
    const SiteSettings d;
    EXPECT_EQ(d.server, "ftp://ftp.example.org");
    EXPECT_EQ(d.remoteFolder, "/");
    EXPECT_EQ(d.diskBudget, 9909043);
    EXPECT_EQ(UploadHost(d), "ftp://ftp.example.org");
    // The root folder is the edge case of the join: "/" and "sons" give a single slash.
    EXPECT_EQ(RemoteSoundsFolder(d), "/sons");
    // The defaults have to pass the same checks as typed values, or an untouched configuration
    // would be refused.
    EXPECT_TRUE(CheckSiteSettings(d));

    // Only some values stored: the others keep their defaults.
    Put(empty, hkCurrentUser, SettingsKey(), "Identifiant", REG_SZ,
        Bytes(std::string("moi") + '\0'));
    SiteSettings expected;
    expected.login = "moi";
    EXPECT_EQ(ReadSiteSettings(empty), expected);
}

TEST(SiteConfig, RoundTripThroughTheStoreFileBesideTheFolders) {
    TempDir dir;
    const std::string path = dir.file("registre.reg");
    {
        auto store = OpenStore(path);
        // This value shares the key with the site settings but is not one of them. It must survive
        // the write and keep its place ahead of the values added later.
        Put(*store, hkCurrentUser, SettingsKey(), "BaseDB", REG_SZ,
            Bytes(std::string("/db/") + '\0'));
        // The last argument is the state to compare with. Passing the defaults makes each field of
        // MySite that differs from them count as changed.
        ASSERT_TRUE(WriteSiteSettings(*store, MySite(), SiteSettings{}));
    }
    const std::string text = ReadFile(path);
    EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Brunzel\\GénérateurKiro]\n"
                        "\"BaseDB\"=\"/db/\"\n"
                        "\"AdresseWebmestre\"=\"moi@zibulons.fr\"\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\"Serveur\"=\"sftp://ftp.hebergeur.fr:2222\"\n"), std::string::npos);
    // The budget is stored as decimal text in quotes, not as a dword; a REG_DWORD under this name
    // is not read.
    EXPECT_NE(text.find("\"BudgetDisque\"=\"104857600\"\n"), std::string::npos);
    auto again = OpenStore(path);
    std::vector<std::string> problems;
    EXPECT_EQ(ReadSiteSettings(*again, &problems), MySite());
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(UploadHost(MySite()), "sftp://ftp.hebergeur.fr:2222");
    EXPECT_EQ(RemoteSoundsFolder(MySite()), "/www/sons");
}

TEST(SiteConfig, ChecksNameTheFieldAndRefuseBadValues) {
    struct Case {
        const char* name;
        const char* value;
        bool ok;
    } cases[] = {
        {"AdresseWebmestre", "a.b-c+d@sous.domaine.fr", true},
        {"AdresseWebmestre", "webmaster", false},
        {"AdresseWebmestre", "a@b@c.fr", false},
        {"AdresseWebmestre", "moi@", false},
        {"AdresseWebmestre", "x\"@y.fr", false},
        {"AdresseWebmestre", "moi@site.fr\" onclick=\"x", false},
        {"SiteAmi1", "https://a.fr/~fan/z.html?x=1#ancre", true},
        {"SiteAmi2", "ftp://a.fr/", false},
        {"SiteAmi3", "http://a.fr/\" onmouseover=\"alert(1)", false},
        {"SiteAmi3", "http://a.fr/<b>", false},
        {"SiteAmi1", "http:///chemin", false},
        {"AdressePublique", "zibulons.fr/kiro/", true},
        {"AdressePublique", "http://zibulons.fr/", false},
        {"AdressePublique", "zibu lons.fr", false},
        {"DomaineHebergeur", "free.fr", true},
        {"DomaineHebergeur", "-free.fr", false},
        {"DomaineHebergeur", "free..fr", false},
        {"Serveur", "ftps://ftp.free.fr", true},
        {"Serveur", "sftp://[::1]:2222", true},
        {"Serveur", "ftp://127.0.0.1:2121", true},
        {"Serveur", "ftp.free.fr:0", false},
        {"Serveur", "free fr", false},
        {"Serveur", "gopher://ftp.free.fr", false},
        {"Serveur", "http://ftp.free.fr", false},
        {"Serveur", "ftp://h:0", false},
        {"Serveur", "ftp://h:65536", false},
        {"Serveur", "ftp://h/dossier", false},
        {"Serveur", "sftp://", false},
        {"Identifiant", "", true},
        {"Identifiant", "moi@free.fr", true},
        {"Identifiant", "moi toi", false},
        {"Identifiant", "moi\n", false},
        {"Identifiant", "bob,guessed", false},  // lftp would send "guessed" as the password
        {"Identifiant", "bob;quit", false},
        {"Identifiant", "bob\"x", false},
        {"Identifiant", "bob\\x", false},
        {"Identifiant", "moi-2_x.y+z@h:1", true},
        {"DossierServeur", "/", true},
        {"DossierServeur", "/www/site", true},
        {"DossierServeur", "www", false},
        {"DossierServeur", "/www/../etc", false},
        {"DossierServeur", "/a\tb", false},
        {"BudgetDisque", "1", true},
        {"BudgetDisque", "0", false},
        {"BudgetDisque", "-5", false},
        {"BudgetDisque", "9.5", false},
        {"BudgetDisque", "9,45 Mi", false},
        {"BudgetDisque", "9 9090 43", false},
        {"BudgetDisque", "0 Mo", false},
        {"BudgetDisque", "1000000000000000", false},
        {"budgetdisque", "42", true},  // names ignore ASCII case
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        SiteSettings site;
        const Status st = SetSiteField(site, c.name, c.value);
        EXPECT_EQ(st.ok(), c.ok) << st.message();
        const std::optional<std::string> stored = GetSiteField(site, c.name);
        ASSERT_TRUE(stored);
        const std::string& back = *stored;
        if (c.ok) {
            EXPECT_EQ(back, c.value);
            EXPECT_TRUE(CheckSiteSettings(site)) << CheckSiteSettings(site).message();
        } else {
            EXPECT_EQ(site, SiteSettings{}) << "a refused value changes nothing";
            const SiteField* field = nullptr;
            for (const SiteField& f : SiteFields())
                if (NamesEqual(f.name, c.name)) field = &f;
            ASSERT_TRUE(field);
            EXPECT_EQ(st.message().rfind(field->label, 0), 0u) << st.message();
        }
    }
    SiteSettings site;
    EXPECT_NE(SetSiteField(site, "Inconnu", "x").message().find("Serveur"), std::string::npos);
    site.diskBudget = 0;
    EXPECT_NE(CheckSiteSettings(site).message().find("Budget disque"), std::string::npos);
}

// Values taken in another form than typed: the budget as a size with a unit or grouped
// digits (stored as bytes), a server without a scheme (stored with ftps://). What each was
// understood as is told back in words.
TEST(SiteConfig, ValuesTypedInOtherFormsAreStoredPlainAndToldBack) {
    const std::string nbsp = "\xC2\xA0";
    struct Case {
        const char* name;
        const char* typed;
        const char* stored;
        std::string understood;
    } cases[] = {
        {"BudgetDisque", "9,45 Mo", "9909043",
         "Budget disque : 9" + nbsp + "909" + nbsp + "043 octets (9,45 Mo)."},
        {"BudgetDisque", "10 Mo", "10485760",
         "Budget disque : 10" + nbsp + "485" + nbsp + "760 octets (10,00 Mo)."},
        {"BudgetDisque", "9 909 043", "9909043",
         "Budget disque : 9" + nbsp + "909" + nbsp + "043 octets (9,45 Mo)."},
        {"BudgetDisque", "9909043", "9909043",
         "Budget disque : 9" + nbsp + "909" + nbsp + "043 octets (9,45 Mo)."},
        {"BudgetDisque", "500", "500", "Budget disque : 500 octets."},
        {"Serveur", "ftp.mon-hebergeur.fr", "ftps://ftp.mon-hebergeur.fr",
         "Serveur : « ftp.mon-hebergeur.fr » se lit « ftps://ftp.mon-hebergeur.fr »."},
        {"Serveur", "[::1]:2121", "ftps://[::1]:2121",
         "Serveur : « [::1]:2121 » se lit « ftps://[::1]:2121 »."},
        {"Serveur", "sftp://h.fr", "sftp://h.fr", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        SiteSettings site;
        ASSERT_TRUE(SetSiteField(site, c.name, c.typed));
        const std::optional<std::string> back = GetSiteField(site, c.name);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, c.stored);
        EXPECT_TRUE(CheckSiteSettings(site)) << CheckSiteSettings(site).message();
        EXPECT_EQ(SiteFieldUnderstood(site, c.name, c.typed), c.understood);
    }
    // A store edited by hand with a bare host reads as ftps://, as the window would take it.
    RegistryStore store;
    Put(store, hkCurrentUser, SettingsKey(), "Serveur", REG_SZ,
        Bytes(std::string("ftp.free.fr") + '\0'));
    EXPECT_EQ(ReadSiteSettings(store).server, "ftps://ftp.free.fr");
}

TEST(SiteConfig, BadStoredValueReadsAsItsDefaultAndIsReported) {
    RegistryStore store;
    Put(store, hkCurrentUser, SettingsKey(), "Serveur", REG_SZ,
        Bytes(std::string("gopher://x") + '\0'));
    Put(store, hkCurrentUser, SettingsKey(), "BudgetDisque", REG_DWORD, {1, 0, 0, 0});
    Put(store, hkCurrentUser, SettingsKey(), "DomaineHebergeur", REG_SZ,
        Bytes(std::string("free.fr") + '\0'));
    // A login lftp would split: "guessed" would go as the password.
    Put(store, hkCurrentUser, SettingsKey(), "Identifiant", REG_SZ,
        Bytes(std::string("bob,guessed") + '\0'));
    std::vector<std::string> problems;
    const SiteSettings site = ReadSiteSettings(store, &problems);
    EXPECT_EQ(site.server, SiteSettings{}.server);
    EXPECT_EQ(site.diskBudget, SiteSettings{}.diskBudget) << "a number is not a budget text";
    EXPECT_EQ(site.hostingDomain, "free.fr");
    EXPECT_EQ(site.login, "");
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_NE(problems[0].find("Serveur"), std::string::npos) << problems[0];
    EXPECT_NE(problems[0].find("gopher://x"), std::string::npos) << problems[0];
    EXPECT_NE(problems[1].find("bob,guessed"), std::string::npos) << problems[1];
    EXPECT_NE(problems[1].find("sans virgule : lftp lirait la suite comme le mot de passe"),
              std::string::npos)
        << problems[1];
}

// The window read the settings at start; the command line then changed the server. The
// window saving its own change writes that value only.
TEST(SiteConfig, SavingWritesOnlyTheValuesThisProgramChanged) {
    TempDir dir;
    const std::string path = dir.file("registre.reg");
    // Two stores on one path stand for the two programs; each loads the file when opened, before
    // either has written.
    auto window = OpenStore(path);
    auto command = OpenStore(path);
    // This snapshot is taken before the command writes. It serves later both as the base of the
    // edit and as the state to compare with.
    const SiteSettings read = ReadSiteSettings(*window);

    SiteSettings fromCommand = ReadSiteSettings(*command);
    ASSERT_TRUE(SetSiteField(fromCommand, "Serveur", "ftps://ftp.free.fr"));
    // The stored settings are read again as the comparison state, so the server is the only
    // difference and the only value written.
    ASSERT_TRUE(WriteSiteSettings(*command, fromCommand, ReadSiteSettings(*command)));

    SiteSettings edited = read;
    edited.webmasterEmail = "moi@free.fr";
    // The edited copy still carries the old server, but so does the snapshot, so only the address
    // counts as changed. The window's store was also loaded before the command saved, so its own
    // save must start from the file's current content or the new server would be lost.
    ASSERT_TRUE(WriteSiteSettings(*window, edited, read));

    auto disk = OpenStore(path);
    const SiteSettings now = ReadSiteSettings(*disk);
    EXPECT_EQ(now.server, "ftps://ftp.free.fr");
    EXPECT_EQ(now.webmasterEmail, "moi@free.fr");
    // Nothing changed, nothing written (the file is not even created).
    TempDir other;
    auto untouched = OpenStore(other.file("registre.reg"));
    // Equal arguments leave no difference to save, and success is still returned.
    ASSERT_TRUE(WriteSiteSettings(*untouched, SiteSettings{}, SiteSettings{}));
    EXPECT_FALSE(std::filesystem::exists(other.file("registre.reg")));
}

TEST(SiteConfig, ExampleAddressesAndHosts) {
    // The default settings hold seven example addresses, and MySite replaces them all.
    EXPECT_EQ(ExampleAddresses(SiteSettings{}).size(), 7u);
    EXPECT_TRUE(ExampleAddresses(MySite()).empty());
    SiteSettings half = MySite();
    // Putting back a single default must report that field alone. Index 1 is the second site,
    // hence the label.
    half.otherSites[1] = SiteSettings{}.otherSites[1];
    EXPECT_EQ(ExampleAddresses(half), std::vector<std::string>{"Deuxième autre site"});

    // Covers subdomains, capitals, a final dot and reserved last labels such as .test and
    // .invalid.
    for (const char* host : {"example.org", "ftp.example.org", "FTP.Example.COM", "a.example.net.",
                             "site.test", "x.invalid", "h.example"})
        EXPECT_TRUE(IsExampleHost(host)) << host;
    // Matching goes by whole labels from the right: notexample.org merely ends with the same
    // letters, and example.org.fr belongs to another domain. An empty host is not an example
    // either.
    for (const char* host : {"ftp.free.fr", "notexample.org", "example.org.fr", "127.0.0.1", ""})
        EXPECT_FALSE(IsExampleHost(host)) << host;
}

}  // namespace
