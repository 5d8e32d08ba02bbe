// camweb's wire tap: a subscription's making and renewal and the daemon's
// Notify to a consumer, as IPv4/TCP packets split where TCP splits them,
// seen twice as on loopback, lost or broken.
#include "sim/camweb_tap.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Both addresses are held in host byte order; Segment turns them with htonl as it writes them into
// the header.
constexpr uint32_t kCamera = 0x0a000002;  // 10.0.0.2
constexpr uint32_t kClient = 0x0a000005;  // 10.0.0.5

// The bit values of the TCP flags byte, so Segment can store an OR of them unchanged.
enum : uint8_t { FIN = 1, SYN = 2, RST = 4, PSH = 8, ACK = 16 };

// Builds a 20-byte IPv4 header, a 20-byte TCP header without options and the payload from byte 40
// on. Fields not set here stay 0, both checksums among them, so these tests need a tap that does
// not insist on a checksum.
std::vector<uint8_t> Segment(uint32_t src, uint16_t sport, uint32_t dst, uint16_t dport,
                             uint32_t seq, uint8_t flags, const std::string &payload = "") {
    std::vector<uint8_t> p(40 + payload.size(), 0);
    const size_t total = p.size();
    // Version 4 and a header of 5 words, 20 bytes.
    p[0] = 0x45;
    // The total length counts both headers, high byte first: 100 payload bytes make 140, stored as
    // 0x00 0x8c.
    p[2] = static_cast<uint8_t>(total >> 8);
    p[3] = static_cast<uint8_t>(total);
    p[8] = 64;
    p[9] = 6;
    // Protocol 6 is TCP.
    const uint32_t s = htonl(src), d = htonl(dst);
    memcpy(&p[12], &s, 4);
    memcpy(&p[16], &d, 4);
    p[20] = static_cast<uint8_t>(sport >> 8);
    p[21] = static_cast<uint8_t>(sport);
    p[22] = static_cast<uint8_t>(dport >> 8);
    p[23] = static_cast<uint8_t>(dport);
    const uint32_t sq = htonl(seq);
    memcpy(&p[24], &sq, 4);
    // The upper four bits hold the TCP header's length in words: 5, or 20 bytes.
    p[32] = 0x50;
    p[33] = flags;
    memcpy(&p[40], payload.data(), payload.size());
    return p;
}

// One direction of a connection: its segments in order.
struct Side {
    uint32_t src;
    uint16_t sport;
    uint32_t dst;
    uint16_t dport;
    // The sequence number the next segment carries. Syn and Send move it on, so calls must come in
    // the order of the stream, fed to the tap or not.
    uint32_t seq;
    // A SYN takes up one sequence number, so the first data byte follows at seq + 1.
    std::vector<uint8_t> Syn() { return Segment(src, sport, dst, dport, seq++, SYN); }
    // Moves seq on by the payload alone. A FIN is not counted, so in these tests it is the last
    // thing its side sends.
    std::vector<uint8_t> Send(const std::string &bytes, uint8_t flags = ACK | PSH) {
        auto p = Segment(src, sport, dst, dport, seq, flags, bytes);
        seq += static_cast<uint32_t>(bytes.size());
        return p;
    }
};

struct Watch {
    CamWebTap tap;
    std::vector<CamWebTapEvent> events;
    void Feed(const std::vector<uint8_t> &p, int times = 1) {
        // All packets carry one time, 1800000000, which is 2027-01-15T08:00:00Z and so the
        // CurrentTime in kSubscribeAnswer. Events pile up over all calls, so the counts the tests
        // check are totals.
        for (int i = 0; i < times; i++) tap.Packet(p.data(), p.size(), 1800000000.0, &events);
    }
};

// The address has spaces around it that must not reach the consumer key. The client asks for 60 s
// while the answer grants 120 s, so an event ending at kEnd shows that the end comes from the
// answer.
const std::string kSubscribe =
    "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
    "xmlns:wsnt=\"http://docs.oasis-open.org/wsn/b-2\" "
    "xmlns:wsa=\"http://www.w3.org/2005/08/addressing\"><s:Body><wsnt:Subscribe>"
    "<wsnt:ConsumerReference><wsa:Address> http://10.0.0.5:8080/notify </wsa:Address>"
    "</wsnt:ConsumerReference><wsnt:InitialTerminationTime>PT60S</wsnt:InitialTerminationTime>"
    "</wsnt:Subscribe></s:Body></s:Envelope>";

