// Test helper: runs camrtsp, the RTSP server stand-in, on a free loopback
// port against a camsim of the test. Used by the RTSP tests.
//
//   CamsimProcess sim;  ASSERT_TRUE(sim.Start());
//   CamrtspProcess rtsp;
//   ASSERT_TRUE(rtsp.Start(&sim));        // waits until it listens
//   Rtsp_Probe(rtsp.Url("/ch01.264?dev=1"));
// The destructor stops camrtsp (a failure of the test when it does not end
// with 0, so that a crash or a sanitizer report never passes unseen) and
// removes its folder.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>

#include "tests/support/camsim_process.h"

class CamrtspProcess {
public:
    CamrtspProcess();
    ~CamrtspProcess();
    CamrtspProcess(const CamrtspProcess &) = delete;
    CamrtspProcess &operator=(const CamrtspProcess &) = delete;

    // The program of this build; false when it was not built (no GStreamer).
    static bool Built();

    // An extra or overriding environment variable (before Start).
    void SetEnv(const std::string &name, const std::string &value);
    // Starts camrtsp with CAMRTSP_ADDRESS 127.0.0.1 and CAMRTSP_PORT 0,
    // reading the camera from `camsim` (null: from a socket nobody serves);
    // viewers authenticate as camsim's admin account (without camsim, a
    // password of the test's own).
    // True once its log names the port it listens on.
    bool Start(const CamsimProcess *camsim, int timeoutMs = 20000);
    // SIGTERM and wait: its exit code; when it had ended already, the code
    // it ended with (-1 when it never ran).
    int Stop();

    int Port() const { return port_; }
    pid_t Pid() const { return pid_; }
    // "rtsp://admin:PASSWORD@127.0.0.1:PORT" + `path`: what a player is given.
    std::string Url(const std::string &path) const;
    // "rtsp://127.0.0.1:PORT" + `path`, without the account.
    std::string BareUrl(const std::string &path) const;
    const std::string &User() const { return user_; }
    const std::string &Password() const { return password_; }
    std::string Log() const;
    int CountLog(const std::string &text) const;
    bool WaitForLog(const std::string &text, int count, int timeoutMs) const;

private:
    std::string dir_;
    std::map<std::string, std::string> env_;
    pid_t pid_ = -1;
    int exitStatus_ = -1;
    int port_ = 0;
    std::string user_ = "admin";
    std::string password_;
};
