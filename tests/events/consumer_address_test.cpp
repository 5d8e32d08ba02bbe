// Consumer addresses of push subscriptions: what a Subscribe may name and
// what it is refused for (an address of ordinary length is kept whole, a
// longer one is refused rather than cut, a host Notify cannot connect to is
// refused at once, and nothing a Notify request line cannot carry), and the
// hosts a Subscribe may not name.
#include "events/consumer_address.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/support/netns.h"

namespace {

struct Case {
    const char *text;
    ConsumerAddressResult result;
    const char *host = "";
    int port = 0;
    const char *path = "";
};

TEST(ConsumerAddress, ParsesOrRefuses) {
    // What recorders send: a GUID and a query; the longest path kept, and one more.
    const std::string guid =
        "onvif-events/3f2504e0-4f89-11d3-9a0c-0305e82c3301?subscription=7f3a9c2e&channel=1";
    const std::string recorder = "http://192.168.1.10:8080/" + guid;
    const std::string pathMax(CONSUMER_PATH_MAX, 'p');
    const std::string longest = "http://1.2.3.4/" + pathMax;
    const std::string tooLong = longest + "p";
    const Case cases[] = {
        {"http://192.168.1.20/events", CONSUMER_ADDRESS_OK, "192.168.1.20", 80, "events"},
        {"http://192.168.1.20:8080/a/b", CONSUMER_ADDRESS_OK, "192.168.1.20", 8080, "a/b"},
        {"  HTTP://10.0.0.1:1\r\n", CONSUMER_ADDRESS_OK, "10.0.0.1", 1, ""},
        {"http://10.0.0.1/", CONSUMER_ADDRESS_OK, "10.0.0.1", 80, ""},
        {"http://10.0.0.1:65535/n?a=1&b=%20", CONSUMER_ADDRESS_OK, "10.0.0.1", 65535,
         "n?a=1&b=%20"},
        {"http://10.0.0.1?q", CONSUMER_ADDRESS_OK, "10.0.0.1", 80, "?q"},
        {"http://255.255.255.255/x", CONSUMER_ADDRESS_OK, "255.255.255.255", 80, "x"},
        {recorder.c_str(), CONSUMER_ADDRESS_OK, "192.168.1.10", 8080, guid.c_str()},
        {longest.c_str(), CONSUMER_ADDRESS_OK, "1.2.3.4", 80, pathMax.c_str()},
        {tooLong.c_str(), CONSUMER_ADDRESS_BAD_PATH},
        // Notify connects to dotted IPv4 addresses only.
        {"http://nvr.local:80/onvif", CONSUMER_ADDRESS_NOT_IPV4},
        {"http://nvr.example.com/x", CONSUMER_ADDRESS_NOT_IPV4},
        {"http://localhost/x", CONSUMER_ADDRESS_NOT_IPV4},
        {"http://1.2.3/x", CONSUMER_ADDRESS_NOT_IPV4},
        {"http://1.2.3.4.5/x", CONSUMER_ADDRESS_NOT_IPV4},
        {"http://256.1.1.1/x", CONSUMER_ADDRESS_NOT_IPV4},
        {"http://0x7f.0.0.1/x", CONSUMER_ADDRESS_NOT_IPV4},
        {"http://1234567890123456/x", CONSUMER_ADDRESS_NOT_IPV4},
        {"", CONSUMER_ADDRESS_NOT_HTTP},
        {"192.168.1.20/events", CONSUMER_ADDRESS_NOT_HTTP},
        {"https://192.168.1.20/events", CONSUMER_ADDRESS_NOT_HTTP},
        {"xhttp://1.2.3.4/", CONSUMER_ADDRESS_NOT_HTTP},
        {"http://", CONSUMER_ADDRESS_BAD_HOST},
        {"http:///path", CONSUMER_ADDRESS_BAD_HOST},
        {"http://user@1.2.3.4/", CONSUMER_ADDRESS_BAD_HOST},
        {"http://[::1]:80/", CONSUMER_ADDRESS_BAD_HOST},
        {"http://1.2.3.4 /x", CONSUMER_ADDRESS_BAD_HOST},
        {"http://1.2.3.4:/x", CONSUMER_ADDRESS_BAD_PORT},
        {"http://1.2.3.4:0/x", CONSUMER_ADDRESS_BAD_PORT},
        {"http://1.2.3.4:65536/x", CONSUMER_ADDRESS_BAD_PORT},
        {"http://1.2.3.4:000080/x", CONSUMER_ADDRESS_BAD_PORT},
        {"http://1.2.3.4:99999999999999999999/x", CONSUMER_ADDRESS_BAD_PORT},
        {"http://1.2.3.4:8a/x", CONSUMER_ADDRESS_BAD_PORT},
        {"http://1.2.3.4:80:81/x", CONSUMER_ADDRESS_BAD_PORT},
        {"http://1.2.3.4/a b", CONSUMER_ADDRESS_BAD_PATH},
        {"http://1.2.3.4/a\r\nHost: evil", CONSUMER_ADDRESS_BAD_PATH},
        {"http://1.2.3.4/a#frag", CONSUMER_ADDRESS_BAD_PATH},
        {"http://1.2.3.4/<x>", CONSUMER_ADDRESS_BAD_PATH},
        {"http://1.2.3.4/\xc3\xa9", CONSUMER_ADDRESS_BAD_PATH},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        ConsumerAddress out;
        memset(&out, 0x5a, sizeof out);
        ConsumerAddressResult r = ConsumerAddress_Parse(c.text, strlen(c.text), &out);
        EXPECT_EQ(r, c.result);
        if (r != CONSUMER_ADDRESS_OK || c.result != CONSUMER_ADDRESS_OK) continue;
        EXPECT_STREQ(out.host, c.host);
        EXPECT_EQ(out.port, c.port);
        EXPECT_STREQ(out.path, c.path);
    }
}

// The length given is the text: a NUL inside it or bytes after it do not
// shorten or extend the address.
TEST(ConsumerAddress, UsesTheGivenLength) {
    const char text[] = "http://1.2.3.4/abc\0/def";
    ConsumerAddress out;
    EXPECT_EQ(ConsumerAddress_Parse(text, sizeof text - 1, &out), CONSUMER_ADDRESS_BAD_PATH);
    EXPECT_EQ(ConsumerAddress_Parse(text, 17, &out), CONSUMER_ADDRESS_OK);
    EXPECT_STREQ(out.path, "ab");
}

}  // namespace

