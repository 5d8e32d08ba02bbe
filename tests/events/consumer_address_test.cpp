// Consumer addresses of push subscriptions: what a Subscribe may name and
// what it is refused for (the record's 31-character fields are never cut
// into another address, and nothing a Notify request line cannot carry).
#include "events/consumer_address.h"

#include <string.h>

#include <string>

#include <gtest/gtest.h>

namespace {

struct Case {
    const char *text;
    ConsumerAddressResult result;
    const char *host = "";
    int port = 0;
    const char *path = "";
};

const std::string k31(31, 'a');
const std::string k32(32, 'a');

TEST(ConsumerAddress, ParsesOrRefuses) {
    const std::string host31 = "http://" + k31 + "/p";
    const std::string host32 = "http://" + k32 + "/p";
    const std::string path31 = "http://1.2.3.4/" + k31;
    const std::string path32 = "http://1.2.3.4/" + k32;
    const Case cases[] = {
        {"http://192.168.1.20/events", CONSUMER_ADDRESS_OK, "192.168.1.20", 80, "events"},
        {"http://192.168.1.20:8080/a/b", CONSUMER_ADDRESS_OK, "192.168.1.20", 8080, "a/b"},
        {"  HTTP://10.0.0.1:1\r\n", CONSUMER_ADDRESS_OK, "10.0.0.1", 1, ""},
        {"http://10.0.0.1/", CONSUMER_ADDRESS_OK, "10.0.0.1", 80, ""},
        {"http://10.0.0.1:65535/n?a=1&b=%20", CONSUMER_ADDRESS_OK, "10.0.0.1", 65535,
         "n?a=1&b=%20"},
        {"http://10.0.0.1?q", CONSUMER_ADDRESS_OK, "10.0.0.1", 80, "?q"},
        {"http://nvr.local:80/onvif", CONSUMER_ADDRESS_OK, "nvr.local", 80, "onvif"},
        {host31.c_str(), CONSUMER_ADDRESS_OK, k31.c_str(), 80, "p"},
        {path31.c_str(), CONSUMER_ADDRESS_OK, "1.2.3.4", 80, k31.c_str()},
        {host32.c_str(), CONSUMER_ADDRESS_BAD_HOST},
        {path32.c_str(), CONSUMER_ADDRESS_BAD_PATH},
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
