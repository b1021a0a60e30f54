/*
 * Checks the text of the lftp commands that open a connection, the refusal of values that could
 * alter those commands, the time limits and the joining of server folders. A connection goes
 * through CheckConnection before ConnectionScript turns it into commands. Most expected texts are
 * exact, including the order of the settings, because lftp runs a script from top to bottom and
 * the settings must be in force before "open".
 */
#include <gtest/gtest.h>

#include "core/upload/LftpScript.h"

namespace zib {

// Each scheme opens its connection with its own safeguards; a host without a scheme is FTP
// with TLS. What the upload sets for its run (the password from the environment, trusted
// certificates, the program's known_hosts) is written when set.
TEST(LftpScript, SchemesChooseTheirSafeguards) {
    struct Case {
        const char* host;
        const char* settings;  // what comes between "set cmd:fail-exit yes" and "open"
        const char* open;
    } cases[] = {
        {"h.fr",
         "set ftp:ssl-force true\nset ftp:ssl-protect-data true\nset ssl:verify-certificate "
         "true\n",
         "open \"h.fr\"\n"},
        {"ftps://h.fr:990",
         "set ftp:ssl-force true\nset ftp:ssl-protect-data true\nset ssl:verify-certificate "
         "true\n",
         "open -p 990 \"h.fr\"\n"},
        {"sftp://h.fr:2222",
         "set sftp:connect-program \"ssh -a -x -o StrictHostKeyChecking=yes\"\n"
         "set cmd:default-protocol sftp\n",
         "open -p 2222 \"h.fr\"\n"},
        {"ftp://h.fr", "set ftp:ssl-allow false\n", "open \"h.fr\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        LftpConnection conn{c.host, "", false, {}, {}};
        ASSERT_TRUE(CheckConnection(conn));
        std::string script = ConnectionScript(conn, UploadLimits{});
        // The limits first, then the trace, then the scheme; a first command connects.
        EXPECT_EQ(script, UploadLimits{}.Script() + "set cmd:trace yes\nset cmd:fail-exit yes\n" +
                              c.settings + c.open + "cd \"/\"\n");

        // The quote in the name must reach the script escaped, or it would close the quoted
        // argument early.
        conn.user = "moi\"toi";
        conn.envPassword = true;
        conn.trustedFingerprints = {"B3:D9:23:A5:CB:9A:4F:14:7D:02:2C:CB:25:CA:4D:C9:E6:AF:B5:DD"};
        conn.knownHosts = "/home/w/.config/zibulons/known_hosts";
        ASSERT_TRUE(CheckConnection(conn));
        script = ConnectionScript(conn, UploadLimits{});
        EXPECT_NE(script.find("open --env-password -u \"moi\\\"toi\" "), std::string::npos)
            << script;
        const std::string scheme = UploadScheme(c.host);
        // Both sides are booleans, so the line must be present for TLS and absent for the other
        // schemes. It lifts the check for this one certificate; the general setting stays "true".
        EXPECT_EQ(script.find("set ssl:verify-certificate/B3:D9:23:A5:CB:9A:4F:14:7D:02:2C:CB:25:"
                              "CA:4D:C9:E6:AF:B5:DD no\n") != std::string::npos,
                  scheme == "ftps://");
        EXPECT_EQ(script.find("-o UserKnownHostsFile=/home/w/.config/zibulons/known_hosts\"\n") !=
                      std::string::npos,
                  scheme == "sftp://");
        // Without a password, an SSH login goes by the user's keys: lftp must ask for none.
        conn.envPassword = false;
        script = ConnectionScript(conn, UploadLimits{});
        // In "-u name,password" the comma with nothing after it supplies an empty password.
        EXPECT_NE(script.find(scheme == "sftp://" ? "open -u \"moi\\\"toi,\" "
                                                  : "open -u \"moi\\\"toi\" "),
                  std::string::npos)
            << script;
    }
}

TEST(LftpScript, RefusesWhatCouldChangeWhatLftpDoes) {
    // The quote would end the argument, ";" the command, and "!" starts a shell command. Ports
    // must lie between 1 and 65535, a leading "-" would read as an option, and an IPv6 bracket
    // must be closed.
    for (const char* host :
         {"", "evil\"; !rm", "host name", "h:0", "h:70000", "h:", "-oops", "[::1"}) {
        EXPECT_FALSE(ValidUploadHost(host)) << host;
        EXPECT_FALSE(CheckConnection({host, "", false, {}, {}})) << host;
    }
    for (const char* host : {"ftp.example.org", "127.0.0.1:21", "[::1]:2121", "localhost"})
        EXPECT_TRUE(ValidUploadHost(host)) << host;
    // Commands end at a line break, so one inside a user name or a fingerprint would start another
    // command. In the known_hosts path, a space or a quote would add an option to the ssh command
    // line.
    EXPECT_FALSE(CheckConnection({"h.fr", "moi\nopen evil", false, {}, {}}));
    EXPECT_FALSE(CheckConnection({"h.fr", "", false, {"B3:D9 no\nset x"}, {}}));
    EXPECT_FALSE(CheckConnection(
        {"sftp://h.fr", "", false, {}, "/home/w x/known_hosts\" -o ProxyCommand=evil"}));
}

TEST(LftpScript, TimeLimitsAndFoldersOfTheServer) {
    EXPECT_EQ(UploadLimits{}.Script(),
              "set net:max-retries 2\nset net:timeout 15\nset net:reconnect-interval-base 5\n"
              "set net:reconnect-interval-multiplier 1\nset dns:fatal-timeout 15\n");
    // The five values come out in the order given: 1, 2, 1, 1, 2.
    EXPECT_EQ((UploadLimits{1, 2, 1, 1, 2}.Script()),
              "set net:max-retries 1\nset net:timeout 2\nset net:reconnect-interval-base 1\n"
              "set net:reconnect-interval-multiplier 1\nset dns:fatal-timeout 2\n");
    struct {
        const char* folder;
        const char* sub;
        const char* path;
    } cases[] = {{"/", "", "/"},
                 {"/", "sons/", "/sons/"},
                 {"", "index.html", "/index.html"},
                 {"/www/", "sons/", "/www/sons/"},
                 {"www", "", "/www/"},
                 {"/a/b//", "images/", "/a/b/images/"}};
    // The result starts at the root and has a single slash at each joint: "www" gives "/www/", and
    // "/a/b//" with "images/" gives "/a/b/images/". An empty folder means the root.
    for (const auto& c : cases) EXPECT_EQ(RemoteFolderPath(c.folder, c.sub), c.path) << c.folder;
}

}  // namespace zib
