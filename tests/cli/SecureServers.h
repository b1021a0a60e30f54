#pragma once
// Real servers for the upload tests, on 127.0.0.1 only, started and stopped by the tests:
// an SSH server (Debian's openssh-server, run as its own process with its own host key, a
// key of the test's user authorised and held by an ssh-agent of the test) and an HTTP
// server over a folder (python3 -m http.server).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "RunProcess.h"

namespace zibtest {

// A port of 127.0.0.1 free a moment ago.
inline int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), size) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

// A connection to 127.0.0.1:port, or -1.
inline int Connect(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
    ::close(fd);
    return -1;
}

// Waits (up to 20 s) until something listens on the port.
inline bool WaitForPort(int port) {
    for (int i = 0; i < 200; ++i) {
        const int fd = Connect(port);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// The whole answer of the HTTP server to "GET path" (status line, headers and body).
inline std::string HttpGet(int port, const std::string& path) {
    const int fd = Connect(port);
    if (fd < 0) return {};
    const std::string request =
        "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    if (::write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
        ::close(fd);
        return {};
    }
    std::string answer;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) answer.append(buffer, n);
    ::close(fd);
    return answer;
}

// A child process stopped (SIGTERM) and waited for at the end of its scope.
class ServerProcess {
public:
    ServerProcess() = default;
    // Runs argv with its output into logPath.
    ServerProcess(const std::vector<std::string>& argv, const std::string& logPath) {
        pid_ = ::fork();
        if (pid_ == 0) {
            FILE* log = std::fopen(logPath.c_str(), "w");
            if (log) {
                ::dup2(fileno(log), 1);
                ::dup2(fileno(log), 2);
            }
            std::vector<char*> args;
            for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
    }
    ~ServerProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status;
            ::waitpid(pid_, &status, 0);
        }
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

private:
    pid_t pid_ = -1;
};

class HttpServer {
public:
    HttpServer(const std::string& root, const std::string& logPath)
        : port_(FreePort()),
          child_({"/usr/bin/python3", "-m", "http.server", "--bind", "127.0.0.1", "--directory",
                  root, std::to_string(port_)},
                 logPath) {
        ready_ = WaitForPort(port_);
    }
    int port() const { return ready_ ? port_ : 0; }

private:
    int port_;
    ServerProcess child_;
    bool ready_ = false;
};

// sshd on a free port of 127.0.0.1 letting in the current user with a key of the test,
// which an ssh-agent of the test holds: uploads find it through SSH_AUTH_SOCK.
class SshServer {
public:
    explicit SshServer(const std::string& dir) : dir_(dir) {
        namespace fs = std::filesystem;
        fs::create_directories(dir_);
        for (const char* key : {"host_key", "user_key"})
            if (RunProcess("/usr/bin/ssh-keygen",
                           {"-q", "-t", "ed25519", "-N", "", "-C", "test", "-f", dir_ + key})
                    .exitCode != 0)
                return;
        fs::copy_file(dir_ + "user_key.pub", dir_ + "authorized_keys");
        port_ = FreePort();
        // Run as root (CI), sshd wants its privilege separation folder and accepts files it
        // would otherwise find too open; PAM is left out, the key is the only way in.
        ::mkdir("/run/sshd", 0755);
        std::ofstream(dir_ + "sshd_config")
            << "ListenAddress 127.0.0.1\nPort " << port_ << "\nHostKey " << dir_
            << "host_key\nPidFile none\nAuthorizedKeysFile " << dir_
            << "authorized_keys\nStrictModes no\nUsePAM no\nPermitRootLogin yes\n"
               "PasswordAuthentication no\nKbdInteractiveAuthentication no\n"
               "Subsystem sftp /usr/lib/openssh/sftp-server -e -l INFO 2>>"
            << dir_ << "sftp.log\n";
        sshd_ = std::make_unique<ServerProcess>(
            std::vector<std::string>{"/usr/sbin/sshd", "-D", "-e", "-f", dir_ + "sshd_config"},
            dir_ + "sshd.log");
        agent_ = std::make_unique<ServerProcess>(
            std::vector<std::string>{"/usr/bin/ssh-agent", "-D", "-a", agentSocket()},
            dir_ + "agent.log");
        for (int i = 0; i < 100 && !fs::exists(agentSocket()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (RunProcess("/usr/bin/ssh-add", {dir_ + "user_key"}, {{"SSH_AUTH_SOCK", agentSocket()}})
                .exitCode != 0)
            return;
        ready_ = WaitForPort(port_);
    }
    int port() const { return ready_ ? port_ : 0; }
    std::string agentSocket() const { return dir_ + "agent.sock"; }
    // The SFTP server's log: one line "open ... flags WRITE,..." for each file stored.
    std::string sftpLogPath() const { return dir_ + "sftp.log"; }
    // The fingerprint of the server's host key ("SHA256:...").
    std::string hostKeyFingerprint() const {
        auto r =
            RunProcess("/usr/bin/ssh-keygen", {"-l", "-E", "sha256", "-f", dir_ + "host_key.pub"});
        const auto start = r.out.find("SHA256:");
        if (start == std::string::npos) return {};
        return r.out.substr(start, r.out.find(' ', start) - start);
    }
    std::string log() const {
        std::ifstream in(dir_ + "sshd.log");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string dir_;
    int port_ = 0;
    bool ready_ = false;
    std::unique_ptr<ServerProcess> sshd_, agent_;
};

}  // namespace zibtest