// Returns the head alone; the body is only measured for Content-Length. A caller appends the body
// itself or sends it in later segments.
std::string Request(const std::string &path, const std::string &body) {
    return "POST " + path +
           " HTTP/1.1\r\nHost: 10.0.0.2\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n";
}

// Carries no Content-Length, so nothing in the head tells where the answer ends.
const std::string kAnswerHead = "HTTP/1.1 200 OK\r\nContent-Type: application/soap+xml\r\n\r\n";
const std::string kSubscribeAnswer =
    "<SOAP-ENV:Envelope><SOAP-ENV:Body><wsnt:SubscribeResponse>\n"
    "<wsnt:SubscriptionReference>\n<wsa5:Address>http://10.0.0.2:80/onvif/Events/"
    "Subscription_7</wsa5:Address>\n</wsnt:SubscriptionReference>\n"
    "<wsnt:CurrentTime>2027-01-15T08:00:00Z</wsnt:CurrentTime>\n"
    "<wsnt:TerminationTime>2027-01-15T08:02:00Z</wsnt:TerminationTime>\n"
    "</wsnt:SubscribeResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>\r\n";
const double kEnd = 1800000120;  // 2027-01-15T08:02:00Z

TEST(CamWebTap, SubscriptionMadeFromSegmentsSeenTwice) {
    Watch run;
    Side client{kClient, 40000, kCamera, 80, 1000};
    // The SYN takes 0xfffffff0 and the data starts at 0xfffffff1, 15 bytes before the wrap. The
    // first 40-byte piece therefore crosses it and the next one starts at 0x19.
    Side camera{kCamera, 80, kClient, 40000, 0xfffffff0};  // the answer's numbers wrap
    // Loopback shows every packet twice; a retransmission looks the same.
    run.Feed(client.Syn(), 2);
    run.Feed(camera.Syn(), 2);
    run.Feed(client.Send(Request("/onvif/Events", kSubscribe)), 2);
    // The cut at 100 falls inside the wsnt namespace's address, so the request can only be read
    // once its pieces are joined.
    run.Feed(client.Send(kSubscribe.substr(0, 100)), 2);
    run.Feed(client.Send(kSubscribe.substr(100)), 2);
    const std::string answer = kAnswerHead + kSubscribeAnswer;
    // Pieces of 40 bytes cut through tags and values; the head's 55 bytes already end inside the
    // second piece.
    for (size_t at = 0; at < answer.size(); at += 40)
        run.Feed(camera.Send(answer.substr(at, 40)), 2);
    run.Feed(camera.Send("", ACK | FIN));
    // Doubled packets must not double the event.
    ASSERT_EQ(run.events.size(), 1u);
    const CamWebTapEvent &ev = run.events[0];
    EXPECT_EQ(ev.kind, TAP_SUBSCRIBED);
    // The path is the address from the answer without scheme, host and port, not the /onvif/Events
    // the request went to.
    EXPECT_EQ(ev.path, "/onvif/Events/Subscription_7");
    EXPECT_EQ(ev.consumer, "10.0.0.5:8080/notify");
    EXPECT_EQ(ev.client, "10.0.0.5");
    EXPECT_EQ(ev.end, kEnd);
}

