// Notify requests, the per-subscriber queues and their delivery over TCP
// with bounded connects, sends and answers. Queued by the alarm cache and
// the periodic pass; delivered by async task 5.
#include "events/notify_delivery.h"

#include <arpa/inet.h>
#include <ctype.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>

#include "events/event_clock.h"
#include "events/event_templates.h"
#include "platform/common_log.h"
#include "platform/common_sys.h"
#include "runtime/async_task.h"
#include "runtime/manager_context.h"
#include "runtime/settings.h"
#include "soap/envelope.h"
#include "soap/xml_escape.h"
#include "transport/unique_fd.h"

namespace {

// Passes the same function name to the log whichever helper writes the line.
#define CONNECT_LOG(lvl, tag, ...) LOG_AS(lvl, tag, "ConnectAndSend", __VA_ARGS__)

// What is kept of an answer: its head, and a short body (an answer that is
// longer is read to its end or the bound, and not kept; a chunked one whose
// end lies beyond it runs to the bound).
constexpr size_t kAnswerKeep = 4096;

// Reads the system counter directly and not EventClock_NowMs, so a replaced event clock does not
// move the deadlines here.
uint64_t NowMs() { return Common_GetSystemCount64(); }

// Set by the test seam: the error every Notify socket fails with (0 none).
std::atomic<int> s_socket_fault{0};

// No socket for want of descriptors, memory or a free local port: the
// camera's shortage, not the consumer's fault.
bool LocalShortage(int err) {
    return err == EMFILE || err == ENFILE || err == ENOBUFS || err == ENOMEM ||
           err == EADDRNOTAVAIL;
}

// One Notify on its way: connect, write the request, read the answer.
class Flight {
public:
    // Opens a non-blocking socket and starts the connect. NOTIFY_PENDING
    // when on its way; NOTIFY_FAILED when the Notify failed at once;
    // NOTIFY_DEFERRED when the camera had no socket or no local port (Error()
    // tells why).
    NotifyOutcome Start(const OnvifEventNode &node, std::string request, int connectMs,
                        int answerMs) {
        request_ = std::move(request);
        answerMs_ = answerMs;
        struct sockaddr_in addr;
        memset(&addr, 0, sizeof addr);
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(node.port));
        if (inet_pton(AF_INET, node.host, &addr.sin_addr) != 1) {
            CONNECT_LOG(COMMON_LOG_DEBUG, "[DEBUG]", "%s is not an IPv4 address\n", node.host);
            return NOTIFY_FAILED;
        }
        const int fault = s_socket_fault.load(std::memory_order_relaxed);
        // The seam fails each call where its error arises: out of local ports at connect.
        const bool connectFault = fault == EADDRNOTAVAIL;
        fd_.Reset(fault == 0 || connectFault
                      ? socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)
                      : -1);
        if (!fd_.Valid()) {
            error_ = fault != 0 ? fault : errno;
            if (LocalShortage(error_)) return NOTIFY_DEFERRED;
            CONNECT_LOG(COMMON_LOG_WARN, "[WARN ]", "socket create failed.\n");
            return NOTIFY_FAILED;
        }
        int one = 1;
        setsockopt(fd_.Get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        const int rc = connectFault ? (errno = fault, -1)
                                    : connect(fd_.Get(), reinterpret_cast<struct sockaddr *>(&addr),
                                              sizeof addr);
        if (rc == 0) {
            Connected();
            return NOTIFY_PENDING;
        }
        if (errno != EINPROGRESS) {
            error_ = errno;
            if (LocalShortage(error_)) return NOTIFY_DEFERRED;
            CONNECT_LOG(COMMON_LOG_DEBUG, "[DEBUG]", "connect to %s:%d: %s\n", node.host, node.port,
                        strerror(errno));
            return NOTIFY_FAILED;
        }
        phase_ = kConnecting;
        deadline_ = NowMs() + static_cast<uint64_t>(connectMs);
        return NOTIFY_PENDING;
    }

