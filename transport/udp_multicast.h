// UDP multicast server and sender: one socket per IPv4 interface address joined
// to a group, datagrams handed to a callback on the server's thread and its
// answer sent back unicast; a one-shot send to the WS-Discovery group. Used by
// the manager start (WS-Discovery responder and Hello).
#pragma once

#include <stddef.h>

struct UdpMultiServerCtx;

// One received datagram: (server, socket that received it, that socket's
// interface name, buffer holding the datagram and a terminating NUL, the
// buffer's capacity, sender address in dotted form, user data). Returning 0
// sends strlen(buffer) bytes of the buffer back to the sender from the same
// socket; any other value sends nothing. The callback may overwrite the whole
// buffer up to its capacity.
typedef int (*UdpRecvCallback)(UdpMultiServerCtx *server, int sock, const char *ifName,
                               char *buffer, int bufferLength, const char *senderIp,
                               void *userData);

// Starts the receive thread. -1 ("parameters error") for pollMs <= 9, port <= 10,
// no callback, bufferLength <= 0 or no handle; nothing is started then.
int Utils_UdpMultiServerStart(const char *group, int port, int pollMs, int bufferLength,
                              UdpRecvCallback callback, void *userData, UdpMultiServerCtx **handle);
// Stops the thread, closes every socket, frees the server and clears *handle.
// -1 when there is no running server.
int Utils_UdpMultiServerStop(UdpMultiServerCtx **handle);

// Sends one datagram to 239.255.255.250:3702 through `ifName`. 0 when every
// byte went out, -1 otherwise.
int Utils_SendtoMulticast(const char *data, size_t length, const char *ifName);

// For the callback, about the datagram it is handling: 1 when it was sent to
// the group (a multicast probe), 0 when it was sent to the camera's own
// address or when that is not known.
int Utils_UdpMultiServerToGroup(UdpMultiServerCtx *server);
// For the callback that returns 0: its answer goes out `delayMs` later (at
// most UDP_REPLY_DELAY_MAX_MS) instead of at once, from the same socket to the
// same sender. The thread goes on receiving meanwhile; an answer still waiting
// when the interfaces change or the server stops is dropped, and at most
// UDP_REPLY_PENDING_MAX answers wait at a time (one more is sent at once).
void Utils_UdpMultiServerDeferReply(UdpMultiServerCtx *server, int delayMs);
constexpr int UDP_REPLY_DELAY_MAX_MS = 10000;
constexpr size_t UDP_REPLY_PENDING_MAX = 1024;

// Number of sockets the server holds now (tests: interfaces that come and go).
int Utils_UdpMultiServerSocketCount(UdpMultiServerCtx *server);
