#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "core/util/Posix.h"

namespace {

using namespace zib;

// Sets (or, with nullptr, removes) an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedEnv() { old_ ? ::setenv(name_.c_str(), old_->c_str(), 1) : ::unsetenv(name_.c_str()); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// Whole reads stop at the end of the data, a bounded read stops soon after its limit, and
// a write nobody reads reports its errno instead of claiming success.
TEST(Posix, WholeReadsAndWritesThroughAPipe) {
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    ASSERT_EQ(WriteFull(p[1], "abcdef", 6), 0);
    ::close(p[1]);
    char buf[16];
    int error = -1;
    EXPECT_EQ(ReadFull(p[0], buf, sizeof buf, &error), 6u) << "short at the end of the data";
    EXPECT_EQ(error, 0);
    EXPECT_EQ(std::string(buf, 6), "abcdef");
    ::close(p[0]);

    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    const int fd = ::fileno(file);
    const std::string big(200000, 'x');
    ASSERT_EQ(WriteFull(fd, big.data(), big.size()), 0);
    std::string text;
    EXPECT_EQ(ReadToEnd(fd, text), 0) << "nothing after the file position";
    EXPECT_TRUE(text.empty());
    ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
    EXPECT_EQ(ReadToEnd(fd, text, 1000), 0);
    EXPECT_GT(text.size(), 1000u);
    EXPECT_LT(text.size(), big.size()) << "stops soon after the limit";
    text.clear();
    ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
    EXPECT_EQ(ReadToEnd(fd, text), 0);
    EXPECT_EQ(text, big);
    std::fclose(file);

    ASSERT_EQ(::pipe(p), 0);
    ::close(p[0]);
    const auto old = ::signal(SIGPIPE, SIG_IGN);
    EXPECT_EQ(WriteFull(p[1], "x", 1), EPIPE);
    ::signal(SIGPIPE, old);
    ::close(p[1]);
}

// One rule for the home folder ($HOME when absolute, else the password database's) and the
// configuration folder ($XDG_CONFIG_HOME when absolute, else ~/.config), without a final '/'.
TEST(Posix, HomeAndConfigurationFolders) {
    const passwd* pw = ::getpwuid(::getuid());
    ASSERT_TRUE(pw && pw->pw_dir && pw->pw_dir[0] == '/');
    std::string fromDatabase = pw->pw_dir;
    while (!fromDatabase.empty() && fromDatabase.back() == '/') fromDatabase.pop_back();
    struct Case {
        const char* home;
        const char* xdg;
        std::string wantHome, wantConfig;
    };
    const Case cases[] = {
        {"/home/w/", nullptr, "/home/w", "/home/w/.config"},
        {"/home/w", "/etc/conf//", "/home/w", "/etc/conf"},
        {"/home/w", "relative/conf", "/home/w", "/home/w/.config"},
        {"/", "", "", "/.config"},
        {"relative/home", nullptr, fromDatabase, fromDatabase + "/.config"},
        {nullptr, nullptr, fromDatabase, fromDatabase + "/.config"},
    };
    for (const Case& c : cases) {
        ScopedEnv home("HOME", c.home);
        ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
        EXPECT_EQ(HomeFolder(), c.wantHome) << (c.home ? c.home : "(unset)");
        EXPECT_EQ(ConfigFolder(), c.wantConfig) << (c.xdg ? c.xdg : "(unset)");
    }
}

}  // namespace
