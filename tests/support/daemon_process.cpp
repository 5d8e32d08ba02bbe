// Test helper: camsim and onvifd as child processes in a temporary folder.
#include "tests/support/daemon_process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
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

#include "tests/support/child_process.h"

namespace {

// Runs one camsim and one onvifd as a pair and talks to onvifd over its Unix socket. Start brings
// up camsim first, then onvifd, and waits for a text in onvifd's log; StoreOnvifConfig has to come
// before that, since it edits camsim's state file between two runs. The process work is left to
// CamsimProcess and the Child_ functions. daemonPid_ and daemonStatus_ together tell whether
// onvifd still has to be reaped: a status of -1 with a valid pid means that its end has not been
// collected yet.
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

void RemoveTree(const std::string &dir) {
    // dir_ is empty when mkdtemp failed, and there is then nothing to remove.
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
        // A symbolic link needs no existing target, so it can be made before camsim has written
        // its state. RemoveTree later removes the link and not the file it points to.
        int rc = symlink(camsim_.StatePath().c_str(), (dir_ + "/camsim_state.json").c_str());
        (void)rc;
    }
}

DaemonProcess::~DaemonProcess() {
    // onvifd ends here, before camsim_, whose destructor runs after this body. The status check
    // matters because the pid of a reaped child may already belong to another process.
    if (daemonPid_ > 0 && daemonStatus_ < 0) Child_End(daemonPid_, 5000);
    if (!getenv("ONVIF_KEEP_TEST_DIR")) RemoveTree(dir_);
}

void DaemonProcess::SetDaemonEnv(const std::string &name, const std::string &value) {
    daemonEnv_[name] = value;
}

bool DaemonProcess::StoreOnvifConfig(const std::string &configJson) {
    if (!StartCamsim()) return false;
    // camsim must be down before the file is edited: it saves its state on the way out and would
    // overwrite the change.
    StopCamsim();  // leaves a fresh state file behind
    cJSON *config = cJSON_Parse(configJson.c_str());
    cJSON *root = cJSON_Parse(Child_ReadFile(camsim_.StatePath()).c_str());
    if (!config || !root) {
        // One of the two may have parsed; cJSON_Delete accepts null for the other.
        cJSON_Delete(config);
        cJSON_Delete(root);
        return false;
    }
    cJSON *modules = cJSON_GetObjectItem(root, "Modules");
    if (!modules) modules = cJSON_AddObjectToObject(root, "Modules");
    cJSON *onvif = cJSON_GetObjectItem(modules, "Onvif");
    if (!onvif) onvif = cJSON_AddObjectToObject(modules, "Onvif");
    // cJSON_AddItemToObject does not replace an existing key, so the old "Config" goes first.
    cJSON_DeleteItemFromObject(onvif, "Config");
    // From here `root` owns `config`, and deleting `root` frees both.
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
    // Applied last, so a value from SetDaemonEnv wins over the fixture's own.
    for (const auto &kv : daemonEnv_) env[kv.first] = kv.second;
    // Forgets the status of an earlier run; otherwise DaemonRunning and Signal would treat the new
    // process as ended.
    daemonStatus_ = -1;
    daemonPid_ = Child_Spawn(ONVIF_BIN_DIR "/onvifd", {}, Child_Env(env), dir_ + "/onvifd.out",
                             dir_ + "/onvifd.err", daemonNet_);
    return daemonPid_ > 0;
}

bool DaemonProcess::Start(int timeoutMs) {
    if (!StartCamsim()) return false;
    if (!StartDaemon()) return false;
    // Child_Spawn has just emptied the log, so the text can only come from this run.
    return WaitForLog("ONVIF_MSG_MGR_START_DONE", timeoutMs);
}

std::string DaemonProcess::Log() const { return Child_ReadFile(dir_ + "/onvifd.err"); }

std::string DaemonProcess::Stdout() const { return Child_ReadFile(dir_ + "/onvifd.out"); }

int DaemonProcess::CountLog(const std::string &text) const {
    return Child_CountInFile(dir_ + "/onvifd.err", text);
}

bool DaemonProcess::WaitForLog(const std::string &text, int timeoutMs, int count) const {
    return Child_WaitInFile(dir_ + "/onvifd.err", text, count, timeoutMs);
}

std::string DaemonProcess::Request(const std::string &raw, int timeoutMs) const {
    int fd = ConnectUnix(udsPath_);
    if (fd < 0) return std::string();
    size_t sent = 0;
    while (sent < raw.size()) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed
        // connection into an error instead of a SIGPIPE that would end the test.
        ssize_t n = send(fd, raw.data() + sent, raw.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        // A failed send does not end the request: onvifd may have answered and closed early, and
        // that reply is still read below.
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    std::string reply;
    int64_t until = Child_NowMs() + timeoutMs;
    char buf[4096];
    for (;;) {
        // The deadline covers the whole reply, not each read. When it passes, what has arrived so
        // far is returned.
        int64_t left = until - Child_NowMs();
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
    // A reaped pid may have been given to another process, so nothing is sent once a status is
    // recorded.
    if (daemonPid_ > 0 && daemonStatus_ < 0) kill(daemonPid_, sig);
}

bool DaemonProcess::DaemonRunning() {
    if (daemonPid_ <= 0 || daemonStatus_ >= 0) return false;
    int status = 0;
    pid_t r = waitpid(daemonPid_, &status, WNOHANG);
    if (r == daemonPid_) {
        // This waitpid reaps the child and its status can be fetched only once, so it is kept for
        // WaitDaemon and the destructor.
        daemonStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    return true;
}

int DaemonProcess::WaitDaemon(int timeoutMs) {
    int64_t until = Child_NowMs() + timeoutMs;
    // Each round reaps onvifd if it has ended. For one that ended earlier the recorded status
    // comes back at once, and for one that never started the result is -1.
    while (DaemonRunning()) {
        if (Child_NowMs() >= until) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return daemonStatus_;
}
