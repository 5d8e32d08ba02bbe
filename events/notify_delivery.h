// Notify delivery to push subscribers: the Notify request of one alarm
// event, an ordered queue of Notify messages per subscriber, and the
// delivery that sends each subscriber its messages one at a time, in the
// order the alarms changed, every subscriber at once: a fresh TCP
// connection per Notify, the request written whole, the subscriber's answer
// read to its end, then the connection closed. A subscriber that cannot be
// reached delays only its own messages and is removed; one the camera has
// no socket for keeps them for a later try.
// Queued by the alarm cache (under the main loop's dispatch lock) and the
// periodic pass; the delivery runs as async task 5, one at a time, never on
// the loop thread or in the alarm callback.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "events/alarm_cache.h"
#include "events/subscription_list.h"

// A connection that is not established by then fails.
constexpr int NOTIFY_CONNECT_TIMEOUT_MS = 5000;
// After the connect: the request written whole and the subscriber's answer
// read within this time (an answer that does not show its end, from a
// consumer that keeps the connection, is cut there).
constexpr int NOTIFY_ANSWER_TIMEOUT_MS = 5000;
// Notify messages waiting per subscriber besides the one in flight; beyond
// it the oldest change of the same kind and its undoing are dropped (the
// subscriber still ends on the camera's state).
constexpr size_t NOTIFY_QUEUE_MAX = 32;
// Connections open at a time, all subscribers together.
constexpr size_t NOTIFY_MAX_OPEN = 64;

// The whole request (head and body) of a Notify of `event` to `node`;
// `timeText` is the messages' UtcTime.
std::string HttpRsp_NotifyRequest(const OnvifEventNode &node, const AlarmEvent &event,
                                  const std::string &timeText);

enum NotifyOutcome {
    NOTIFY_PENDING = 0,
    NOTIFY_ANSWERED,   // sent; the subscriber answered 2xx
    NOTIFY_REFUSED,    // sent; the subscriber answered another status (or not HTTP)
    NOTIFY_NO_ANSWER,  // sent; no status line within the bound, or closed without one
    NOTIFY_FAILED,     // not connected, or the request not written whole
    NOTIFY_DEFERRED,  // not tried: the camera is short of sockets (EMFILE, ENFILE, ENOBUFS, ENOMEM)
};

struct NotifyTarget {
    OnvifEventNode node;  // where to (host as a dotted IPv4 address, port)
    std::string request;  // what to send
    NotifyOutcome outcome = NOTIFY_PENDING;
    int status = 0;  // the answer's status code (0 without one)
    bool Delivered() const {
        return outcome != NOTIFY_PENDING && outcome != NOTIFY_FAILED && outcome != NOTIFY_DEFERRED;
    }
};

// Sends every target's request at once (at most NOTIFY_MAX_OPEN connections
// open), reads each answer and closes; sets each target's outcome. The
// connection steps are logged under "ConnectAndSend". Returns how many were
// not sent (NOTIFY_FAILED or NOTIFY_DEFERRED).
int ConnectAndSend(std::vector<NotifyTarget> *targets, int connectMs = NOTIFY_CONNECT_TIMEOUT_MS,
                   int answerMs = NOTIFY_ANSWER_TIMEOUT_MS);

// What the first bytes of a consumer's answer to a Notify say: `data` is
// what was kept of it (its start), `received` how many bytes arrived in
// all. The status is that of an "HTTP/x.y NNN" status line (0 without
// one); the answer is complete once its head and its body are in: the
// bytes its Content-Length announces, or a chunked body to its last chunk
// and trailer (a 204 or 304 has no body; any other ends only when the
// consumer closes). Interim 1xx answers before it (but 101) are passed
// over: the status is the final answer's.
struct NotifyAnswer {
    bool statusLine;  // a first line ended by CR LF has arrived
    int status;
    bool complete;
};
NotifyAnswer NotifyAnswer_Read(const char *data, size_t len, size_t received);

// One Notify of `event` to `node`, now: 0 when it was sent, -1 otherwise.
int HttpRsp_PostMotionNotify(const OnvifEventNode &node, const AlarmEvent &event);

// Manager start and stop (and the exit): while closed nothing is queued,
// and a running delivery drops what waits and returns.
void NotifyDelivery_Open(void);
void NotifyDelivery_Close(void);

// Appends a Notify of `event`, stamped with `time` (the second the alarm
// changed), to the queue of every subscriber in `subscribers` (copies of
// the push subscriptions, taken when the next serial was `nextSerial`);
// subscribers no longer among them lose their queue, but one that
// subscribed after the copy keeps its own. Retries subscribers held back by
// a shortage of sockets. Starts the delivery task when none runs. No
// network I/O.
void NotifyDelivery_Queue(const std::vector<OnvifEventNode> &subscribers, uint64_t nextSerial,
                          const AlarmEvent &event, int64_t time);
// How many changes of `kind` were queued so far.
uint64_t NotifyDelivery_Changes(int32_t kind);
// The periodic repeat of an active alarm: queued only if no change of its
// kind was queued since `changes` was read (the cache copy the repeat comes
// from may be older than that change), and only to subscribers with no
// Notify of that kind waiting or in flight. `subscribers` and `nextSerial`
// as for NotifyDelivery_Queue.
void NotifyDelivery_Repeat(const std::vector<OnvifEventNode> &subscribers, uint64_t nextSerial,
                           const AlarmEvent &event, int64_t time, uint64_t changes);
// The periodic pass: subscribers held back by a shortage of sockets are
// tried again.
void NotifyDelivery_Retry(void);
// Task 5: delivers until nothing waits and nothing is in flight, or the
// delivery is closed. One subscriber's messages go one at a time, in order;
// a subscriber whose connect or send fails is removed from the subscription
// list ("notify send to %s %d failed, remove node") with what it had
// waiting; an answer other than 2xx (or none), and one that was cut at the
// bound, is logged once per subscriber. When no socket can be had, the
// subscriber keeps its place and its queue until the next change or
// periodic pass; that is logged once until a socket is had again.
void NotifyDelivery_Run(int connectMs = NOTIFY_CONNECT_TIMEOUT_MS,
                        int answerMs = NOTIFY_ANSWER_TIMEOUT_MS);
// Messages waiting or in flight, all subscribers together.
size_t NotifyDelivery_Backlog(void);

// Test seam: while `err` is not 0, every Notify socket fails with that error.
void NotifyDelivery_FailSocketsForTest(int err);