TEST(CamWebTap, RenewAndPullPointOnOneKeptConnection) {
    Watch run;
    // Neither side sends a SYN here: the tap comes upon a connection already open and must take it
    // up at its first data.
    Side client{kClient, 40001, kCamera, 80, 1};
    Side camera{kCamera, 80, kClient, 40001, 1};
    // An ordinary exchange first: it makes no event and must not disturb the pairing of later
    // requests and answers.
    const std::string other = "<s:Envelope><s:Body><GetProfiles/></s:Body></s:Envelope>";
    run.Feed(client.Send(Request("/onvif/Media", other) + other));
    run.Feed(camera.Send(kAnswerHead + "<GetProfilesResponse/>"));
    // A renewal's answer names no subscription, so the path expected in the event can only come
    // from this request.
    run.Feed(client.Send(Request("/onvif/Events/Subscription_7", "<Renew/>") + "<Renew/>"));
    run.Feed(camera.Send(kAnswerHead +
                         "<wsnt:RenewResponse><wsnt:TerminationTime>2027-01-15T08:02:00Z"
                         "</wsnt:TerminationTime></wsnt:RenewResponse>"));
    run.Feed(client.Send(Request("/onvif/Events", "<CreatePullPointSubscription/>") +
                         "<CreatePullPointSubscription/>"));
    // The address has no port this time, and the body stops before its closing tags; the event is
    // expected all the same.
    run.Feed(camera.Send(kAnswerHead +
                         "<tev:CreatePullPointSubscriptionResponse><tev:SubscriptionReference>"
                         "<wsa5:Address>http://10.0.0.2/onvif/Events/PullPoint_3</wsa5:Address>"
                         "</tev:SubscriptionReference><wsnt:TerminationTime>"
                         "2027-01-15T08:02:00Z</wsnt:TerminationTime>"));
    // An Unsubscribe's answer is no Subscribe's.
    run.Feed(client.Send(Request("/onvif/Events/Subscription_7", "<Unsubscribe/>")));
    run.Feed(camera.Send(kAnswerHead + "<wsnt:UnsubscribeResponse></wsnt:UnsubscribeResponse>"));
    // Four exchanges, two events: GetProfiles and Unsubscribe leave none.
    ASSERT_EQ(run.events.size(), 2u);
    EXPECT_EQ(run.events[0].kind, TAP_RENEWED);
    EXPECT_EQ(run.events[0].path, "/onvif/Events/Subscription_7");
    EXPECT_EQ(run.events[0].end, kEnd);
    EXPECT_EQ(run.events[1].kind, TAP_PULL_POINT);
    EXPECT_EQ(run.events[1].path, "/onvif/Events/PullPoint_3");
    // A pull point's client fetches its messages itself, so there is no consumer address to
    // report.
    EXPECT_EQ(run.events[1].consumer, "");
}

TEST(CamWebTap, NotifyToItsConsumerAndTheAnswer) {
    Watch run;
    // The roles are turned round: the camera opens this connection, from port 50000 to the
    // consumer's 8080.
    Side camera{kCamera, 50000, kClient, 8080, 77};
    Side consumer{kClient, 8080, kCamera, 50000, 5};
    run.Feed(camera.Syn());
    run.Feed(
        camera.Send("POST /notify HTTP/1.1\r\nHost: 10.0.0.5:8080\r\n"
                    "Content-Type: application/soap+xml; charset=utf-8; action=\""
                    "http://docs.oasis-open.org/wsn/bw-2/NotificationConsumer/Notify\"\r\n"
                    "Content-Length: 20\r\n\r\n<wsnt:Notify/>"));
    // The answer and the FIN share one segment, so the bytes must be read before the close is
    // acted on.
    run.Feed(consumer.Send("HTTP/1.1 202 Accepted\r\nContent-Length: 0\r\n\r\n", ACK | FIN));
    ASSERT_EQ(run.events.size(), 2u);
    EXPECT_EQ(run.events[0].kind, TAP_NOTIFY_SENT);
    // The same key that a subscription event gives for this consumer, which lets a Notify be
    // matched with its subscription.
    EXPECT_EQ(run.events[0].consumer, CamWeb_ConsumerKey("http://10.0.0.5:8080/notify"));
    EXPECT_EQ(run.events[1].kind, TAP_NOTIFY_ANSWERED);
    EXPECT_EQ(run.events[1].consumer, "10.0.0.5:8080/notify");
    EXPECT_EQ(run.events[1].status, 202);
}