// Hosts that name no other host on the network: the camera would post to
// itself, to many hosts at once or to a cloud metadata service.
TEST(ConsumerAddress, RefusesAddressesThatNameNoPeer) {
    const struct {
        const char *host;
        bool loopbackAllowed;
        ConsumerAddressResult result;
    } cases[] = {
        {"192.168.1.20", false, CONSUMER_ADDRESS_OK},
        {"10.0.0.1", false, CONSUMER_ADDRESS_OK},
        {"223.255.255.254", false, CONSUMER_ADDRESS_OK},
        {"169.253.255.255", false, CONSUMER_ADDRESS_OK},
        {"169.255.0.1", false, CONSUMER_ADDRESS_OK},
        {"1.0.0.0", false, CONSUMER_ADDRESS_OK},
        {"0.0.0.0", true, CONSUMER_ADDRESS_NOT_PEER},
        {"0.1.2.3", true, CONSUMER_ADDRESS_NOT_PEER},
        {"255.255.255.255", true, CONSUMER_ADDRESS_NOT_PEER},
        {"240.0.0.1", true, CONSUMER_ADDRESS_NOT_PEER},
        {"224.0.0.1", true, CONSUMER_ADDRESS_NOT_PEER},
        {"239.255.255.250", true, CONSUMER_ADDRESS_NOT_PEER},
        {"169.254.169.254", true, CONSUMER_ADDRESS_NOT_PEER},
        {"169.254.0.1", true, CONSUMER_ADDRESS_NOT_PEER},
        {"127.0.0.1", false, CONSUMER_ADDRESS_NOT_PEER},
        {"127.1.2.3", false, CONSUMER_ADDRESS_NOT_PEER},
        {"127.0.0.1", true, CONSUMER_ADDRESS_OK},
        {"127.1.2.3", true, CONSUMER_ADDRESS_OK},
        {"not an address", true, CONSUMER_ADDRESS_NOT_PEER},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.host) + (c.loopbackAllowed ? " loopback allowed" : ""));
        EXPECT_EQ(ConsumerAddress_CheckPeer(c.host, c.loopbackAllowed), c.result);
    }
    EXPECT_EQ(ConsumerAddress_CheckPeer(nullptr, true), CONSUMER_ADDRESS_NOT_PEER);
}

