// Unix-domain request server: the web server forwards each HTTP request over a
// stream socket; 4 receive workers wait in accept on the listening socket,
// and the worker that accepts a connection reads its one request and hands
// it to the receive callback, which answers it or returns where the rest of
// it runs; the connection is closed after the reply. Started and stopped by
// the manager.
//
// Requests that may wait run on at most 3 of the workers and beyond them on
// a wait lane of their own; those that pause first wait parked, without a
// thread, until their pause has passed.
//
// Hostile or broken peers are bounded: a connection that sends nothing, or
// does not read its reply, for ONVIF_UDS_IDLE_TIMEOUT_MS is closed; when the
// process runs out of descriptors the oldest idle connection makes room (or,
// with none, accepting rests for a moment), logged once per episode.
#pragma once

#include <stddef.h>

// Where the rest of a request runs, as the receive callback returns it.
enum UdsNextKind {
    UDS_DONE = 0,  // answered (or left unanswered) in the callback
    UDS_WAIT = 1,  // may wait: `run` in place, or on the wait lane
    UDS_PARK = 2,  // parked for `delayMs` with no thread, then `run` on the wait lane
};
// Why a request found no room (its `refuse` answers it, then `drop` releases it).
enum UdsRefusal {
    UDS_LANE_FULL = 0,  // 16 running and the lane's queue full
    UDS_PARK_FULL = 1,  // as many parked as the park holds
    UDS_STOPPING = 2,   // the server stops: no reply can be written
};
struct UdsServer;
// The rest of a request: owns `arg` (releases it).
typedef void (*UdsRunFn)(UdsServer *server, int conn, void *arg);
// Releases `arg` when `run` never runs (refused, peer gone, server stopped).
typedef void (*UdsDropFn)(void *arg);
// Answers a request that found no room; `arg` is still the caller's.
typedef void (*UdsRefuseFn)(UdsServer *server, int conn, void *arg, UdsRefusal why);
struct UdsNext {
    UdsNextKind kind;
    UdsRunFn run;
    UdsDropFn drop;
    UdsRefuseFn refuse;  // may be null: refused requests are closed unanswered
    void *arg;
    unsigned delayMs;  // UDS_PARK
};
inline UdsNext UdsNext_Done() { return UdsNext{UDS_DONE, nullptr, nullptr, nullptr, nullptr, 0}; }

// (server, connection, received bytes, their number, user data) → where
// the rest runs. The bytes are valid during the call only (copy what `run`
// needs into its argument) and are zero-terminated.
//
// UDS_WAIT: requests that may block (device calls) never take the workers
// the others need. On a receive worker `run` runs in place while fewer than
// 3 of the 4 do so (one always stays in accept for the requests that never
// wait, however slow the camera; the share is held until `run` returns); on
// a lane thread (a connection that spoke late) always. Else it runs on the
// wait lane: 16 threads, and 128 waiting (or a quarter of the descriptor
// limit, up to 1024); beyond that, or while the server stops, it is refused.
// UDS_PARK: the connection waits in the server thread's poll set for
// `delayMs`, then `run` runs on the wait lane (it was admitted when it
// parked: the lane's bound does not refuse it then). A peer that hangs up
// meanwhile is closed at once, and so is every parked connection when the
// server stops, `drop(arg)` in place of `run`. The park holds as many as the
// lane's queue; beyond that the request is refused.
// The connection is closed after `run` (or the refusal).
typedef UdsNext (*UdsRecvCallback)(UdsServer *server, int conn, const char *data, int len,
                                   void *userData);

int Utils_UdsServerStart(const char *path, int pollMs, int bufSize, UdsRecvCallback cb,
                         void *userData, UdsServer **handle);
int Utils_UdsServerStop(UdsServer **handle);

// 1 while the server serves, 0 once a stop has begun (or for null).
int Utils_UdsServerIsRunning(const UdsServer *server);
// 0 when every byte was written; -1 when the server is not running or a write failed.
int Utils_UdsSendData(UdsServer *server, int conn, const char *data, size_t len);
