#include <gtest/gtest.h>

#include "core/upload/LftpScript.h"

using namespace zib;

namespace {

UploadPlan SamplePlan() {
    UploadPlan p;
    p.host = "ftps://ftp.example.org";
    p.localWav = "/home/w/sons/";
    p.localHtml = "/home/w/kiro/";
    p.remove = {"vieux.wav", "très vieux.wav"};
    p.upload = {"neuf.wav"};
    return p;
}

}  // namespace

TEST(LftpScript, WholeScriptForAPlan) {
    std::string script;
    ASSERT_TRUE(BuildLftpScript(SamplePlan(), script));
    const std::string expected =
        "# Envoi du site des zibulons, écrit par le générateur : lftp -f upload.lftp\n"
        "set cmd:fail-exit yes\n"
        "set ftp:ssl-force true\n"
        "set ftp:ssl-protect-data true\n"
        "set ssl:verify-certificate true\n"
        "open \"ftp.example.org\"\n"
        "set cmd:fail-exit no\n"
        "mkdir -p -f \"/sons\"\n"
        "set cmd:fail-exit yes\n"
        "cd \"/sons\"\n"
        "set cmd:fail-exit no\n"
        "rm -f -- \"vieux.wav\"\n"
        "rm -f -- \"très vieux.wav\"\n"
        "set cmd:fail-exit yes\n"
        "lcd \"/home/w/sons/\"\n"
        "put -- \"neuf.wav\" -o \"neuf.wav\"\n"
        "cd ..\n"
        "lcd \"/home/w/kiro/\"\n"
        "mirror -R --only-newer --no-perms --no-symlinks -- \"images\" \"images\"\n"
        "mput -- *.html\n";
    EXPECT_EQ(script, expected);
    EXPECT_EQ(script.find("password"), std::string::npos);
}

// Names that a shell or lftp's parser would otherwise read as syntax stay one argument,
// and read back unchanged.
TEST(LftpScript, OddNamesAreQuotedAndReadBack) {
    UploadPlan p = SamplePlan();
    p.host = "ftps://127.0.0.1:2121";
    p.remove = {"a b.wav",   "q\"uote.wav", "back\\slash.wav",     "semi;colon && rm -r *.wav",
                "-dash.wav", "$HOME.wav",   "pipe | !cmd > x.wav", "l'apostrophe.wav"};
    p.upload = {"é è.wav", "#hash.wav"};
    std::string script;
    ASSERT_TRUE(BuildLftpScript(p, script));
    EXPECT_NE(script.find("open -p 2121 \"127.0.0.1\"\n"), std::string::npos);
    EXPECT_NE(script.find("rm -f -- \"q\\\"uote.wav\"\n"), std::string::npos);
    EXPECT_NE(script.find("rm -f -- \"back\\\\slash.wav\"\n"), std::string::npos);
    UploadPlan back;
    ASSERT_TRUE(ParseLftpScript(script, back));
    EXPECT_EQ(back, p);
}

TEST(LftpScript, ClipsLeftOutAreCommentsReadBack) {
    UploadPlan p = SamplePlan();
    p.skipped = {"Son n° 2 (« ../x.wav ») : Le nom de fichier ne doit pas contenir de « / ».",
                 "Son n° 3 (« a^Jb ») : raison"};
    std::string script;
    ASSERT_TRUE(BuildLftpScript(p, script));
    EXPECT_NE(script.find("\n# écarté : Son n° 2 (« ../x.wav ») : "), std::string::npos);
    UploadPlan back;
    ASSERT_TRUE(ParseLftpScript(script, back));
    EXPECT_EQ(back, p);
    p.skipped = {"a\nopen evil"};
    EXPECT_FALSE(BuildLftpScript(p, script).ok());
}

TEST(LftpScript, RefusesWhatCannotBeSaidSafely) {
    std::string script;
    UploadPlan p = SamplePlan();
    p.upload = {"ligne\nopen evil"};
    EXPECT_FALSE(BuildLftpScript(p, script).ok());
    p = SamplePlan();
    p.remove = {"tab\there.wav"};
    EXPECT_FALSE(BuildLftpScript(p, script).ok());
    // A name read back from a script changed by hand must still be a file of its folder.
    for (const char* name : {"../../.netrc", "/etc/passwd", "..", ".", ""}) {
        p = SamplePlan();
        p.upload = {name};
        EXPECT_FALSE(BuildLftpScript(p, script).ok()) << name;
        p = SamplePlan();
        p.remove = {name};
        EXPECT_FALSE(BuildLftpScript(p, script).ok()) << name;
    }
    for (const char* host :
         {"", "evil\"; !rm", "host name", "h:0", "h:70000", "h:", "-oops", "[::1"}) {
        p = SamplePlan();
        p.host = host;
        Status st = BuildLftpScript(p, script);
        EXPECT_FALSE(st.ok()) << host;
    }
    for (const char* host : {"ftp.example.org", "127.0.0.1:21", "[::1]:2121", "localhost"}) {
        EXPECT_TRUE(ValidUploadHost(host).ok()) << host;
    }
}

