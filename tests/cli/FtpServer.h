#pragma once
// A real FTP server on 127.0.0.1, on a free port, serving a temporary folder with one
// user; started and stopped by the test itself (Debian's python3-pyftpdlib). Given a
// folder for its certificate, it is an FTPS server (explicit TLS required) with a
// self-signed certificate made at its start (tests/cli/ftps_server.py, python3-openssl).
// Given a server script instead, it runs that one (ROOT USER PASSWORD as its arguments; it
// says the same line as pyftpdlib when it listens).

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace zibtest {

class FtpServer {
public:
    // The server's log goes to `logPath` (a file read to learn the port; never a pipe,
    // which a talkative server would fill).
    FtpServer(const std::string& root, const std::string& user, const std::string& password,
              const std::string& logPath, const std::string& tlsCertDir = {},
              const std::string& script = {}) {
        pid_ = ::fork();
        if (pid_ == 0) {
            FILE* log = std::fopen(logPath.c_str(), "w");
            if (log) ::dup2(fileno(log), 2);
            if (!script.empty())
                ::execl("/usr/bin/python3", "python3", script.c_str(), root.c_str(), user.c_str(),
                        password.c_str(), static_cast<char*>(nullptr));
            if (!tlsCertDir.empty())
                ::execl("/usr/bin/python3", "python3", ZIB_TEST_SCRIPTS "/ftps_server.py",
                        root.c_str(), user.c_str(), password.c_str(), tlsCertDir.c_str(),
                        static_cast<char*>(nullptr));
            ::execl("/usr/bin/python3", "python3", "-m", "pyftpdlib", "-i", "127.0.0.1", "-p", "0",
                    "-d", root.c_str(), "-w", "-u", user.c_str(), "-P", password.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // The server says which port it took: ">>> starting FTP server on 127.0.0.1:PORT".
        const std::string marker = "starting FTP server on 127.0.0.1:";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline && port_ == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            std::ifstream in(logPath);
            log_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            auto at = log_.find(marker);
            if (at == std::string::npos) continue;
            auto end = log_.find_first_not_of("0123456789", at + marker.size());
            if (end != std::string::npos)
                port_ = std::stoi(log_.substr(at + marker.size(), end - at - marker.size()));
        }
    }
    ~FtpServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status;
            ::waitpid(pid_, &status, 0);
        }
    }
    FtpServer(const FtpServer&) = delete;
    FtpServer& operator=(const FtpServer&) = delete;

    int port() const { return port_; }
    const std::string& startupLog() const { return log_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string log_;
};

}  // namespace zibtest
