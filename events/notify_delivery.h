// Notify delivery to push subscribers: the Notify request of one alarm
// event and its POST over a fresh TCP connection per subscriber, all
// subscribers of a pass at once, every connect and send bounded in time.
// Called by the single-event send and the periodic notification pass
// (async task threads only: never the loop thread or the alarm callback).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "events/alarm_cache.h"
#include "events/subscription_list.h"

// A connection that is not established by then fails; so does a request
// not written whole within the same time after connecting.
constexpr int NOTIFY_CONNECT_TIMEOUT_MS = 5000;
constexpr int NOTIFY_SEND_TIMEOUT_MS = 5000;

// The whole request (head and body) of a Notify of `event` to `node`;
// `timeText` is the messages' UtcTime.
std::string HttpRsp_NotifyRequest(const OnvifEventNode &node, const AlarmEvent &event,
                                  const std::string &timeText);

struct NotifyTarget {
    OnvifEventNode node;  // where to (host as a dotted IPv4 address, port)
    std::string request;  // what to send
    bool delivered = false;
};

// Sends every target's request: connects to all at once (at most 64 open
// at a time), writes each request whole and closes; the subscriber's answer
// is not read. Sets `delivered` on the targets whose request was written;
// the connection steps are logged under "ConnectAndSend". Returns how many
// failed.
int ConnectAndSend(std::vector<NotifyTarget> *targets, int connectMs = NOTIFY_CONNECT_TIMEOUT_MS,
                   int sendMs = NOTIFY_SEND_TIMEOUT_MS);

// One Notify of `event` to `node`: 0 when it was sent, -1 otherwise.
int HttpRsp_PostMotionNotify(const OnvifEventNode &node, const AlarmEvent &event);
