/*
 * Follows TCP connections packet by packet and turns the HTTP messages found in them into
 * subscription and Notify events. Packet checks the IPv4 and TCP headers, finds the stream of that
 * direction in streams_ and appends in-order payload to its buffer; Read then looks at the buffer
 * again after an accepted segment and emits an event once enough of the message is there. A
 * request leaves its path, body and Notify consumer in its own stream, and the answer finds them
 * through the key with both ends swapped. So packets must be fed in capture order, a request ahead
 * of its answer.
 */
#include "sim/camweb_tap.h"

#include <arpa/inet.h>
#include <ctype.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <algorithm>

#include "sim/camweb_http.h"

namespace {

constexpr size_t npos = std::string::npos;

// Network byte order, put together byte by byte so that the packet needs no alignment: 0x01 0xBB
// gives 443.
uint16_t Get16(const uint8_t *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t Get32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// Sequence numbers wrap: `a` comes before `b`.
bool SeqBefore(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) < 0; }

bool StartsMessage(const uint8_t *p, size_t n) {
    return (n >= 5 && memcmp(p, "POST ", 5) == 0) || (n >= 4 && memcmp(p, "GET ", 4) == 0) ||
           (n >= 7 && memcmp(p, "HTTP/1.", 7) == 0);
}

bool NameChar(char c) {
    return isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
}

// Just after the open tag of the first element `local` (any prefix) at or
// after `from`; npos when there is none, or its tag is not all in yet.
size_t AfterOpenTag(const std::string &xml, const char *local, size_t from) {
    // Each hit of the bare name is checked on both sides. For Address in a wsa:Address tag, the
    // walk back from the colon passes the prefix and must end at the opening bracket; a closing
    // tag ends at its slash and ReplyAddress at its y, so both are passed over.
    const size_t n = strlen(local);
    for (size_t at = xml.find(local, from); at != npos; at = xml.find(local, at + 1)) {
        size_t b = at;
        if (b > 0 && xml[b - 1] == ':') {
            --b;
            while (b > 0 && NameChar(xml[b - 1])) --b;
        }
        if (b == 0 || xml[b - 1] != '<') continue;
        // The name ends where the buffer ends, and the next byte could still make it a longer
        // name: wait for more.
        if (at + n >= xml.size()) return npos;
        const char c = xml[at + n];
        if (c != '>' && c != '/' && !isspace(static_cast<unsigned char>(c))) continue;
        const size_t close = xml.find('>', at + n);
        return close == npos ? npos : close + 1;
    }
    return npos;
}

// The text of the first element `local` at or after `from`, trimmed; false
// while it is not all in.
bool ElementText(const std::string &xml, const char *local, size_t from, std::string *text) {
    const size_t start = AfterOpenTag(xml, local, from);
    if (start == npos) return false;
    // The text is complete only when the next tag begins; without that, half a value could be
    // taken for the whole.
    const size_t end = xml.find('<', start);
    if (end == npos) return false;
    size_t a = start, z = end;
    while (a < z && isspace(static_cast<unsigned char>(xml[a]))) ++a;
    while (z > a && isspace(static_cast<unsigned char>(xml[z - 1]))) --z;
    text->assign(xml, a, z - a);
    return true;
}

// A header's value from a request head (its lines end in CRLF).
std::string Header(const std::string &head, const char *name) {
    const size_t n = strlen(name);
    for (size_t line = head.find("\r\n"); line != npos; line = head.find("\r\n", line + 2)) {
        const size_t at = line + 2;
        // The size test keeps the colon's index in range, and the colon rules out a longer name:
        // Host does not match Hostname.
        if (head.size() < at + n + 1 || strncasecmp(head.c_str() + at, name, n) != 0 ||
            head[at + n] != ':')
            continue;
        size_t a = at + n + 1;
        const size_t end = head.find("\r\n", a);
        size_t z = end == npos ? head.size() : end;
        while (a < z && (head[a] == ' ' || head[a] == '\t')) ++a;
        while (z > a && (head[z - 1] == ' ' || head[z - 1] == '\t')) --z;
        return head.substr(a, z - a);
    }
    return std::string();
}

// A host with its port: port 80 when it names none.
std::string WithPort(const std::string &host) {
    // Colons inside an IPv6 literal's brackets are no port; only one after the closing bracket is.
    const size_t bracket = host.rfind(']');
    const size_t colon = host.rfind(':');
    const bool hasPort = colon != npos && (bracket == npos || colon > bracket);
    return hasPort ? host : host + ":80";
}

// The path of an http URL ("/" when it has none).
std::string UrlPath(const std::string &url) {
    const size_t scheme = url.find("://");
    if (scheme == npos) return std::string();
    const size_t slash = url.find('/', scheme + 3);
    return slash == npos ? "/" : url.substr(slash);
}

std::string Address(uint32_t ip) {
    struct in_addr a;
    a.s_addr = htonl(ip);
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

}  // namespace

std::string CamWeb_ConsumerKey(const std::string &url) {
    const size_t scheme = url.find("://");
    // The separator must stand at index 4, which leaves out https. A URL for cam/a gives cam:80/a,
    // and one without a path ends in a slash.
    if (scheme != 4 || strncasecmp(url.c_str(), "http", 4) != 0) return std::string();
    const size_t slash = url.find('/', scheme + 3);
    const std::string host = url.substr(scheme + 3, slash == npos ? npos : slash - scheme - 3);
    if (host.empty()) return std::string();
    return WithPort(host) + (slash == npos ? "/" : url.substr(slash));
}

// Orders by all four fields, so the two directions of a connection are separate entries.
bool CamWebTap::Key::operator<(const Key &o) const {
    if (src != o.src) return src < o.src;
    if (dst != o.dst) return dst < o.dst;
    if (sport != o.sport) return sport < o.sport;
    return dport < o.dport;
}

CamWebTap::Stream *CamWebTap::Take(const Key &key, double now) {
    auto it = streams_.find(key);
    if (it != streams_.end()) return &it->second;
    // Connections whose end was not seen would pile up, so a full map gives up the entry idle
    // longest. The linear scan runs only when a new key meets a full map.
    if (streams_.size() >= kCamWebTapStreams) {
        auto oldest = streams_.begin();
        for (auto i = streams_.begin(); i != streams_.end(); ++i)
            if (i->second.touched < oldest->second.touched) oldest = i;
        streams_.erase(oldest);
    }
    Stream &s = streams_[key];
    s.touched = now;
    return &s;
}

void CamWebTap::Packet(const uint8_t *data, size_t len, double now,
                       std::vector<CamWebTapEvent> *out) {
    if (len < 20 || (data[0] >> 4) != 4) return;
    const size_t ihl = (data[0] & 15u) * 4u;
    const size_t total = Get16(data + 2);
    // Protocol 6 is TCP. With ihl + 20 bytes inside total, and total inside len, the fixed TCP
    // header can be read; bytes after total are padding and ignored.
    if (ihl < 20 || total < ihl + 20 || total > len || data[9] != 6) return;
    // The mask keeps the more-fragments bit and the offset; don't-fragment (0x4000) passes.
    if ((Get16(data + 6) & 0x3fff) != 0) return;  // a fragment: not followed
    const uint8_t *tcp = data + ihl;
    const size_t doff = (tcp[12] >> 4) * 4u;
    // Without this bound the subtraction for plen below could wrap to a huge size.
    if (doff < 20 || ihl + doff > total) return;
    Key key;
    key.src = Get32(data + 12);
    key.dst = Get32(data + 16);
    key.sport = Get16(tcp);
    key.dport = Get16(tcp + 2);
    const uint32_t seq = Get32(tcp + 4);
    const uint8_t flags = tcp[13];
    const uint8_t *payload = tcp + doff;
    const size_t plen = total - ihl - doff;
    constexpr uint8_t kFin = 1, kSyn = 2, kRst = 4;
    if (flags & kRst) {
        streams_.erase(key);
        streams_.erase(Key{key.dst, key.src, key.dport, key.sport});
        return;
    }
    if (flags & kSyn) {
        Stream *s = Take(key, now);
        *s = Stream();
        // SYN takes up one sequence number: after seq 1000 the first data byte is 1001.
        s->next = seq + 1;
        s->touched = now;
        return;
    }
    if (plen > 0) {
        const bool starts = StartsMessage(payload, plen);
        auto it = streams_.find(key);
        Stream *s = nullptr;
        bool copy = false;
        // A connection first seen midway gets no stream until a segment begins a message, as its
        // place within a message is unknown.
        if (it != streams_.end()) {
            s = &it->second;
            if (SeqBefore(seq, s->next)) {
                copy = true;  // a retransmission, or loopback's second sight of it
            } else if (seq != s->next) {
                s->reading = false;  // a gap: the message it was in is lost
                s->buf.clear();
            }
        } else if (starts) {
            s = Take(key, now);
        }
        if (s != nullptr && !copy) {
            s->touched = now;
            // A new message on a kept-open connection clears the last one's buffer, path and
            // reported flag. It also ends a gap: reading starts again here.
            if (starts) {
                *s = Stream();
                s->reading = true;
                s->touched = now;
            }
            if (s->reading && s->buf.size() < kCamWebTapMessageBytes)
                s->buf.append(reinterpret_cast<const char *>(payload),
                              std::min(plen, kCamWebTapMessageBytes - s->buf.size()));
            // next moves on by the whole segment even when the buffer is full: with 16000 bytes
            // held, 384 of 1460 are kept, yet the following segment is not taken for a gap.
            s->next = seq + static_cast<uint32_t>(plen);
            if (s->reading) Read(key, s, out, now);
        }
    }
    // A FIN may come with the last data, so the payload is read first.
    if (flags & kFin) streams_.erase(key);
}

void CamWebTap::Read(const Key &key, Stream *s, std::vector<CamWebTapEvent> *out, double now) {
    const std::string &b = s->buf;
    // A message gives at most one event; reported also marks messages that need no further look.
    if (s->reported) return;
    const size_t head = b.find("\r\n\r\n");
    if (head == npos) return;
    if (b.compare(0, 5, "POST ") == 0) {
        const size_t space = b.find(' ', 5);
        const size_t eol = b.find("\r\n");
        if (space == npos || space > eol) {
            s->reported = true;
            return;
        }
        // Kept for requests other than Notify too: their answers are matched through it, and
        // reported stays false so that the body goes on filling buf.
        s->requestPath = b.substr(5, space - 5);
        const std::string h = b.substr(0, head + 2);
        // A request to the camera: the answer on the way back is what tells.
        if (h.find("NotificationConsumer/Notify") == npos) return;
        const std::string host = Header(h, "Host");
        s->reported = true;
        if (host.empty()) return;
        s->notify = true;
        s->consumer = WithPort(host) + s->requestPath;
        CamWebTapEvent ev;
        ev.kind = TAP_NOTIFY_SENT;
        ev.consumer = s->consumer;
        out->push_back(ev);
        return;
    }
    if (b.compare(0, 7, "HTTP/1.") != 0) {
        s->reported = true;
        return;
    }
    // A GET leaves requestPath empty, so its answer is dropped like one whose request was not
    // seen.
    auto r = streams_.find(Key{key.dst, key.src, key.dport, key.sport});
    if (r == streams_.end() || r->second.requestPath.empty()) {
        s->reported = true;  // its request was not seen
        return;
    }
    const Stream &req = r->second;
    if (req.notify) {
        s->reported = true;
        CamWebTapEvent ev;
        ev.kind = TAP_NOTIFY_ANSWERED;
        ev.consumer = req.consumer;
        // Nine characters precede the code: "HTTP/1.1 200" gives 200.
        ev.status = b.size() > 9 ? atoi(b.c_str() + 9) : 0;
        out->push_back(ev);
        return;
    }
    static const struct {
        const char *element;
        CamWebTapKind kind;
    } kAnswers[] = {{"SubscribeResponse", TAP_SUBSCRIBED},
                    {"CreatePullPointSubscriptionResponse", TAP_PULL_POINT},
                    {"RenewResponse", TAP_RENEWED}};
    for (const auto &row : kAnswers) {
        const size_t at = AfterOpenTag(b, row.element, head);
        if (at == npos) continue;
        CamWebTapEvent ev;
        ev.kind = row.kind;
        std::string term;
        // Returning with reported still false lets the next segment try again on a longer buffer.
        if (!ElementText(b, "TerminationTime", at, &term)) return;  // not all in yet
        ev.end = CamWeb_TerminationEnd(term, now);
        if (row.kind == TAP_RENEWED) {
            // A Renew is sent to the subscription's own URL, so the request's path names it.
            ev.path = req.requestPath;
        } else {
            const size_t ref = AfterOpenTag(b, "SubscriptionReference", at);
            std::string address;
            if (ref == npos || !ElementText(b, "Address", ref, &address)) return;
            ev.path = UrlPath(address);
            ev.client = Address(key.dst);
            std::string consumer;
            // The consumer is named in the request's body, not in the answer; it stays empty when
            // that part was not captured.
            const size_t c = AfterOpenTag(req.buf, "ConsumerReference", 0);
            if (row.kind == TAP_SUBSCRIBED && c != npos &&
                ElementText(req.buf, "Address", c, &consumer))
                ev.consumer = CamWeb_ConsumerKey(consumer);
        }
        s->reported = true;
        if (!ev.path.empty()) out->push_back(ev);
        return;
    }
}
