// Test helper: runs camsim in a temporary folder of its own (socket, state
// file, generated passwords) and drives it with camsimctl. Used by the tests
// that need the configuration service.
#include "tests/support/camsim_process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <cjson/cJSON.h>

// Runs the camsim program as a child of the test and drives it through its Unix socket. The
// constructor only makes a folder, paths and passwords; Start builds the environment, forks and
// polls until the socket accepts a connection or the child ends. Stop and Kill both reap the
// child, record its exit status and reset pid_ to -1, which is how the other methods know that
// nothing runs. Ctl runs camsimctl against the same socket and collects its output, and Journal
// parses that output into entries.
extern char **environ;

namespace {

// Maps random bytes onto an alphabet without look-alike characters such as l, 0, O, 1 and I.
// rand() stands in when /dev/urandom cannot be read. Beyond 64 characters the raw bytes repeat.
std::string RandomText(size_t len) {
    static const char kChars[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    unsigned char raw[64];
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    ssize_t n = fd >= 0 ? read(fd, raw, sizeof raw) : -1;
    if (fd >= 0) close(fd);
    std::string out;
    for (size_t i = 0; i < len; i++)
        out.push_back(kChars[(n > 0 ? raw[i % sizeof raw] : static_cast<unsigned char>(rand())) %
                             (sizeof kChars - 1)]);
    return out;
}

// Only a completed connect counts: a socket file left behind by a killed camsim still exists but
// refuses the connection. A path that does not fit sun_path with its terminator gives false.
bool SocketAccepts(const std::string &path) {
    struct sockaddr_un addr;
    memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return false;
    memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool ok = connect(fd, reinterpret_cast<struct sockaddr *>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

// argv and envp built before fork, so the child only calls exec.
struct Argv {
    std::vector<std::string> store;
    std::vector<char *> ptrs;
    // The pointers refer to the strings in `store`, so `store` must not change or go away until
    // exec has run. The closing null pointer is what exec needs to find the end.
    char **Get() {
        ptrs.clear();
        for (std::string &s : store) ptrs.push_back(&s[0]);
        ptrs.push_back(nullptr);
        return ptrs.data();
    }
};

void SleepMs(int ms) {
    // 1500 ms becomes 1 s and 500000000 ns; tv_nsec has to stay below one second.
    struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
}

}  // namespace

CamsimProcess::CamsimProcess() {
    char pattern[] = "/tmp/camsim-test-XXXXXX";
    const char *made = mkdtemp(pattern);
    // Without a folder of its own the fixture works directly in /tmp, and the destructor checks
    // for exactly this value.
    dir_ = made ? made : "/tmp";
    socket_ = dir_ + "/camsim.sock";
    state_ = dir_ + "/state.json";
    log_ = dir_ + "/camsim.log";
    servicePassword_ = RandomText(12);
    adminPassword_ = RandomText(12);
}

CamsimProcess::~CamsimProcess() {
    // The child has to be gone before its folder is removed, or it could still write there. No
    // state needs saving, so SIGKILL will do.
    Kill();
    std::error_code ec;
    if (dir_ != "/tmp") std::filesystem::remove_all(dir_, ec);
}

void CamsimProcess::SetEnv(const std::string &name, const std::string &value) {
    // Keep the accessors true for the variables the fixture itself sets.
    if (name == "CAMSIM_SOCKET") socket_ = value;
    if (name == "CAMSIM_STATE") state_ = value;
    if (name == "CAMSIM_SERVICE_PASSWORD") servicePassword_ = value;
    if (name == "CAMSIM_ADMIN_PASSWORD") adminPassword_ = value;
    for (auto &e : env_)
        if (e.first == name) {
            e.second = value;
            return;
        }
    env_.emplace_back(name, value);
}

bool CamsimProcess::Start() {
    // A second Start while camsim runs changes nothing; variables set in between wait for the next
    // launch.
    if (pid_ > 0) return true;
    Argv argv, envp;
    argv.store = {std::string(ONVIF_BIN_DIR) + "/sim/camsim"};
    std::vector<std::pair<std::string, std::string>> vars = {
        {"CAMSIM_SOCKET", socket_},
        {"CAMSIM_STATE", state_},
        {"CAMSIM_SERVICE_PASSWORD", servicePassword_},
        {"CAMSIM_ADMIN_PASSWORD", adminPassword_},
    };
    // A variable set with SetEnv replaces the fixture's own value.
    for (auto &e : env_) {
        bool replaced = false;
        for (auto &v : vars)
            if (v.first == e.first) {
                v.second = e.second;
                replaced = true;
            }
        if (!replaced) vars.push_back(e);
    }
    for (char **p = environ; *p; p++) {
        std::string kv = *p;
        bool overridden = false;
        // The comparison includes the "=", so CAMSIM_STATE does not also drop an inherited
        // variable whose name merely begins that way. Dropping the inherited entry keeps each name
        // of `vars` from appearing twice in the child's environment.
        for (auto &v : vars) overridden |= kv.compare(0, v.first.size() + 1, v.first + "=") == 0;
        if (!overridden) envp.store.push_back(kv);
    }
    for (auto &v : vars) envp.store.push_back(v.first + "=" + v.second);
    // Appending keeps the output of earlier runs, so after a Restart Log() returns both runs in
    // order.
    int logFd = open(log_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    char **av = argv.Get();
    char **ev = envp.Get();
    pid_t pid = fork();
    if (pid == 0) {
        // dup2 clears close-on-exec on the copy, so standard error survives exec while logFd
        // itself is closed by it.
        if (logFd >= 0) dup2(logFd, 2);
        execve(av[0], av, ev);
        _exit(127);
    }
    if (logFd >= 0) close(logFd);
    if (pid < 0) return false;
    pid_ = pid;
    // 1000 rounds with 10 ms of sleep give about 10 s. The child's end is checked before the
    // socket, so an early exit is reported at once with its status instead of after the full wait.
    for (int i = 0; i < 1000; i++) {
        int status;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            // An exit code is kept as it is and a signal becomes 128 plus its number: SIGKILL, 9,
            // gives 137.
            exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            pid_ = -1;
            return false;
        }
        if (SocketAccepts(socket_)) return true;
        SleepMs(10);
    }
    Kill();
    return false;
}

void CamsimProcess::Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    // About 5 s for a clean end; after that Kill takes over and exitStatus_ shows 137.
    for (int i = 0; i < 500; i++) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            pid_ = -1;
            return;
        }
        SleepMs(10);
    }
    Kill();
}

