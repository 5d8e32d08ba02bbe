// Test helper: runs camsim in a temporary folder of its own (socket, state
// file, generated passwords) and drives it with camsimctl. Used by the tests
// that need the configuration service.
//
//   CamsimProcess sim;                 // folder made, nothing runs yet
//   sim.SetEnv("CAMSIM_DEFAULT_PASSWORD", "factory");   // optional, before Start
//   ASSERT_TRUE(sim.Start());          // waits until the socket accepts
//   sim.ExportEnv();                   // CAMSIM_SOCKET and ONVIF_SERVICE_PASSWORD for this process
//   ... Access_Init / run onvifd ...
//   auto entries = sim.Journal();      // what camsim received
//   sim.Ctl({"alarm", "motion", "on"});
//   sim.Restart();                     // same state file
// The destructor stops camsim and removes the folder.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

// One request camsim received, as camsimctl's journal shows it.
struct CamsimJournalEntry {
    std::string module;
    std::string method;
    std::string uri;
    int authMethod = 0;
    std::string userName;
    std::string data;  // compact JSON of the request's "Data", "" when it had none
    std::string line;  // the whole entry as printed
};

class CamsimProcess {
public:
    CamsimProcess();
    ~CamsimProcess();
    CamsimProcess(const CamsimProcess &) = delete;
    CamsimProcess &operator=(const CamsimProcess &) = delete;

    // An extra or overriding environment variable for camsim (next Start).
    void SetEnv(const std::string &name, const std::string &value);
    // Starts camsim; true once its socket accepts (within 10 s). False when
    // it exited first (see ExitStatus and Log) or did not come up.
    bool Start();
    // SIGTERM and wait (camsim saves its state on the way out).
    void Stop();
    // SIGKILL and wait: a crash.
    void Kill();
    bool Restart() {
        Stop();
        return Start();
    }
    bool Running() const { return pid_ > 0; }
    // Exit status of the last camsim that ended (-1 while none has).
    int ExitStatus() const { return exitStatus_; }
    // camsim's standard error so far.
    std::string Log() const;

    const std::string &Dir() const { return dir_; }
    const std::string &SocketPath() const { return socket_; }
    const std::string &StatePath() const { return state_; }
    const std::string &ServicePassword() const { return servicePassword_; }
    const std::string &AdminPassword() const { return adminPassword_; }

    // Sets CAMSIM_SOCKET and ONVIF_SERVICE_PASSWORD in this process, for an
    // access library or daemon started from the test.
    void ExportEnv() const;

    // Runs camsimctl with `args` against this camsim; returns its exit code
    // and its standard output in *out.
    int Ctl(const std::vector<std::string> &args, std::string *out = nullptr) const;
    // The journal (optionally clearing it afterwards); *status (when given)
    // receives camsimctl's exit code.
    std::vector<CamsimJournalEntry> Journal(bool clear = false, int *status = nullptr) const;

private:
    std::string dir_, socket_, state_, log_;
    std::string servicePassword_, adminPassword_;
    std::vector<std::pair<std::string, std::string>> env_;
    pid_t pid_ = -1;
    int exitStatus_ = -1;
};
