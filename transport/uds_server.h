// Unix-domain request server: the web server forwards each HTTP request over a
// stream socket; 4 receive workers wait in accept on the listening socket,
// and the worker that accepts a connection reads its one request, hands it
// to the receive callback, which writes the reply, and closes it.
// Started and stopped by the manager.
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

struct UdsServer;

// (server, connection, received bytes, their number, user data). The bytes are
// valid during the call only and are zero-terminated unless the buffer is full.
typedef void (*UdsRecvCallback)(UdsServer *server, int conn, const char *data, int len,
                                void *userData);

int Utils_UdsServerStart(const char *path, int pollMs, int bufSize, UdsRecvCallback cb,
                         void *userData, UdsServer **handle);
int Utils_UdsServerStop(UdsServer **handle);

// The wait lane: hands the rest of a request off its receive worker, so
// that requests which may block (device calls, pauses) never take the
// workers that the others need. `fn(server, conn, arg)` then runs on a lane
// thread and the connection is closed after it; `fn` owns `arg`. Call only
// from the receive callback, for the connection it was given; the received
// bytes are not valid in `fn` (copy what it needs into `arg`). 0 when the
// lane took the request; -1 when it is full (16 running, and 128 waiting, or
// a quarter of the descriptor limit up to 1024) or the server stops: the
// caller still owns `arg` and answers the request itself.
typedef void (*UdsDeferFn)(UdsServer *server, int conn, void *arg);
int Utils_UdsDefer(UdsServer *server, int conn, UdsDeferFn fn, void *arg);
// Before handing a request that may wait to the wait lane: 1 when it may
// run on in place instead, which saves the hand-over's wake-up. A receive
// worker may while fewer than 3 of the 4 do so, so that one always stays
// in accept for the requests that never wait, however slow the camera; it
// holds that share until the receive callback returns. A lane thread (a
// connection that spoke late) always may. 0: hand it to the lane. Same
// calling rule as Utils_UdsDefer.
int Utils_UdsRunInPlace(UdsServer *server, int conn);
// The wait lane after a pause, with no thread waiting: the connection is
// parked in the server thread's poll set for `delayMs`, then `fn` runs on
// the wait lane as with Utils_UdsDefer. A peer that hangs up meanwhile is
// closed at once, and so is every parked connection when the server stops:
// `drop(arg)` (when given) then releases `arg` in place of `fn`. Same
// calling rule as Utils_UdsDefer. 0 when parked; -1 when the park is full
// (as many as the lane's queue holds) or the server stops: the caller
// still owns `arg` and answers the request itself.
typedef void (*UdsDropFn)(void *arg);
int Utils_UdsDeferAfter(UdsServer *server, int conn, unsigned delayMs, UdsDeferFn fn,
                        UdsDropFn drop, void *arg);
// 1 while the server serves, 0 once a stop has begun (or for null).
int Utils_UdsServerIsRunning(const UdsServer *server);
// 0 when every byte was written; -1 when the server is not running or a write failed.
int Utils_UdsSendData(UdsServer *server, int conn, const char *data, size_t len);
