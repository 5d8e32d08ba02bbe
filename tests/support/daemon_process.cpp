// Test helper: camsim and onvifd as child processes in a temporary folder.
#include "tests/support/daemon_process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <cjson/cJSON.h>

extern char **environ;

namespace {

int64_t NowMs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

int ConnectUnix(const std::string &path) {
    struct sockaddr_un addr;
    memset(&addr, 0, sizeof(addr));
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof(addr.sun_path)) return -1;
    memcpy(addr.sun_path, path.c_str(), path.size());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<struct sockaddr *>(&addr), sizeof(addr)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The environment of a child: ours, with `overrides` replacing or adding.
std::vector<std::string> ChildEnv(const std::map<std::string, std::string> &overrides) {
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        std::string entry(*e);
        std::string name = entry.substr(0, entry.find('='));
        if (overrides.count(name) == 0) env.push_back(entry);
    }
    for (const auto &kv : overrides) env.push_back(kv.first + "=" + kv.second);
    return env;
}

// fork + exec with stdout and stderr to files; the child dies with the test.
pid_t Spawn(const std::string &binary, const std::vector<std::string> &args,
            const std::vector<std::string> &env, const std::string &outPath,
            const std::string &errPath) {
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(binary.c_str()));
    for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (const auto &e : env) envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    int outFd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int errFd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (outFd < 0 || errFd < 0) {
        if (outFd >= 0) close(outFd);
        if (errFd >= 0) close(errFd);
        return -1;
    }
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls until exec.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
        int devNull = open("/dev/null", O_RDONLY);
        if (devNull >= 0) dup2(devNull, STDIN_FILENO);
        dup2(outFd, STDOUT_FILENO);
        dup2(errFd, STDERR_FILENO);
        // A test runner may have blocked or ignored signals; the child starts clean.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        signal(SIGPIPE, SIG_DFL);
        signal(SIGINT, SIG_DFL);
        execve(binary.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    close(outFd);
    close(errFd);
    return pid;
}