void CamsimProcess::Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    pid_ = -1;
}

std::string CamsimProcess::Log() const {
    std::ifstream in(log_);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void CamsimProcess::ExportEnv() const {
    setenv("CAMSIM_SOCKET", socket_.c_str(), 1);
    setenv("ONVIF_SERVICE_PASSWORD", servicePassword_.c_str(), 1);
}

int CamsimProcess::Ctl(const std::vector<std::string> &args, std::string *out) const {
    Argv argv;
    argv.store = {std::string(ONVIF_BIN_DIR) + "/sim/camsimctl", "--socket", socket_};
    for (const std::string &a : args) argv.store.push_back(a);
    char **av = argv.Get();
    int pipefd[2];
    if (pipe2(pipefd, O_CLOEXEC) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipefd[1], 1);
        execv(av[0], av);
        _exit(127);
    }
    // The parent must give up its write end, or read would never see the end of the output. If
    // fork failed, this also makes the loop below end at once.
    close(pipefd[1]);
    std::string text;
    char buf[4096];
    ssize_t n;
    // The output is drained before waitpid; a camsimctl with more output than the pipe holds would
    // otherwise block while the test waits for it.
    while ((n = read(pipefd[0], buf, sizeof buf)) != 0) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        text.append(buf, static_cast<size_t>(n));
    }
    close(pipefd[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    if (out) *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<CamsimJournalEntry> CamsimProcess::Journal(bool clear, int *status) const {
    std::vector<CamsimJournalEntry> entries;
    std::string text;
    std::vector<std::string> args = {"journal"};
    if (clear) args.push_back("--clear");
    const int rc = Ctl(args, &text);
    if (status) *status = rc;
    // An empty result can mean an empty journal or a failed camsimctl; only *status tells them
    // apart.
    if (rc != 0) return entries;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        cJSON *e = cJSON_Parse(line.c_str());
        // One JSON document is expected per line, and lines that do not parse are skipped.
        if (!e) continue;
        CamsimJournalEntry entry;
        auto str = [e](const char *name) {
            const cJSON *item = cJSON_GetObjectItem(e, name);
            return std::string(cJSON_IsString(item) ? item->valuestring : "");
        };
        entry.module = str("Module");
        entry.method = str("Method");
        entry.uri = str("Uri");
        entry.userName = str("UserName");
        const cJSON *m = cJSON_GetObjectItem(e, "AuthMethod");
        entry.authMethod = cJSON_IsNumber(m) ? m->valueint : 0;
        const cJSON *data = cJSON_GetObjectItem(e, "Data");
        if (data) {
            char *d = cJSON_PrintUnformatted(data);
            if (d) entry.data = d;
            // cJSON_PrintUnformatted hands over an allocated string that the caller frees;
            // `entry.data` holds its own copy.
            free(d);
        }
        entry.line = line;
        entries.push_back(entry);
        cJSON_Delete(e);
    }
    return entries;
}
