#pragma once
// Runs a program as a child process with its own environment and captures its output.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace zibtest {

struct ProcessResult {
    int exitCode = -1;  // -1 when it did not exit normally
    std::string out;
    std::string err;
};

// In a child just forked: applies `env` (an empty value removes a variable) and runs `exe`
// with `args`; exits with 127 when it cannot be run.
[[noreturn]] inline void ExecWith(const std::string& exe, const std::vector<std::string>& args,
                                  const std::map<std::string, std::string>& env) {
    for (const auto& [k, v] : env) {
        if (v.empty())
            ::unsetenv(k.c_str());
        else
            ::setenv(k.c_str(), v.c_str(), 1);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(exe.c_str(), argv.data());
    ::_exit(127);
}

// Reads the two pipes of a child to their ends at once (so that neither fills while the
// other is read), appending to r.out and r.err, and closes them.
inline void ReadBoth(int out, int err, ProcessResult& r) {
    pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    int open = 2;
    char buf[4096];
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
            }
        }
    }
    for (const pollfd& fd : fds)
        if (fd.fd >= 0) ::close(fd.fd);
}

// `env` entries replace or add to the current environment; an empty value removes one.
inline ProcessResult RunProcess(const std::string& exe, const std::vector<std::string>& args,
                                const std::map<std::string, std::string>& env = {},
                                const std::string& input = {}) {
    int outPipe[2], errPipe[2], inPipe[2];
    if (::pipe(outPipe) || ::pipe(errPipe) || ::pipe(inPipe)) return {};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(inPipe[0], 0);
        ::dup2(outPipe[1], 1);
        ::dup2(errPipe[1], 2);
        for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1], inPipe[0], inPipe[1]})
            ::close(fd);
        ExecWith(exe, args, env);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    ::close(inPipe[0]);
    if (!input.empty()) (void)!::write(inPipe[1], input.data(), input.size());
    ::close(inPipe[1]);
    ProcessResult r;
    ReadBoth(outPipe[0], errPipe[0], r);
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// A program running as a child process beside the test (a server, say): its standard
// output is read line by line while it runs, the rest once it ended.
class ChildProcess {
public:
    ChildProcess(const std::string& exe, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env = {}) {
        int outPipe[2], errPipe[2];
        if (::pipe(outPipe) || ::pipe(errPipe)) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            const int null = ::open("/dev/null", O_RDONLY);
            ::dup2(null, 0);
            ::dup2(outPipe[1], 1);
            ::dup2(errPipe[1], 2);
            for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1], null}) ::close(fd);
            ExecWith(exe, args, env);
        }
        ::close(outPipe[1]);
        ::close(errPipe[1]);
        out_ = outPipe[0];
        err_ = errPipe[0];
    }
    ~ChildProcess() {
        if (pid_ > 0 && !waited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (int fd : {out_, err_})
            if (fd >= 0) ::close(fd);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of its standard output (without its line break), waiting at most
    // `timeoutMs`; empty when none came (or it ended).
    std::string ReadLine(int timeoutMs = 10000) {
        for (;;) {
            if (const auto nl = outText_.find('\n'); nl != std::string::npos) {
                std::string line = outText_.substr(0, nl);
                outText_.erase(0, nl + 1);
                return line;
            }
            pollfd fd = {out_, POLLIN, 0};
            if (::poll(&fd, 1, timeoutMs) <= 0) return {};
            char buf[4096];
            const ssize_t n = ::read(out_, buf, sizeof buf);
            if (n <= 0) return {};
            outText_.append(buf, static_cast<std::size_t>(n));
        }
    }
    void Signal(int signal) { ::kill(pid_, signal); }
    // Waits for its end: its exit code (-1 when a signal ended it) and the rest of its output.
    ProcessResult Wait() {
        ProcessResult r;
        r.out = outText_;
        ReadBoth(out_, err_, r);
        out_ = err_ = -1;
        int status = 0;
        ::waitpid(pid_, &status, 0);
        waited_ = true;
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return r;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
    std::string outText_;
    bool waited_ = false;
};

}  // namespace zibtest
