#pragma once
// A local update site for download tests: test_site.py beside this file (Python's http.server)
// serving one folder on a free port of 127.0.0.1, over https with the test-only certificate of
// tests/data/tls (trusted through the "CAFile" setting, CaSetting()) or over plain http. The
// server prints its port once it listens; it is stopped with the object.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace testutil {

class HttpServer {
public:
    enum class Scheme { Https, Http };

    explicit HttpServer(const std::string& folder, Scheme scheme = Scheme::Https) : scheme_(scheme) {
        const std::string script = std::string(LUMA_SOURCE_DIR) + "/tests/unit/updater/test_site.py";
        const std::string cert = std::string(LUMA_TEST_DATA) + "/tls/server.pem";
        int out[2];
        if (pipe(out) != 0) return;
        std::vector<const char*> argv = {"python3", script.c_str(), "--directory", folder.c_str()};
        if (scheme == Scheme::Https) argv.insert(argv.end(), {"--tls", cert.c_str()});
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid_, "python3", &fa, nullptr, const_cast<char**>(argv.data()), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        close(out[1]);
        // Ready when it has printed its port; the minute is only a safety net.
        std::string line;
        pollfd p{out[0], POLLIN, 0};
        while (pid_ > 0 && line.find('\n') == std::string::npos && poll(&p, 1, 60000) == 1) {
            char buf[32];
            const ssize_t n = read(out[0], buf, sizeof buf);
            if (n <= 0) break;
            line.append(buf, static_cast<std::size_t>(n));
        }
        close(out[0]);
        port_ = std::atoi(line.c_str());
        ready_ = port_ > 0;
    }
    ~HttpServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    bool Ready() const { return ready_; }
    int Port() const { return port_; }
    // "https://127.0.0.1:PORT/" (or http).
    std::string Base(const std::string& host = "127.0.0.1") const {
        return std::string(scheme_ == Scheme::Https ? "https" : "http") + "://" + host + ":" +
               std::to_string(port_) + "/";
    }
    // The certificate authority of the test certificate, and the settings line that trusts it.
    static std::string CaFile() { return std::string(LUMA_TEST_DATA) + "/tls/ca.pem"; }
    static std::string CaSetting() { return "CAFile=" + CaFile() + "\r\n"; }

private:
    Scheme scheme_;
    pid_t pid_ = -1;
    int port_ = 0;
    bool ready_ = false;
};

}  // namespace testutil
