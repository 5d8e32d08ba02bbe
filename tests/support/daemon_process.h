// Test helper: runs camsim and onvifd as child processes in a temporary folder
// of their own, and talks raw HTTP to onvifd over its Unix socket. Used by the
// integration and end-to-end tests.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>

#include "tests/support/camsim_process.h"
#include "tests/support/child_process.h"

// One virtual camera. Typical use:
//   DaemonProcess cam;
//   ASSERT_TRUE(cam.Start());                  // camsim, then onvifd up to START_DONE
//   std::string reply = cam.Request(rawHttp);  // whole reply, read until EOF
//   cam.Camsim().Journal();                    // camsim's side (CamsimProcess)
// Settings handed to onvifd: ONVIF_UDS_PATH, ONVIF_DEBUG_FILE,
// ONVIF_SERVICE_PASSWORD (camsim's), CAMSIM_SOCKET, ONVIF_LOG_LEVEL=3, plus
// whatever SetDaemonEnv adds. The destructor kills what is still running and
// removes the folder (kept when ONVIF_KEEP_TEST_DIR is set).
class DaemonProcess {
public:
    DaemonProcess();
    ~DaemonProcess();
    DaemonProcess(const DaemonProcess &) = delete;
    DaemonProcess &operator=(const DaemonProcess &) = delete;

    // camsim then onvifd, then waits for "ONVIF_MSG_MGR_START_DONE".
    bool Start(int timeoutMs = 30000);
    // camsim alone; true once its socket accepts connections.
    bool StartCamsim() { return camsim_.Start(); }
    // SIGTERM to camsim and wait for it.
    void StopCamsim() { camsim_.Stop(); }
    CamsimProcess &Camsim() { return camsim_; }
    const CamsimProcess &Camsim() const { return camsim_; }
    // onvifd alone (camsim may be absent); true when the process was started.
    bool StartDaemon();

    // Puts `configJson` as the daemon's stored configuration
    // ("Modules/Onvif/Config") into camsim's state, for onvifd to load at its
    // start: camsim runs once to write a fresh state file and is left stopped.
    // False when camsim did not run or the document is not JSON.
    bool StoreOnvifConfig(const std::string &configJson);

    // onvifd's network: by default a namespace of its own with only loopback,
    // so no test's daemon joins a discovery group or sends a Hello on the
    // machine's own network. A named namespace (made by the test) instead:
    // camsim and camrtsp stay where the test runs; they talk over sockets in
    // the folder.
    void SetDaemonNetns(const std::string &name) { daemonNet_ = {ChildNet::NAMED, name}; }

    // Extra environment of onvifd or camsim (before they start).
    void SetDaemonEnv(const std::string &name, const std::string &value);
    void SetCamsimEnv(const std::string &name, const std::string &value) {
        camsim_.SetEnv(name, value);
    }

    // Waits until onvifd's standard error holds `text` at least `count` times.
    bool WaitForLog(const std::string &text, int timeoutMs, int count = 1) const;
    int CountLog(const std::string &text) const;
    // onvifd's standard error and output so far.
    std::string Log() const;
    std::string Stdout() const;

    // Sends `raw` on a new connection to onvifd's socket and returns everything
    // read until the daemon closes it (empty when it could not connect).
    std::string Request(const std::string &raw, int timeoutMs = 10000) const;

    void Signal(int sig) const;
    bool DaemonRunning();
    // Waits for onvifd to end: its exit code, 128 + signal when a signal
    // ended it, -1 on time-out.
    int WaitDaemon(int timeoutMs);

    // onvifd's folder: onvifd.err, onvifd.out, the socket under run/, and
    // camsim_state.json, a link to camsim's state file (Camsim().StatePath()).
    const std::string &Dir() const { return dir_; }
    const std::string &UdsPath() const { return udsPath_; }
    const std::string &CamsimSocket() const { return camsim_.SocketPath(); }
    const std::string &ServicePassword() const { return camsim_.ServicePassword(); }
    const std::string &AdminPassword() const { return camsim_.AdminPassword(); }
    pid_t DaemonPid() const { return daemonPid_; }

private:
    CamsimProcess camsim_;
    std::string dir_;
    std::string udsPath_;
    std::map<std::string, std::string> daemonEnv_;
    pid_t daemonPid_ = -1;
    ChildNet daemonNet_{ChildNet::PRIVATE, ""};
    int daemonStatus_ = -1;
};
