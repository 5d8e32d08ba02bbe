// camsim's server: the Unix socket that modules (through the access library
// stand-in) and camsimctl connect to; one thread, one poll loop. Used by camsim's main.
#pragma once

#include <signal.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sim/camsim_auth.h"
#include "sim/camsim_faults.h"
#include "sim/camsim_journal.h"
#include "sim/camsim_state.h"

class CamsimServer {
public:
    CamsimServer(const CamsimSettings &settings, CamsimState *state);
    ~CamsimServer();
    CamsimServer(const CamsimServer &) = delete;
    CamsimServer &operator=(const CamsimServer &) = delete;

    // Binds and listens. -1 with *error when the socket cannot be made or
    // another camsim already serves it.
    int Start(std::string *error);
    // Serves until *stop becomes non-zero.
    void Run(volatile sig_atomic_t *stop);

private:
    struct Conn;
    struct Deferred {
        int64_t due;
        uint64_t conn;
        std::string bytes;
    };
    struct Forward {
        uint64_t ctlConn;
        uint64_t ctlId;
        int64_t deadline;
    };

    void Accept();
    void ReadFrom(Conn *c);
    void Flush(Conn *c);
    void Close(uint64_t id);
    void Send(Conn *c, cJSON *frame);
    // Appends encoded frames to the connection's output (dropping a peer
    // that reads nothing) and writes what the socket takes.
    void Queue(Conn *c, const std::string &bytes);
    void Reply(Conn *c, uint64_t id, int code, const char *member, cJSON *value, const char *error);
    void HandleFrame(Conn *c, cJSON *frame);
    void HandleCall(Conn *c, cJSON *frame);
    void HandleConfig(Conn *c, cJSON *frame, bool save);
    void HandleControl(Conn *c, cJSON *frame);
    void HandleRestReply(cJSON *frame);
    void RunTimers();
    // Raises or clears an alarm and reports the changed sources to every
    // alarm subscriber; how many were reached, -1 for an unknown kind.
    int SendAlarm(const std::string &kind, int status, int channel);
    void SendEvent(Conn *c, const char *uri, const cJSON *event);
    static bool Subscribed(const Conn *c, const char *uri);
    void SaveState();

    CamsimSettings settings_;
    CamsimState *state_;
    CamsimAuthConfig auth_;
    CamsimJournal journal_;
    CamsimFaults faults_;
    int listenFd_ = -1;
    bool ownsSocket_ = false;
    uint64_t nextConn_ = 1;
    uint64_t nextRest_ = 1;
    std::map<uint64_t, std::unique_ptr<Conn>> conns_;
    std::vector<Deferred> deferred_;
    std::map<uint64_t, Forward> forwards_;
};