TEST(CamWebTap, LostSegmentDropsOnlyItsMessage) {
    Watch run;
    Side client{kClient, 40002, kCamera, 80, 1};
    Side camera{kCamera, 80, kClient, 40002, 1};
    run.Feed(client.Send(Request("/onvif/Events", kSubscribe) + kSubscribe));
    const std::string answer = kAnswerHead + kSubscribeAnswer;
    run.Feed(camera.Send(answer.substr(0, 100)));
    // Send moves the sequence number on though the packet is never fed: the tap has read up to 101
    // and next sees 151.
    camera.Send(answer.substr(100, 50));  // lost
    run.Feed(camera.Send(answer.substr(150)));
    EXPECT_TRUE(run.events.empty());
    // The next exchange on the connection is read again.
    run.Feed(client.Send(Request("/onvif/Events", kSubscribe) + kSubscribe));
    // The event is expected at once, with neither a FIN nor a further request to mark the answer's
    // end.
    run.Feed(camera.Send(answer));
    ASSERT_EQ(run.events.size(), 1u);
    EXPECT_EQ(run.events[0].path, "/onvif/Events/Subscription_7");
    // A reset forgets the connection: an answer after it has no request.
    run.Feed(client.Send(Request("/onvif/Events", kSubscribe) + kSubscribe));
    // The reset comes from the camera, yet the request it must wipe out went the other way: both
    // directions are dropped together.
    run.Feed(camera.Send("", RST));
    run.Feed(camera.Send(answer));
    EXPECT_EQ(run.events.size(), 1u);
}

TEST(CamWebTap, BrokenPacketsAndManyConnections) {
    Watch run;
    Side client{kClient, 40003, kCamera, 80, 1};
    std::vector<uint8_t> good = client.Send(Request("/onvif/Events", kSubscribe));
    // Each case spoils one byte of a good packet. For example 0x44 claims a 16-byte IP header,
    // below the minimum of 20; 0xff at byte 2 claims at least 65280 bytes; 0x20 at byte 6 is the
    // more-fragments bit.
    const struct {
        const char *what;
        size_t at;
        uint8_t value;
    } breaks[] = {
        {"IPv6", 0, 0x65}, {"short header", 0, 0x44}, {"length past the packet", 2, 0xff},
        {"UDP", 9, 17},    {"fragment", 6, 0x20},     {"TCP header past the end", 32, 0xf0}};
    for (const auto &b : breaks) {
        std::vector<uint8_t> p = good;
        p[b.at] = b.value;
        run.Feed(p);
        // The tap is shared by all cases, so a stream left by one of them would also fail those
        // after it.
        EXPECT_EQ(run.tap.Streams(), 0u) << b.what;
    }
    // Each shorter cut of the good packet, from 0 bytes up, so that its stated total length
    // exceeds what was captured.
    for (size_t n = 0; n < good.size(); n++) run.tap.Packet(good.data(), n, 0, &run.events);
    EXPECT_TRUE(run.events.empty());
    // One SYN from each of 600 ports opens 600 connections, yet the count must stand at
    // kCamWebTapStreams. If that limit is raised beyond what these fill, more ports are needed
    // here.
    for (uint16_t port = 1; port <= 600; port++)
        run.Feed(Segment(kClient, port, kCamera, 80, 1, SYN));
    EXPECT_EQ(run.tap.Streams(), kCamWebTapStreams);
}

TEST(CamWebTap, ConsumerKeys) {
    // A key is host:port/path. A missing port becomes 80 and a missing path "/", the scheme's case
    // does not matter, and IPv6 brackets and the query stay. Another scheme, no scheme or an empty
    // host gives an empty key.
    const struct {
        const char *url, *key;
    } cases[] = {
        {"http://10.0.0.5/notify", "10.0.0.5:80/notify"},
        {"HTTP://cam.example:81", "cam.example:81/"},
        {"http://[fe80::1]/n?x=1", "[fe80::1]:80/n?x=1"},
        {"http://[fe80::1]:8080/n", "[fe80::1]:8080/n"},
        {"https://10.0.0.5/notify", ""},
        {"http:///notify", ""},
        {"10.0.0.5:80/notify", ""},
    };
    for (const auto &c : cases) EXPECT_EQ(CamWeb_ConsumerKey(c.url), c.key) << c.url;
}

}  // namespace
