#include <gtest/gtest.h>

#include "core/upload/LftpScript.h"

using namespace zib;

namespace {

UploadPlan SamplePlan() {
    UploadPlan p;
    p.host = "ftp.example.org";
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
        "open \"ftp.example.org\"\n"
        "cd \"/sons\"\n"
        "set cmd:fail-exit no\n"
        "rm -f -- \"vieux.wav\"\n"
        "rm -f -- \"très vieux.wav\"\n"
        "set cmd:fail-exit yes\n"
        "lcd \"/home/w/sons/\"\n"
        "put -- \"neuf.wav\" -o \"neuf.wav\"\n"
        "cd ..\n"
        "lcd \"/home/w/kiro/\"\n"
        "mput -- *.html\n";
    EXPECT_EQ(script, expected);
    EXPECT_EQ(script.find("password"), std::string::npos);
}

// Names that a shell or lftp's parser would otherwise read as syntax stay one argument,
// and read back unchanged.
TEST(LftpScript, OddNamesAreQuotedAndReadBack) {
    UploadPlan p = SamplePlan();
    p.host = "127.0.0.1:2121";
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
                 "Son n° 3 (« a\\nb ») : raison"};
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

TEST(LftpScript, ForeignScriptIsRefused) {
    UploadPlan p;
    EXPECT_FALSE(ParseLftpScript("open \"h\"\n!rm -rf /\n", p).ok());
    EXPECT_FALSE(ParseLftpScript("cd \"/sons\"\n", p).ok());  // no server
    EXPECT_FALSE(ParseLftpScript("open \"unterminated\n", p).ok());
}
