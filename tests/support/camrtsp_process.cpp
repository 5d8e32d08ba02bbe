// Test helper: camrtsp on a free loopback port against a camsim of the test.
#include "tests/support/camrtsp_process.h"

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"

namespace {

// Runs the camrtsp binary as a child process with its own temporary directory, which holds its
// output and log. Start waits for the listening line in the log and takes the port from it, so Url
// is useful after Start has returned true. A positive pid_ means a child still has to be ended, by
// Stop or by the destructor.
const char kBinary[] = ONVIF_BIN_DIR "/sim/camrtsp";
const char kListening[] = "listening on rtsp://127.0.0.1:";

}  // namespace

// mkdtemp writes the final name into the array. If it fails, dir_ stays empty and Start refuses to
// run.
CamrtspProcess::CamrtspProcess() {
    char pattern[] = "/tmp/camrtsp-test-XXXXXX";
    if (mkdtemp(pattern)) dir_ = pattern;
}

CamrtspProcess::~CamrtspProcess() {
    // Every test sees a camrtsp that crashed or that a sanitizer flagged.
    if (pid_ > 0) {
        const int status = Stop();
        if (status != 0) ADD_FAILURE() << "camrtsp ended with " << status << ":\n" << Log();
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    if (!dir_.empty() && !getenv("ONVIF_KEEP_TEST_DIR")) std::filesystem::remove_all(dir_, ec);
}

bool CamrtspProcess::Built() { return access(kBinary, X_OK) == 0; }

void CamrtspProcess::SetEnv(const std::string &name, const std::string &value) {
    env_[name] = value;
}

bool CamrtspProcess::Start(const CamsimProcess *camsim, int timeoutMs) {
    if (pid_ > 0 || dir_.empty()) return false;
    password_ = camsim ? camsim->AdminPassword() : "rtspOnly4test";
    std::map<std::string, std::string> env = {
        {"CAMRTSP_USER", user_},
        {"CAMRTSP_PASSWORD", password_},
        {"CAMRTSP_ADDRESS", "127.0.0.1"},
        {"CAMRTSP_PORT", "0"},
        {"CAMSIM_SOCKET", camsim ? camsim->SocketPath() : dir_ + "/nobody.sock"},
        {"ONVIF_SERVICE_PASSWORD", camsim ? camsim->ServicePassword() : "unused"},
        {"LSAN_OPTIONS", "suppressions=" ONVIF_SOURCE_DIR "/tests/support/camrtsp.lsan.supp"},
    };
    // The suppression needs whole stacks: GLib has no frame pointers.
    const char *asan = getenv("ASAN_OPTIONS");
    env["ASAN_OPTIONS"] = std::string(asan && *asan ? asan : "") + (asan && *asan ? ":" : "") +
                          "fast_unwind_on_malloc=0";
    for (const auto &kv : env_) env[kv.first] = kv.second;
    password_ = env["CAMRTSP_PASSWORD"];
    exitStatus_ = -1;
    pid_ = Child_Spawn(kBinary, {}, Child_Env(env), dir_ + "/camrtsp.out", dir_ + "/camrtsp.log");
    if (pid_ <= 0) return false;
    const int64_t until = Child_NowMs() + timeoutMs;
    while (CountLog(kListening) == 0) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            pid_ = -1;
            return false;
        }
        if (Child_NowMs() >= until) return false;
        usleep(20000);
    }
    const std::string log = Log();
    port_ = atoi(log.c_str() + log.find(kListening) + sizeof kListening - 1);
    return port_ > 0;
}

int CamrtspProcess::Stop() {
    // Repeated calls return the stored status, including that of a child that ended during Start.
    if (pid_ <= 0) return exitStatus_;
    exitStatus_ = Child_End(pid_, 10000);
    pid_ = -1;
    return exitStatus_;
}

std::string CamrtspProcess::Url(const std::string &path) const {
    return "rtsp://" + user_ + ":" + password_ + "@127.0.0.1:" + std::to_string(port_) + path;
}

std::string CamrtspProcess::BareUrl(const std::string &path) const {
    return "rtsp://127.0.0.1:" + std::to_string(port_) + path;
}

std::string CamrtspProcess::Log() const { return Child_ReadFile(dir_ + "/camrtsp.log"); }

int CamrtspProcess::CountLog(const std::string &text) const {
    return Child_CountInFile(dir_ + "/camrtsp.log", text);
}

bool CamrtspProcess::WaitForLog(const std::string &text, int count, int timeoutMs) const {
    return Child_WaitInFile(dir_ + "/camrtsp.log", text, count, timeoutMs);
}
