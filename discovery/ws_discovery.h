// WS-Discovery: the decision on each datagram that reaches the discovery
// group (manager state, silence file, recorder marker, probe test, answer rate
// per sender), the ProbeMatches answer and the Hello of the manager start.
// Called by the UDP multicast server (its callback) and the manager start.
#pragma once

#include <stdint.h>

#include <string>

#include "runtime/manager_context.h"

struct UdpMultiServerCtx;

// Longest MessageID a probe may carry; a longer one is not answered (cutting
// it would relate the answer to a different message). Types have no bound.
constexpr size_t DISCOVERY_PROBE_TEXT_MAX = 63;

// The PTZ scope item, or "" when the camera can neither pan nor zoom.
const char *Discovery_PtzScope(const DeviceKind &kind);

// The Hello text for the interface data and HTTP port. `name` is the
// camera's (the identity record's DeviceName), announced as GetScopes shows it.
std::string Discovery_HelloText(const char *mac, const char *ip, int httpPort,
                                const DeviceKind &kind, const char *name = "");
// Sends one Hello for the interface data and HTTP port on ifName (the
// manager start reads them). The send's result.
int Discovery_SendHello(const char *ifName, const char *mac, const char *ip, int httpPort,
                        const DeviceKind &kind, const char *name = "");

// Overwrites the buffer with the ProbeMatches for the probe it holds: 0, or
// -1 when the datagram is not answered (not XML, no MessageID or Types text,
// a MessageID too long, or an answer that would not fit the buffer).
int XmlParser_UdpDiscovery(char *buffer, int capacity, const char *mac, const char *ip,
                           int httpPort, const DeviceKind &kind, const char *cameraName = "");

// Everything the datagram decision reads from around it. The daemon fills it
// from the manager, the settings and the interfaces; tests and the fuzz
// target bring their own.
struct DiscoveryEnv {
    int32_t state;       // manager state; answers only when started (2)
    OnvifCfgStruct cfg;  // authEnable, adaptiveIp, fixedIp
    DeviceKind kind;
    const char *name;           // the camera's name for the name scope (null: empty)
    const char *silenceFile;    // while it exists, nothing is answered
    int answersPerSecond;       // per sender address; 0 or less: no bound
    int answersPerSecondTotal;  // the camera's, all senders together; 0 or less: no bound
    // The receiving interface's MAC (discovery form) and address; 0 or -1.
    int (*netInfo)(const char *ifName, char *mac, char *addr);
    // The web server's HTTP port; 0 or -1.
    int (*httpPort)(int *port);
    // Runs the adaptive-IP check for a probe that may start it.
    void (*adaptiveIp)(const char *ifName, const char *senderIp);
    uint64_t nowMs;  // monotonic time of the datagram (the answer-rate bound)
    // The socket that received it: a probe's copies on the camera's other
    // sockets (one per address) count as that one probe.
    int sock;
};

// One datagram: 0 with the ProbeMatches in the buffer, -1 for no answer.
int Discovery_HandleDatagram(const DiscoveryEnv &env, const char *ifName, char *buffer,
                             int capacity, const char *senderIp);

// How long the answer to a probe waits: a random part of maxDelayMs (0 to
// maxDelayMs, from `random`) for a probe sent to the group, 0 for one sent
// to the camera's address or without a delay set. Many cameras that see one
// multicast probe then do not answer all in the same few milliseconds.
int Discovery_AnswerDelayMs(int maxDelayMs, bool toGroup, uint32_t random);

// The UDP server's callback: the decision with the daemon's environment; an
// answer to a multicast probe is sent after Discovery_AnswerDelayMs.
int UdpMultiServerCallBack(UdpMultiServerCtx *server, int sock, const char *ifName, char *buffer,
                           int bufferLength, const char *senderIp, void *userData);

// Test seam: forget every sender of the answer-rate bounds and the log gate.
void Discovery_ResetAnswerRateForTest(void);