// Each scheme opens its connection with its own safeguards, and reads back as itself; a
// host without a scheme is FTP with TLS. What the upload sets for its run only (the
// password from the environment, trusted certificates, the program's known_hosts) is
// written when set and never read back.
TEST(LftpScript, SchemesChooseTheirSafeguards) {
    struct Case {
        const char* host;
        const char* readBack;
        const char* settings;  // what comes between "set cmd:fail-exit yes" and "open"
        const char* open;
    } cases[] = {
        {"h.fr", "ftps://h.fr",
         "set ftp:ssl-force true\nset ftp:ssl-protect-data true\nset ssl:verify-certificate "
         "true\n",
         "open \"h.fr\"\n"},
        {"ftps://h.fr:990", "ftps://h.fr:990",
         "set ftp:ssl-force true\nset ftp:ssl-protect-data true\nset ssl:verify-certificate "
         "true\n",
         "open -p 990 \"h.fr\"\n"},
        {"sftp://h.fr:2222", "sftp://h.fr:2222",
         "set sftp:connect-program \"ssh -a -x -o StrictHostKeyChecking=yes\"\n"
         "set cmd:default-protocol sftp\n",
         "open -p 2222 \"h.fr\"\n"},
        {"ftp://h.fr", "ftp://h.fr", "set ftp:ssl-allow false\n", "open \"h.fr\"\n"},
    };
    for (const Case& c : cases) {
        UploadPlan p = SamplePlan();
        p.host = c.host;
        std::string script;
        ASSERT_TRUE(BuildLftpScript(p, script)) << c.host;
        EXPECT_NE(script.find(std::string("set cmd:fail-exit yes\n") + c.settings + c.open),
                  std::string::npos)
            << script;
        UploadPlan back;
        ASSERT_TRUE(ParseLftpScript(script, back)) << c.host;
        EXPECT_EQ(back.host, c.readBack);

        p.user = "moi";
        p.envPassword = true;
        p.trustedFingerprints = {"B3:D9:23:A5:CB:9A:4F:14:7D:02:2C:CB:25:CA:4D:C9:E6:AF:B5:DD"};
        p.knownHosts = "/home/w/.config/zibulons/known_hosts";
        ASSERT_TRUE(BuildLftpScript(p, script)) << c.host;
        EXPECT_NE(script.find("open --env-password -u \"moi\" "), std::string::npos) << script;
        const std::string scheme = UploadScheme(c.host);
        EXPECT_EQ(script.find("set ssl:verify-certificate/B3:D9:23:A5:CB:9A:4F:14:7D:02:2C:CB:25:"
                              "CA:4D:C9:E6:AF:B5:DD no\n") != std::string::npos,
                  scheme == "ftps://")
            << script;
        EXPECT_EQ(script.find("-o UserKnownHostsFile=/home/w/.config/zibulons/known_hosts\"\n") !=
                      std::string::npos,
                  scheme == "sftp://")
            << script;
        ASSERT_TRUE(ParseLftpScript(script, back));
        EXPECT_EQ(back.host, c.readBack);
        EXPECT_EQ(back.user, "moi");
        EXPECT_FALSE(back.envPassword);
        EXPECT_TRUE(back.trustedFingerprints.empty());
        EXPECT_TRUE(back.knownHosts.empty());
    }
    // What would break the command lftp runs or its settings is refused.
    UploadPlan p = SamplePlan();
    std::string script;
    p.trustedFingerprints = {"B3:D9 no\nset x"};
    EXPECT_FALSE(BuildLftpScript(p, script).ok());
    p = SamplePlan();
    p.host = "sftp://h.fr";
    p.knownHosts = "/home/w x/known_hosts\" -o ProxyCommand=evil";
    EXPECT_FALSE(BuildLftpScript(p, script).ok());
}

TEST(LftpScript, ForeignScriptIsRefused) {
    UploadPlan p;
    EXPECT_FALSE(ParseLftpScript("open \"h\"\n!rm -rf /\n", p).ok());
    EXPECT_FALSE(ParseLftpScript("cd \"/sons\"\n", p).ok());  // no server
    EXPECT_FALSE(ParseLftpScript("open \"unterminated\n", p).ok());
}