    int Fd() const { return fd_.Get(); }
    short Events() const { return phase_ == kAnswer ? POLLIN : POLLOUT; }
    uint64_t Deadline() const { return deadline_; }
    int Status() const { return status_; }
    int Error() const { return error_; }
    // The answer showed no end and the connection stayed open: the bound cut it.
    bool Cut() const { return cut_; }
    const std::string &Request() const { return request_; }

    // After a poll: `revents` of the socket. NOTIFY_PENDING while on its way.
    NotifyOutcome Step(short revents, uint64_t now) {
        if (phase_ == kConnecting) {
            if (revents == 0) {
                if (now < deadline_) return NOTIFY_PENDING;
                CONNECT_LOG(COMMON_LOG_WARN, "[WARN ]", "connect failed %d\n", 0);
                return NOTIFY_FAILED;
            }
            int err = 0;
            socklen_t len = sizeof err;
            if (getsockopt(fd_.Get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
            if (err != 0) {
                CONNECT_LOG(COMMON_LOG_DEBUG, "[DEBUG]", "connect: %s\n", strerror(err));
                return NOTIFY_FAILED;
            }
            Connected();
        }
        if (phase_ == kSending) {
            int state = Write();
            if (state < 0) return NOTIFY_FAILED;
            if (state == 0) {
                if (now < deadline_) return NOTIFY_PENDING;
                CONNECT_LOG(COMMON_LOG_WARN, "[WARN ]", "send error[%d](%s)\n", ETIMEDOUT,
                            strerror(ETIMEDOUT));
                return NOTIFY_FAILED;
            }
            phase_ = kAnswer;
            return NOTIFY_PENDING;  // the answer comes with a later poll
        }
        if (revents != 0 && Read()) return Outcome();
        if (now < deadline_) return NOTIFY_PENDING;
        const NotifyOutcome outcome = Outcome();
        cut_ = outcome != NOTIFY_NO_ANSWER;
        return outcome;
    }

private:
    enum Phase { kConnecting, kSending, kAnswer };

    void Connected() {
        phase_ = kSending;
        deadline_ = NowMs() + static_cast<uint64_t>(answerMs_);
    }

    // Writes what the socket takes. 1 done, 0 more to write, -1 failed.
    int Write() {
        while (sent_ < request_.size()) {
            ssize_t n = send(fd_.Get(), request_.data() + sent_, request_.size() - sent_,
                             MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                sent_ += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
            int err = n < 0 ? errno : EPIPE;
            CONNECT_LOG(COMMON_LOG_WARN, "[WARN ]", "send error[%d](%s)\n", err, strerror(err));
            return -1;
        }
        return 1;
    }

    // Reads what has arrived. true when the answer is complete: the peer
    // closed, or NotifyAnswer_Read sees its end.
    bool Read() {
        char buf[2048];
        for (;;) {
            ssize_t n = recv(fd_.Get(), buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0) {
                received_ += static_cast<size_t>(n);
                if (answer_.size() < kAnswerKeep)
                    answer_.append(buf,
                                   std::min(static_cast<size_t>(n), kAnswerKeep - answer_.size()));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return AnswerComplete();
            return true;  // closed or reset
        }
    }

    bool AnswerComplete() const {
        return NotifyAnswer_Read(answer_.data(), answer_.size(), received_).complete;
    }

    NotifyOutcome Outcome() {
        const NotifyAnswer answer = NotifyAnswer_Read(answer_.data(), answer_.size(), received_);
        status_ = answer.status;
        if (!answer.statusLine) return NOTIFY_NO_ANSWER;
        return status_ >= 200 && status_ < 300 ? NOTIFY_ANSWERED : NOTIFY_REFUSED;
    }

    UniqueFd fd_;
    Phase phase_ = kSending;
    std::string request_;
    size_t sent_ = 0;
    std::string answer_;
    size_t received_ = 0;
    int status_ = 0;
    int error_ = 0;
    bool cut_ = false;
    int answerMs_ = NOTIFY_ANSWER_TIMEOUT_MS;
    uint64_t deadline_ = 0;
};

void Dump(const OnvifEventNode &node, const std::string &request) {
    if (Common_File_IsExist(Settings_Get().debugFile.c_str()) != 1) return;
    printf("\33[0;32m%s:%d @%s@\n", node.host, node.port, request.c_str());
    printf("\33[0m");
    fflush(stdout);
}

// Waits for the flights' sockets (and `wakeFd` when valid) until the next
// deadline; then steps every flight. Finished ones are handed to `done`
// (index, outcome) and removed from `flights`.
template <typename Item, typename Done>
void PollFlights(std::vector<Item> *flights, int wakeFd, Done done) {
    std::vector<struct pollfd> fds;
    fds.reserve(flights->size() + 1);
    uint64_t now = NowMs();
    uint64_t soonest = UINT64_MAX;
    for (const Item &item : *flights) {
        fds.push_back({item.flight.Fd(), item.flight.Events(), 0});
        soonest = std::min(soonest, item.flight.Deadline());
    }
    if (wakeFd >= 0) fds.push_back({wakeFd, POLLIN, 0});
    int waitMs = soonest > now ? static_cast<int>(std::min<uint64_t>(soonest - now, 60000)) : 0;
    int ready = poll(fds.data(), fds.size(), waitMs);
    if (ready < 0 && errno != EINTR) {
        CONNECT_LOG(COMMON_LOG_WARN, "[WARN ]", "poll failed: %s\n", strerror(errno));
        Common_Sleep(0, 10000);
    }
    if (wakeFd >= 0 && ready > 0 && fds.back().revents != 0) {
        uint64_t count = 0;
        if (read(wakeFd, &count, sizeof count) < 0) {}
    }
    now = NowMs();
    std::vector<Item> open;
    open.reserve(flights->size());
    for (size_t i = 0; i < flights->size(); ++i) {
        Item &item = (*flights)[i];
        short revents = ready > 0 ? fds[i].revents : 0;
        NotifyOutcome outcome = item.flight.Step(revents, now);
        if (outcome == NOTIFY_PENDING)
            open.push_back(std::move(item));
        else
            done(item, outcome);
    }
    flights->swap(open);
}

// ---- the per-subscriber queues ----

struct QueuedNotify {
    AlarmEvent event;
    int64_t time;  // the second of the alarm change (or of the repeat)
};

struct Outbox {
    OnvifEventNode node;  // the subscriber (its serial names it)
    std::deque<QueuedNotify> waiting;
    int32_t inFlightKind = 0;  // the kind of the Notify on its way, 0 none
    bool warned = false;       // a bad answer of this subscriber was logged
    bool warnedCut = false;    // an answer cut at the bound was logged
};

// Serials of subscribers removed after a failed Notify that a queueing with
// an older copy of the list must not bring back (serials are never reused).
constexpr size_t kRemovedKept = 128;

struct Delivery {
    std::mutex lock;
    bool open = false;
    bool running = false;  // a delivery task is queued or running
    uint64_t changes[3] = {0, 0, 0};
    std::vector<Outbox> outboxes;
    size_t cursor = 0;  // where the next round of starts begins
    std::deque<uint64_t> removed;
    bool held = false;      // no socket was had: no start until the next change or pass
    bool shortage = false;  // sockets are short: logged once until one is had
    UniqueFd wake;          // eventfd: new messages for the running delivery
};
Delivery s_delivery;

size_t KindIndex(int32_t kind) { return kind == ALARM_EVENT_MOTION ? 1 : 2; }

void WakeLocked() {
    if (!s_delivery.wake.Valid()) return;
    uint64_t one = 1;
    if (write(s_delivery.wake.Get(), &one, sizeof one) < 0) {}
}

Outbox *FindLocked(uint64_t serial) {
    for (Outbox &box : s_delivery.outboxes)
        if (box.node.serial == serial) return &box;
    return nullptr;
}

// Drops the queues of subscribers removed from the list (Unsubscribe, the
// sweep) since the last queueing: `serials` are the list's push subscribers
// when the next serial was `nextSerial`; a queue made after that look stays.
void PruneLocked(const std::vector<uint64_t> &serials, uint64_t nextSerial) {
    std::vector<Outbox> &boxes = s_delivery.outboxes;
    boxes.erase(std::remove_if(boxes.begin(), boxes.end(),
                               [&](const Outbox &box) {
                                   return box.node.serial < nextSerial &&
                                          std::find(serials.begin(), serials.end(),
                                                    box.node.serial) == serials.end();
                               }),
                boxes.end());
    if (s_delivery.cursor >= boxes.size()) s_delivery.cursor = 0;
}

// The outboxes follow the subscription list: one per subscriber in it;
// those of subscribers gone (unsubscribed, swept, removed) are dropped.
// `subscribers` is a copy taken when the next serial was `nextSerial`: an
// outbox of a subscriber that came after it (and may hold a change queued
// with a newer copy) stays. A hold for want of sockets ends.
void SyncLocked(const std::vector<OnvifEventNode> &subscribers, uint64_t nextSerial) {
    std::vector<uint64_t> serials;
    serials.reserve(subscribers.size());
    for (const OnvifEventNode &node : subscribers) serials.push_back(node.serial);
    PruneLocked(serials, nextSerial);
    s_delivery.held = false;
    std::vector<Outbox> &boxes = s_delivery.outboxes;
    for (const OnvifEventNode &node : subscribers) {
        if (node.isPullPoint != 0 || FindLocked(node.serial)) continue;
        const std::deque<uint64_t> &gone = s_delivery.removed;
        if (std::find(gone.begin(), gone.end(), node.serial) != gone.end()) continue;
        Outbox box;
        box.node = node;
        boxes.push_back(std::move(box));
    }
}

// Appends to one queue; a full queue first drops its oldest change of the
// same kind together with the next one of that kind (its undoing), so what
// the subscriber sees still alternates and ends on the latest state.
void PushLocked(Outbox *box, const QueuedNotify &item) {
    std::deque<QueuedNotify> &q = box->waiting;
    if (q.size() >= NOTIFY_QUEUE_MAX) {
        size_t first = q.size(), second = q.size();
        for (size_t i = 0; i < q.size() && second == q.size(); ++i) {
            if (q[i].event.kind != item.event.kind) continue;
            if (first == q.size())
                first = i;
            else
                second = i;
        }
        if (second < q.size()) {
            q.erase(q.begin() + static_cast<std::ptrdiff_t>(second));
            q.erase(q.begin() + static_cast<std::ptrdiff_t>(first));
        } else {
            q.pop_front();
        }
    }
    q.push_back(item);
}

bool HasWorkLocked() {
    for (const Outbox &box : s_delivery.outboxes)
        if ((!box.waiting.empty() && !s_delivery.held) || box.inFlightKind != 0) return true;
    return false;
}

// true when the caller must queue the delivery task (after unlocking).
bool StartLocked() {
    if (s_delivery.running) {
        WakeLocked();
        return false;
    }
    if (!HasWorkLocked()) return false;
    s_delivery.running = true;
    return true;
}

void LaunchDelivery() {
    AsyncTaskRunner *runner = OnvifMain_TaskRunner();
    if (runner && Utils_AsyncTaskAdd(runner, ONVIF_TASK_SEND_EVENT, 0, nullptr, 0) == 0) return;
    LOG_ERR("add task %u failed\n", static_cast<unsigned>(ONVIF_TASK_SEND_EVENT));
    // What waits goes with the next queueing.
    std::lock_guard<std::mutex> lock(s_delivery.lock);
    s_delivery.running = false;
}

struct Due {
    OnvifEventNode node;
    QueuedNotify item;
};

// Takes the next message of every idle subscriber with one waiting, round
// robin from the cursor, up to `room` of them.
std::vector<Due> TakeStartsLocked(size_t room) {
    std::vector<Due> starts;
    std::vector<Outbox> &boxes = s_delivery.outboxes;
    const size_t n = boxes.size();
    size_t i = 0;
    for (; i < n && starts.size() < room && !s_delivery.held; ++i) {
        Outbox &box = boxes[(s_delivery.cursor + i) % n];
        if (box.inFlightKind != 0 || box.waiting.empty()) continue;
        starts.push_back({box.node, box.waiting.front()});
        box.inFlightKind = box.waiting.front().event.kind;
        box.waiting.pop_front();
    }
    if (n > 0) s_delivery.cursor = (s_delivery.cursor + i) % n;
    return starts;
}

struct Active {
    OnvifEventNode node;
    Flight flight;
};

// No socket for `due`: the camera's shortage. Its Notify goes back to the
// front of its queue, and no Notify starts until the next change or
// periodic pass; the subscriber is not dropped as unreachable.
void Defer(const Due &due, int err) {
    bool log = false;
    {
        std::lock_guard<std::mutex> lock(s_delivery.lock);
        Outbox *box = FindLocked(due.node.serial);
        if (box) {
            box->inFlightKind = 0;
            box->waiting.push_front(due.item);
        }
        s_delivery.held = true;
        log = !s_delivery.shortage;
        s_delivery.shortage = true;
    }
    if (log)
        LOG_WARN("notify to %s %d: no socket (%s), kept (logged once until one is had)\n",
                 due.node.host, due.node.port, strerror(err));
}

// A Notify has finished: its subscriber may have the next one; one that
// cannot be reached is removed, with what it had waiting. `cut`: the answer
// showed no end and the bound closed the connection.
void Finish(const OnvifEventNode &node, NotifyOutcome outcome, int status, bool cut) {
    bool warn = false, warnCut = false;
    {
        std::lock_guard<std::mutex> lock(s_delivery.lock);
        s_delivery.shortage = false;  // a socket was had
        Outbox *box = FindLocked(node.serial);
        if (box) box->inFlightKind = 0;
        if (box && cut && !box->warnedCut) box->warnedCut = warnCut = true;
        if (outcome == NOTIFY_FAILED) {
            std::vector<Outbox> &boxes = s_delivery.outboxes;
            boxes.erase(
                std::remove_if(boxes.begin(), boxes.end(),
                               [&](const Outbox &b) { return b.node.serial == node.serial; }),
                boxes.end());
            if (s_delivery.cursor >= boxes.size()) s_delivery.cursor = 0;
            s_delivery.removed.push_back(node.serial);
            if (s_delivery.removed.size() > kRemovedKept) s_delivery.removed.pop_front();
        } else if (box && outcome != NOTIFY_ANSWERED && !box->warned) {
            box->warned = true;
            warn = true;
        }
    }
    if (outcome == NOTIFY_FAILED) {
        LOG_ERR("notify send to %s %d failed, remove node\n", node.host, node.port);
        OnvifEvent_RemoveBySerial(node.serial);
        return;
    }
    // Each note once per subscriber; one print for all (the status is
    // passed to every text, printed by the one that names it).
    const char *notes[2] = {
        !warn ? nullptr
        : outcome == NOTIFY_NO_ANSWER
            ? "notify to %s %d: no answer (logged once per subscriber)\n"
            : "notify to %s %d answered %d (logged once per subscriber)\n",
        warnCut ? "notify to %s %d: answer without an end, cut (logged once per subscriber)\n"
                : nullptr};
    for (const char *note : notes)
        if (note) LOG_WARN(note, node.host, node.port, status);
}

}  // namespace

namespace {

// Whether `text` from `at` holds a chunked body to its end: chunks of a
// hexadecimal size (extensions passed over), the last chunk of size 0 and
// the trailer fields up to their empty line. A size that is no number ends
// nothing: the bound does.
bool ChunkedBodyEnded(const std::string &text, size_t at) {
    for (;;) {
        const size_t lineEnd = text.find("\r\n", at);
        if (lineEnd == std::string::npos || !isxdigit(static_cast<unsigned char>(text[at])))
            return false;
        // Too large a size reads as the largest: more than ever arrives.
        const unsigned long long size = strtoull(text.c_str() + at, nullptr, 16);
        at = lineEnd + 2;
        if (size == 0) {
            for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
                if (end == at) return true;
            return false;
        }
        if (size > text.size() - at || text.size() - at - size < 2) return false;
        at += static_cast<size_t>(size);
        if (text.compare(at, 2, "\r\n") != 0) return false;
        at += 2;
    }
}

// Whether the last transfer coding of `head` is chunked; *present whether
// it names one at all.
bool Chunked(const std::string &head, bool *present) {
    const char *te = strcasestr(head.c_str(), "\r\nTransfer-Encoding:");
    *present = te != nullptr;
    const char *end = te ? strstr(te + 2, "\r\n") : nullptr;
    if (!end) return false;
    while (end[-1] == ' ' || end[-1] == '\t') --end;  // stops at the colon
    return end - te >= 27 && strncasecmp(end - 7, "chunked", 7) == 0 && strchr(" \t,:", end[-8]);
}

// One head of the answer (and the body it announces) from the start of `text`;
// *headLen the bytes of the head when it has ended, else 0.
NotifyAnswer ReadOneAnswer(const std::string &text, size_t received, size_t *headLen) {
    NotifyAnswer answer{false, 0, false};
    *headLen = 0;
    const size_t lineEnd = text.find("\r\n");
    if (lineEnd == std::string::npos) return answer;
    answer.statusLine = true;
    // "HTTP/" version SP three digits (SP reason, or the line's end).
    const size_t sp = text.find(' ');
    if (text.compare(0, 5, "HTTP/") == 0 && sp != std::string::npos && sp + 4 <= lineEnd &&
        (sp + 4 == lineEnd || text[sp + 4] == ' ')) {
        int code = 0;
        for (size_t i = sp + 1; i < sp + 4 && code >= 0; ++i)
            code = text[i] >= '0' && text[i] <= '9' ? code * 10 + (text[i] - '0') : -1;
        if (code >= 100) answer.status = code;
    }
    const size_t headEnd = text.find("\r\n\r\n");
    if (headEnd == std::string::npos) return answer;
    *headLen = headEnd + 4;
    const int st = answer.status;
    if (st == 204 || st == 304 || (st >= 100 && st < 200)) {
        answer.complete = true;
        return answer;
    }
    const std::string head = text.substr(0, headEnd + 2);
    // A transfer coding decides over a Content-Length; one other than
    // chunked ends when the consumer closes.
    bool coded = false;
    if (Chunked(head, &coded)) {
        answer.complete = ChunkedBodyEnded(text, headEnd + 4);
        return answer;
    }
    if (coded) return answer;
    const char *cl = strcasestr(head.c_str(), "\r\nContent-Length:");
    if (!cl) return answer;  // to its end: the request said Connection: close
    const char *digits = cl + 17;
    while (*digits == ' ' || *digits == '\t') ++digits;
    if (*digits < '0' || *digits > '9') return answer;
    errno = 0;
    const unsigned long long length = strtoull(digits, nullptr, 10);
    if (errno != 0) return answer;
    const size_t bodyStart = headEnd + 4;
    answer.complete = received >= bodyStart && received - bodyStart >= length;
    return answer;
}

}  // namespace

NotifyAnswer NotifyAnswer_Read(const char *data, size_t len, size_t received) {
    if (!data) return NotifyAnswer{false, 0, false};
    const std::string text(data, len);
    size_t headLen = 0;
    NotifyAnswer answer = ReadOneAnswer(text, received, &headLen);
    // An interim answer (100 Continue, 102, 103 Early Hints) comes before the
    // final one, asked for or not: the final one decides.
    size_t at = 0;
    while (answer.complete && answer.status >= 100 && answer.status < 200 && answer.status != 101 &&
           headLen > 0) {
        at += headLen;
        if (at >= text.size()) return NotifyAnswer{true, answer.status, false};
        NotifyAnswer next = ReadOneAnswer(text.substr(at), received - at, &headLen);
        if (!next.statusLine) return NotifyAnswer{true, answer.status, false};
        answer = next;
    }
    return answer;
}

std::string HttpRsp_NotifyRequest(const OnvifEventNode &node, const AlarmEvent &event,
                                  const std::string &timeText) {
    const XmlText value = XmlBoolean(event.state >= 1);
    const XmlText time = XmlEscape(timeText);
    const XmlText changed = XmlText::Trusted("Changed");
    const XmlText messages =
        event.kind == ALARM_EVENT_MOTION
            ? XmlFormat<ONVIF_HTTP_NOTIFY_MSG_MOTION>(time, changed, value, time, changed, value)
            : XmlFormat<ONVIF_HTTP_NOTIFY_MSG_HIDE>(time, changed, value);
    const XmlText body = XmlFormat<ONVIF_HTTP_NOTIFY_BODY>(XmlEscape(node.host), node.port,
                                                           XmlEscape(node.path), messages);
    // The head is HTTP, not XML: the consumer's path and host as they were given.
    std::string request = StrFormat(ONVIF_HTTP_NOTIFY_HEADER, node.path, node.host, node.port,
                                    static_cast<int>(body.size()));
    request.append(body.data(), body.size());
    return request;
}

int ConnectAndSend(std::vector<NotifyTarget> *targets, int connectMs, int answerMs) {
    struct Item {
        size_t target;
        Flight flight;
    };
    std::vector<Item> flights;
    flights.reserve(NOTIFY_MAX_OPEN);
    size_t next = 0;
    int failed = 0;
    const auto done = [&](Item &item, NotifyOutcome outcome) {
        NotifyTarget &target = (*targets)[item.target];
        target.outcome = outcome;
        target.status = item.flight.Status();
        if (outcome == NOTIFY_FAILED)
            ++failed;
        else
            Dump(target.node, target.request);
    };
    for (;;) {
        while (flights.size() < NOTIFY_MAX_OPEN && next < targets->size()) {
            Item item{next++, Flight()};
            NotifyTarget &target = (*targets)[item.target];
            const NotifyOutcome started =
                item.flight.Start(target.node, target.request, connectMs, answerMs);
            if (started == NOTIFY_PENDING) {
                flights.push_back(std::move(item));
            } else {
                target.outcome = started;
                ++failed;
            }
        }
        if (flights.empty()) break;
        PollFlights(&flights, -1, done);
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

void NotifyDelivery_Open(void) {
    std::lock_guard<std::mutex> lock(s_delivery.lock);
    if (!s_delivery.wake.Valid()) s_delivery.wake.Reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    s_delivery.open = true;
}

void NotifyDelivery_Close(void) {
    std::lock_guard<std::mutex> lock(s_delivery.lock);
    s_delivery.open = false;
    s_delivery.outboxes.clear();
    s_delivery.cursor = 0;
    WakeLocked();
}

void NotifyDelivery_Queue(const std::vector<OnvifEventNode> &subscribers, uint64_t nextSerial,
                          const AlarmEvent &event, int64_t time) {
    bool start = false;
    {
        std::lock_guard<std::mutex> lock(s_delivery.lock);
        if (!s_delivery.open) return;
        ++s_delivery.changes[KindIndex(event.kind)];
        SyncLocked(subscribers, nextSerial);
        for (Outbox &box : s_delivery.outboxes) PushLocked(&box, {event, time});
        start = StartLocked();
    }
    if (start) LaunchDelivery();
}

uint64_t NotifyDelivery_Changes(int32_t kind) {
    std::lock_guard<std::mutex> lock(s_delivery.lock);
    return s_delivery.changes[KindIndex(kind)];
}

void NotifyDelivery_Repeat(const std::vector<OnvifEventNode> &subscribers, uint64_t nextSerial,
                           const AlarmEvent &event, int64_t time, uint64_t changes) {
    bool start = false;
    {
        std::lock_guard<std::mutex> lock(s_delivery.lock);
        if (!s_delivery.open || s_delivery.changes[KindIndex(event.kind)] != changes) return;
        SyncLocked(subscribers, nextSerial);
        for (Outbox &box : s_delivery.outboxes) {
            if (box.inFlightKind == event.kind) continue;
            if (std::any_of(box.waiting.begin(), box.waiting.end(),
                            [&](const QueuedNotify &m) { return m.event.kind == event.kind; }))
                continue;
            PushLocked(&box, {event, time});
        }
        start = StartLocked();
    }
    if (start) LaunchDelivery();
}

void NotifyDelivery_Retry(void) {
    bool start = false;
    {
        std::lock_guard<std::mutex> lock(s_delivery.lock);
        if (!s_delivery.open) return;
        s_delivery.held = false;
        start = StartLocked();
    }
    if (start) LaunchDelivery();
}

size_t NotifyDelivery_Backlog(void) {
    std::lock_guard<std::mutex> lock(s_delivery.lock);
    size_t n = 0;
    for (const Outbox &box : s_delivery.outboxes)
        n += box.waiting.size() + (box.inFlightKind != 0 ? 1 : 0);
    return n;
}

void NotifyDelivery_Run(int connectMs, int answerMs) {
    std::vector<Active> flights;
    flights.reserve(NOTIFY_MAX_OPEN);
    const auto done = [](Active &active, NotifyOutcome outcome) {
        if (outcome != NOTIFY_FAILED) Dump(active.node, active.flight.Request());
        Finish(active.node, outcome, active.flight.Status(), active.flight.Cut());
    };
    for (;;) {
        std::vector<Due> starts;
        int wakeFd = -1;
        // The list as it is now (looked up before the lock): an unsubscribed
        // subscriber gets nothing more of what waited for it.
        uint64_t nextSerial = 0;
        const std::vector<uint64_t> serials = OnvifEvent_PushSerials(&nextSerial);
        {
            std::lock_guard<std::mutex> lock(s_delivery.lock);
            if (!s_delivery.open) {
                s_delivery.running = false;
                return;  // the open connections close with `flights`
            }
            PruneLocked(serials, nextSerial);
            starts = TakeStartsLocked(NOTIFY_MAX_OPEN - flights.size());
            if (flights.empty() && starts.empty()) {
                s_delivery.running = false;
                return;
            }
            wakeFd = s_delivery.wake.Get();
        }
        for (Due &start : starts) {
            Active active{start.node, Flight()};
            const AlarmEvent event = start.item.event;
            const NotifyOutcome started = active.flight.Start(
                start.node,
                HttpRsp_NotifyRequest(start.node, event, EventClock_UtcText(start.item.time)),
                connectMs, answerMs);
            if (started == NOTIFY_PENDING)
                flights.push_back(std::move(active));
            else if (started == NOTIFY_DEFERRED)
                Defer(start, active.flight.Error());
            else
                Finish(start.node, NOTIFY_FAILED, 0, false);
        }
        if (flights.empty()) continue;
        PollFlights(&flights, wakeFd, done);
    }
}

void NotifyDelivery_FailSocketsForTest(int err) { s_socket_fault.store(err); }
