/*
 * Three pipes join the caller to a forked child. The input is written first and its pipe closed,
 * then both outputs are drained together until end of file, and only after that is the child
 * reaped. The call blocks throughout.
 */
#pragma once
// Runs a program as a child process with its own environment and captures its output.

#include <fcntl.h>
#include <poll.h>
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

// `env` entries replace or add to the current environment; an empty value removes one.
inline ProcessResult RunProcess(const std::string& exe, const std::vector<std::string>& args,
                                const std::map<std::string, std::string>& env = {},
                                const std::string& input = {}) {
    int outPipe[2], errPipe[2], inPipe[2];
    // A failed pipe() gives the default result: exit code -1 and empty texts.
    if (::pipe(outPipe) || ::pipe(errPipe) || ::pipe(inPipe)) return {};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(inPipe[0], 0);
        ::dup2(outPipe[1], 1);
        ::dup2(errPipe[1], 2);
        // The child keeps only the dup2 copies: holding the write end of its own input would stop
        // it from ever reading end of file there.
        for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1], inPipe[0], inPipe[1]})
            ::close(fd);
        for (const auto& [k, v] : env) {
            if (v.empty())
                ::unsetenv(k.c_str());
            else
                ::setenv(k.c_str(), v.c_str(), 1);
        }
        // argv[0] is the path itself, so args {"-v"} give {exe, "-v", null}; if execv fails, the
        // caller sees exit code 127.
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(exe.c_str()));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(exe.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    ::close(inPipe[0]);
    if (!input.empty()) (void)!::write(inPipe[1], input.data(), input.size());
    ::close(inPipe[1]);
    ProcessResult r;
    // Waiting on both streams at once keeps a child that fills one pipe from stalling while the
    // other is read.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    char buf[4096];
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                ::close(fds[i].fd);
                // poll ignores negative descriptors, so a finished stream no longer wakes the
                // loop.
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
            }
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace zibtest
