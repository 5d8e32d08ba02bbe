// Unix-domain request server: the web server forwards each HTTP request over a
// stream socket; one thread accepts and polls, a pool of 4 receive workers
// reads one request per connection and hands it to the receive callback, which
// writes the reply. Started and stopped by the manager.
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
// 1 while the server serves, 0 once a stop has begun (or for null).
int Utils_UdsServerIsRunning(const UdsServer *server);
// 0 when every byte was written; -1 when the server is not running or a write failed.
int Utils_UdsSendData(UdsServer *server, int conn, const char *data, size_t len);
