// Notify requests and their delivery over TCP with bounded connects and
// sends. Called by the event notification passes on async task threads.
#include "events/notify_delivery.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>

#include "events/event_clock.h"
#include "events/event_templates.h"
#include "platform/common_log.h"
#include "platform/common_sys.h"
#include "runtime/settings.h"
#include "soap/envelope.h"
#include "soap/xml_escape.h"
#include "transport/unique_fd.h"

namespace {

// Builds Notify requests and posts them to many subscribers at once from a single thread, using
// non-blocking sockets and poll. ConnectAndSend keeps at most this many connections open: Start
// begins a connect, poll waits until a socket is writable, Advance checks the connect and Write
// sends what the socket takes. Connecting and sending have separate deadlines. A finished, failed
// or overdue connection leaves the set and a waiting target takes its place. The outcome is left
// in each target's delivered flag, and success means the whole request was handed to the socket,
// as no reply is read.
constexpr size_t kMaxInFlight = 64;

// Passes the same function name to the log whichever helper writes the line.
#define CONNECT_LOG(lvl, tag, ...) LOG_AS(lvl, tag, "ConnectAndSend", __VA_ARGS__)

// One connection in progress. target is an index into the caller's vector, and sent is the offset
// of the next request byte to write. deadline limits the connect while connected is false and the
// whole sending afterwards.
struct Flight {
    size_t target;
    UniqueFd fd;
    bool connected = false;
    size_t sent = 0;
    uint64_t deadline = 0;
};

// Reads the system counter directly and not EventClock_NowMs, so a replaced event clock does not
// move the deadlines here.
uint64_t NowMs() { return Common_GetSystemCount64(); }

// Opens a non-blocking socket and starts its connect. false when the target
// failed at once.
bool Start(const NotifyTarget &target, Flight *flight, int connectMs, int sendMs) {
    struct sockaddr_in addr;
    memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(target.node.port));
    // Takes dotted IPv4 text only, the same reading as in ConsumerAddress_Parse. No name is looked
    // up, so this step cannot block.
    if (inet_pton(AF_INET, target.node.host, &addr.sin_addr) != 1) {
        CONNECT_LOG(COMMON_LOG_DEBUG, "[DEBUG]", "%s is not an IPv4 address\n", target.node.host);
        return false;
    }
    // Non-blocking from the start, so that connect returns at once and one slow subscriber does
    // not hold up the others. The close-on-exec flag keeps the socket out of programs started by
    // the process.
    flight->fd.Reset(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!flight->fd.Valid()) {
        CONNECT_LOG(COMMON_LOG_WARN, "[WARN ]", "socket create failed.\n");
        return false;
    }
    int one = 1;
    setsockopt(flight->fd.Get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // A connect can complete at once. The flight then skips the connect phase and gets the send
    // deadline, and its first bytes go out after the next poll.
    if (connect(flight->fd.Get(), reinterpret_cast<struct sockaddr *>(&addr), sizeof addr) == 0) {
        flight->connected = true;
        flight->deadline = NowMs() + static_cast<uint64_t>(sendMs);
        return true;
    }
    // EINPROGRESS is the normal answer of a non-blocking connect. Any other error means this
    // target has failed, and the caller counts it without giving it a place.
    if (errno != EINPROGRESS) return false;
    flight->deadline = NowMs() + static_cast<uint64_t>(connectMs);
    return true;
}

// Writes what the socket takes. 1 done, 0 more to write, -1 failed.
int Write(const NotifyTarget &target, Flight *flight) {
    while (flight->sent < target.request.size()) {
        // MSG_NOSIGNAL turns a connection closed by the peer into an EPIPE error, where SIGPIPE
        // would by default end the process. A partial send is normal: if 2000 of 3000 bytes are
        // taken, sent becomes 2000 and the next attempt offers the last 1000.
        ssize_t n = send(flight->fd.Get(), target.request.data() + flight->sent,
                         target.request.size() - flight->sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            flight->sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // The socket buffer is full. The flight stays open and continues from sent when poll
        // reports room again.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
        // A return of 0 sets no errno, so a stale value would be logged without this substitute.
        int err = n < 0 ? errno : EPIPE;
        CONNECT_LOG(COMMON_LOG_WARN, "[WARN ]", "send error[%d](%s)\n", err, strerror(err));
        return -1;
    }
    return 1;
}

// The socket became writable (or failed): 1 done, 0 in progress, -1 failed.
int Advance(const NotifyTarget &target, Flight *flight, int sendMs) {
    if (!flight->connected) {
        int err = 0;
        socklen_t len = sizeof err;
        // poll reports a failed connect as an event too, so an event alone does not prove a
        // connection. SO_ERROR holds the real outcome, with 0 for success.
        if (getsockopt(flight->fd.Get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
        if (err != 0) {
            CONNECT_LOG(COMMON_LOG_DEBUG, "[DEBUG]", "connect to %s:%d: %s\n", target.node.host,
                        target.node.port, strerror(err));
            return -1;
        }
        flight->connected = true;
        // Sending gets its full time however long the connect took. The deadline is set once and
        // not extended by progress, so a subscriber that reads very slowly cannot hold its place
        // for longer than sendMs.
        flight->deadline = NowMs() + static_cast<uint64_t>(sendMs);
    }
    return Write(target, flight);
}

// Prints a delivered request to the console in green, provided the configured debug file exists.
// The check is made on every call, so the output can be switched while the process runs.
void Dump(const NotifyTarget &target) {
    if (Common_File_IsExist(Settings_Get().debugFile.c_str()) != 1) return;
    printf("\33[0;32m%s:%d @%s@\n", target.node.host, target.node.port, target.request.c_str());
    printf("\33[0m");
    fflush(stdout);
}

}  // namespace

// Builds the complete request text, head and body. The body comes first because the head states
// its length in bytes.
std::string HttpRsp_NotifyRequest(const OnvifEventNode &node, const AlarmEvent &event,
                                  const std::string &timeText) {
    const char *value = event.state >= 1 ? "true" : "false";
    const char *time = timeText.c_str();
    // The motion template holds two messages, so time, operation and value are passed twice. Any
    // kind other than motion gets the tamper message, so callers have to pass one of the two
    // kinds.
    std::string messages = event.kind == ALARM_EVENT_MOTION
                               ? StrFormat(ONVIF_HTTP_NOTIFY_MSG_MOTION, time, "Changed", value,
                                           time, "Changed", value)
                               : StrFormat(ONVIF_HTTP_NOTIFY_MSG_HIDE, time, "Changed", value);
    // Host and path are escaped here because they land inside XML. The head below takes them
    // unescaped: a path "a?x=1&y=2" reads "&amp;" in wsa5:To but stays as it is in the request
    // line.
    std::string body = StrFormat(ONVIF_HTTP_NOTIFY_BODY, XmlEscape(node.host).c_str(), node.port,
                                 XmlEscape(node.path).c_str(), messages.c_str());
    std::string request = StrFormat(ONVIF_HTTP_NOTIFY_HEADER, node.path, node.host, node.port,
                                    static_cast<int>(body.size()));
    request += body;
    return request;
}

// Blocks until every started target is delivered, has failed or is overdue, and returns the number
// of failures. The vector must keep its size during the call, since flights refer to targets by
// index.
int ConnectAndSend(std::vector<NotifyTarget> *targets, int connectMs, int sendMs) {
    std::vector<Flight> flights;
    flights.reserve(kMaxInFlight);
    std::vector<struct pollfd> fds;
    fds.reserve(kMaxInFlight);
    size_t next = 0;
    int failed = 0;
    for (;;) {
        // Fills the free places at the start of every round. With 100 targets that all start, 64
        // go first and the other 36 follow as places become free. A target that fails in Start
        // takes no place, so the loop moves straight on to the next.
        while (flights.size() < kMaxInFlight && next < targets->size()) {
            Flight flight;
            flight.target = next++;
            if (Start((*targets)[flight.target], &flight, connectMs, sendMs))
                flights.push_back(std::move(flight));
            else
                ++failed;
        }
        // The loop above stops with a free place only when no target is left, so an empty set
        // means that all the work is done.
        if (flights.empty()) break;

        uint64_t now = NowMs();
        uint64_t soonest = UINT64_MAX;
        fds.clear();
        for (const Flight &f : flights) {
            fds.push_back({f.fd.Get(), POLLOUT, 0});
            if (f.deadline < soonest) soonest = f.deadline;
        }
        // Sleeps no longer than the nearest deadline: at 4800 with deadlines 5000 and 5300 the
        // wait is 200 ms. A deadline already passed gives 0, so poll just looks and returns. A
        // negative value would make it wait without limit.
        int waitMs = soonest > now ? static_cast<int>(soonest - now) : 0;
        int ready = poll(fds.data(), fds.size(), waitMs);
        // An interrupted poll is no failure. The round goes on with ready below 0, so no events
        // are read but deadlines are still checked.
        if (ready < 0 && errno != EINTR) {
            CONNECT_LOG(COMMON_LOG_WARN, "[WARN ]", "poll failed: %s\n", strerror(errno));
            failed += static_cast<int>(flights.size());
            break;
        }
        // Read again, because poll may have used up the whole wait and the earlier value would
        // miss the deadlines that passed meanwhile.
        now = NowMs();
        std::vector<Flight> open;
        open.reserve(kMaxInFlight);
        // fds[i] describes flights[i], so flights must keep its order until the loop ends. Those
        // still in progress are moved to a second vector instead of erasing the others in place.
        for (size_t i = 0; i < flights.size(); ++i) {
            Flight &f = flights[i];
            NotifyTarget &target = (*targets)[f.target];
            int state = 0;
            // Any event counts, not just POLLOUT: errors and hang-ups are reported without being
            // asked for, and Advance finds out what happened.
            if (ready > 0 && fds[i].revents != 0) state = Advance(target, &f, sendMs);
            // Checked after Advance, so a request completed in this round counts as delivered even
            // when its time has just run out. A connect completed in this round is measured
            // against its new send deadline.
            if (state == 0 && now >= f.deadline) {
                if (!f.connected)
                    CONNECT_LOG(COMMON_LOG_WARN, "[WARN ]", "connect failed %d\n", 0);
                else
                    CONNECT_LOG(COMMON_LOG_WARN, "[WARN ]", "send error[%d](%s)\n", ETIMEDOUT,
                                strerror(ETIMEDOUT));
                state = -1;
            }
            if (state == 0) {
                open.push_back(std::move(f));
            } else if (state > 0) {
                target.delivered = true;
                Dump(target);
            } else {
                ++failed;
            }
        }
        // Keeps the unfinished flights for the next round. The finished ones remain in the old
        // vector, which is destroyed at the end of this round.
        flights.swap(open);
    }
    return failed;
}

// Sends one event to one node through the same path as the group send, with the default time
// limits. It reports failure as -1 and leaves the subscription itself untouched.
int HttpRsp_PostMotionNotify(const OnvifEventNode &node, const AlarmEvent &event) {
    std::vector<NotifyTarget> one(1);
    one[0].node = node;
    one[0].request = HttpRsp_NotifyRequest(node, event, EventClock_UtcText(EventClock_Now()));
    return ConnectAndSend(&one) == 0 ? 0 : -1;
}