// Sends SIGTERM, then SIGKILL after `graceMs`, and reaps the child.
void EndChild(pid_t pid, int graceMs) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int64_t until = NowMs() + graceMs;
    int status = 0;
    while (NowMs() < until) {
        if (waitpid(pid, &status, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
}

void RemoveTree(const std::string &dir) {
    if (dir.empty() || dir == "/") return;
    std::string cmd = "rm -rf '" + dir + "'";
    int rc = system(cmd.c_str());
    (void)rc;
}

}  // namespace

DaemonProcess::DaemonProcess() {
    const char *tmp = getenv("TMPDIR");
    std::string base = (tmp && *tmp) ? tmp : "/tmp";
    std::string tmpl = base + "/onvifd-test-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data())) dir_ = buf.data();
    // The socket's folder does not exist yet: onvifd creates it.
    udsPath_ = dir_ + "/run/onvif/unix";
    if (!dir_.empty()) {
        int rc = symlink(camsim_.StatePath().c_str(), (dir_ + "/camsim_state.json").c_str());
        (void)rc;
    }
}

DaemonProcess::~DaemonProcess() {
    if (daemonPid_ > 0 && daemonStatus_ < 0) EndChild(daemonPid_, 5000);
    if (!getenv("ONVIF_KEEP_TEST_DIR")) RemoveTree(dir_);
}

void DaemonProcess::SetDaemonEnv(const std::string &name, const std::string &value) {
    daemonEnv_[name] = value;
}

bool DaemonProcess::StoreOnvifConfig(const std::string &configJson) {
    if (!StartCamsim()) return false;
    StopCamsim();  // leaves a fresh state file behind
    cJSON *config = cJSON_Parse(configJson.c_str());
    cJSON *root = cJSON_Parse(ReadFile(camsim_.StatePath()).c_str());
    if (!config || !root) {
        cJSON_Delete(config);
        cJSON_Delete(root);
        return false;
    }
    cJSON *modules = cJSON_GetObjectItem(root, "Modules");
    if (!modules) modules = cJSON_AddObjectToObject(root, "Modules");
    cJSON *onvif = cJSON_GetObjectItem(modules, "Onvif");
    if (!onvif) onvif = cJSON_AddObjectToObject(modules, "Onvif");
    cJSON_DeleteItemFromObject(onvif, "Config");
    cJSON_AddItemToObject(onvif, "Config", config);
    char *out = cJSON_Print(root);
    cJSON_Delete(root);
    bool ok = false;
    if (out) {
        std::ofstream file(camsim_.StatePath());
        ok = static_cast<bool>(file << out);
    }
    free(out);
    return ok;
}

bool DaemonProcess::StartDaemon() {
    if (dir_.empty()) return false;
    std::map<std::string, std::string> env = {
        {"ONVIF_UDS_PATH", udsPath_},
        {"ONVIF_DEBUG_FILE", dir_ + "/onvif_debug"},
        {"ONVIF_SERVICE_PASSWORD", camsim_.ServicePassword()},
        {"CAMSIM_SOCKET", camsim_.SocketPath()},
        {"ONVIF_LOG_LEVEL", "3"},
    };
    for (const auto &kv : daemonEnv_) env[kv.first] = kv.second;
    daemonStatus_ = -1;
    daemonPid_ = Spawn(ONVIF_BIN_DIR "/onvifd", {}, ChildEnv(env), dir_ + "/onvifd.out",
                       dir_ + "/onvifd.err");
    return daemonPid_ > 0;
}

bool DaemonProcess::Start(int timeoutMs) {
    if (!StartCamsim()) return false;
    if (!StartDaemon()) return false;
    return WaitForLog("ONVIF_MSG_MGR_START_DONE", timeoutMs);
}

std::string DaemonProcess::Log() const { return ReadFile(dir_ + "/onvifd.err"); }

std::string DaemonProcess::Stdout() const { return ReadFile(dir_ + "/onvifd.out"); }

int DaemonProcess::CountLog(const std::string &text) const {
    std::string log = Log();
    int n = 0;
    for (size_t pos = log.find(text); pos != std::string::npos; pos = log.find(text, pos + 1))
        ++n;
    return n;
}

bool DaemonProcess::WaitForLog(const std::string &text, int timeoutMs, int count) const {
    int64_t until = NowMs() + timeoutMs;
    for (;;) {
        if (CountLog(text) >= count) return true;
        if (NowMs() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string DaemonProcess::Request(const std::string &raw, int timeoutMs) const {
    int fd = ConnectUnix(udsPath_);
    if (fd < 0) return std::string();
    size_t sent = 0;
    while (sent < raw.size()) {
        ssize_t n = send(fd, raw.data() + sent, raw.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    std::string reply;
    int64_t until = NowMs() + timeoutMs;
    char buf[4096];
    for (;;) {
        int64_t left = until - NowMs();
        if (left <= 0) break;
        struct pollfd pfd = {fd, POLLIN, 0};
        int rc = poll(&pfd, 1, static_cast<int>(left));
        if (rc < 0 && errno == EINTR) continue;
        if (rc <= 0) break;
        ssize_t n = recv(fd, buf, sizeof(buf), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        reply.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return reply;
}

void DaemonProcess::Signal(int sig) const {
    if (daemonPid_ > 0 && daemonStatus_ < 0) kill(daemonPid_, sig);
}

bool DaemonProcess::DaemonRunning() {
    if (daemonPid_ <= 0 || daemonStatus_ >= 0) return false;
    int status = 0;
    pid_t r = waitpid(daemonPid_, &status, WNOHANG);
    if (r == daemonPid_) {
        daemonStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    return true;
}

int DaemonProcess::WaitDaemon(int timeoutMs) {
    int64_t until = NowMs() + timeoutMs;
    while (DaemonRunning()) {
        if (NowMs() >= until) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return daemonStatus_;
}