// The camera's own addresses (every interface's, and their broadcast
// addresses) are refused: Notify would reach the camera's own ports.
TEST(ConsumerAddress, RefusesTheCamerasOwnAddresses) {
    struct ifaddrs *raw = nullptr;
    ASSERT_EQ(getifaddrs(&raw), 0);
    int checked = 0;
    for (const struct ifaddrs *ifa = raw; ifa; ifa = ifa->ifa_next) {
        const struct sockaddr *addrs[] = {
            ifa->ifa_addr, (ifa->ifa_flags & IFF_BROADCAST) ? ifa->ifa_broadaddr : nullptr};
        for (const struct sockaddr *sa : addrs) {
            if (!sa || sa->sa_family != AF_INET) continue;
            char text[INET_ADDRSTRLEN];
            inet_ntop(AF_INET, &reinterpret_cast<const struct sockaddr_in *>(sa)->sin_addr, text,
                      sizeof text);
            if (strncmp(text, "127.", 4) == 0) continue;  // loopback has its own rule
            SCOPED_TRACE(std::string(ifa->ifa_name) + " " + text);
            EXPECT_EQ(ConsumerAddress_CheckPeer(text, true), CONSUMER_ADDRESS_NOT_PEER);
            ++checked;
        }
    }
    freeifaddrs(raw);
    if (checked == 0) GTEST_SKIP() << "no IPv4 address besides loopback here";
}

// An address given without a broadcast address (`ip addr add A/N`, as the
// virtual camera's launcher does) still has one: the host part all ones. A
// Subscribe naming it was taken and every Notify went to the whole segment.
TEST(ConsumerAddress, RefusesTheSubnetBroadcastOfAnAddressWithoutOne) {
    std::string why;
    if (!NetNs_Supported(&why)) GTEST_SKIP() << why;
    NetNs ns("cabrd");
    ASSERT_TRUE(ns.ok());
    ASSERT_EQ(ns.Exec("ip link add d0 type veth peer name d1 && ip link set d0 up && "
                      "ip addr add 10.9.8.2/24 dev d0 && ip addr add 10.9.9.0/31 dev d0 && "
                      "ip addr add 10.9.7.5/32 dev d0"),
              0);
    const struct {
        const char *host;
        ConsumerAddressResult result;
    } cases[] = {
        {"10.9.8.255", CONSUMER_ADDRESS_NOT_PEER},  // /24 without brd
        {"10.9.8.2", CONSUMER_ADDRESS_NOT_PEER},   {"10.9.8.1", CONSUMER_ADDRESS_OK},
        {"10.9.9.1", CONSUMER_ADDRESS_OK},    // /31: both ends are hosts
        {"10.9.7.255", CONSUMER_ADDRESS_OK},  // /32: no segment
    };
    ASSERT_TRUE(ns.Run([&] {
        for (const auto &c : cases) {
            SCOPED_TRACE(c.host);
            EXPECT_EQ(ConsumerAddress_CheckPeer(c.host, false), c.result);
        }
    }));
}
