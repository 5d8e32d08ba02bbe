// camweb's wire tap: the TCP traffic of the camera's network namespace, as
// its packet socket sees it, read for what the web server's log cannot show:
// the daemon's answers to Subscribe, CreatePullPointSubscription and Renew
// (the subscription's address and the end it announced), and the Notify
// requests the daemon sends to push consumers with their answers. Best
// effort: each direction of a connection is followed in sequence order, and
// a segment lost or out of order drops the message it belonged to.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <string>
#include <vector>

enum CamWebTapKind {
    TAP_SUBSCRIBED,       // a push subscription made: path, consumer, client, end
    TAP_PULL_POINT,       // a pull point made: path, client, end
    TAP_RENEWED,          // a Renew answered: path, end
    TAP_NOTIFY_SENT,      // a Notify on its way to consumer
    TAP_NOTIFY_ANSWERED,  // the consumer's answer to it: consumer, status
};

struct CamWebTapEvent {
    CamWebTapKind kind = TAP_SUBSCRIBED;
    std::string path;      // the subscription's path, "/onvif/Events/..."
    std::string consumer;  // a push consumer as CamWeb_ConsumerKey gives it
    std::string client;    // the address of the client that made the subscription
    double end = -1;       // the TerminationTime the daemon announced (epoch seconds)
    int status = 0;        // the consumer's HTTP status
};

// Limits: connections followed at once, bytes read of each message.
inline constexpr size_t kCamWebTapStreams = 512;
inline constexpr size_t kCamWebTapMessageBytes = 16384;

// "http://host[:port]/path" as "host:port/path" (port 80 when none), so that
// the consumer address a client sent and a Notify's Host and request line
// compare. Empty when `url` is no http URL.
std::string CamWeb_ConsumerKey(const std::string &url);

class CamWebTap {
public:
    // One IPv4 packet from its IP header, seen at `now` (epoch seconds);
    // appends what it completed to *out.
    void Packet(const uint8_t *data, size_t len, double now, std::vector<CamWebTapEvent> *out);
    size_t Streams() const { return streams_.size(); }

private:
    struct Key {
        uint32_t src = 0, dst = 0;
        uint16_t sport = 0, dport = 0;
        bool operator<(const Key &o) const;
    };
    // One direction of a connection.
    struct Stream {
        uint32_t next = 0;     // the sequence number expected next
        bool reading = false;  // buf holds a message from its first byte
        bool reported = false;
        std::string buf;
        std::string requestPath;  // a request's path
        bool notify = false;      // the request is a Notify
        std::string consumer;     // a Notify's consumer
        double touched = 0;
    };
    Stream *Take(const Key &key, double now);
    void Read(const Key &key, Stream *s, std::vector<CamWebTapEvent> *out, double now);
    std::map<Key, Stream> streams_;
};
