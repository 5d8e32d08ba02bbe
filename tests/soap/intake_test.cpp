// HTTP intake: which header values, URL and body one parser pass records from a
// forwarded request.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "soap/auth.h"
#include "soap/http_intake.h"
#include "tests/support/log_capture.h"

namespace {

// Each test hands one request text to HttpParser_Post in a single call, then compares the pointer
// and length pairs left in HttpRequest, along with the AuthResult filled beside it. The
// parameterised test runs a table of requests through one set of checks, while the separate tests
// look at AuthResult and at malformed text. Field and SizedField turn recorded pairs into strings
// for comparison. A null pointer becomes "<null>", so a value that was not recorded stays distinct
// from one recorded as empty.
std::string Field(const char *ptr, int32_t len) {
    return ptr == nullptr ? std::string("<null>") : std::string(ptr, static_cast<size_t>(len));
}

// Sizes include the terminating zero byte consumers copy with.
std::string SizedField(const char *ptr, int32_t size) {
    return ptr == nullptr ? std::string("<null>") : std::string(ptr, static_cast<size_t>(size - 1));
}

// In the expected strings "<null>" means not recorded and "" means recorded but empty. The address
// size counts the zero byte: "cam.local" has 9 characters and expects 10.
struct IntakeCase {
    const char *name;
    std::string text;
    std::string url;
    std::string authorization;
    std::string remoteAddr;
    std::string hostAddr;
    int32_t hostAddrSize;
    int32_t bodyLen;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of IntakeCase;
// failures then print the case name instead of raw bytes.
void PrintTo(const IntakeCase &c, std::ostream *os) { *os << c.name; }

class IntakeCases : public ::testing::TestWithParam<IntakeCase> {};

TEST_P(IntakeCases, RecordsUrlHeadersAndBody) {
    const IntakeCase &c = GetParam();
    LogCapture log;
    HttpRequest request;
    // Zeroed first, so that present can be compared with 0 when no Authorization came.
    AuthResult auth{};
    EXPECT_EQ(0, HttpParser_Post(c.text.data(), static_cast<int>(c.text.size()), &request, &auth));

    EXPECT_EQ(c.url, Field(request.url, request.urlLen));
    EXPECT_EQ(c.authorization, Field(request.authorization, request.authorizationLen));
    EXPECT_EQ(c.remoteAddr, SizedField(request.remoteAddr, request.remoteAddrSize));
    EXPECT_EQ(c.hostAddr, SizedField(request.hostAddr, request.hostAddrSize));
    // Checked by itself because SizedField ignores the size when the pointer is null; an
    // unrecorded address must also have size 0.
    EXPECT_EQ(c.hostAddrSize, request.hostAddrSize);
    EXPECT_EQ(c.bodyLen, request.bodyLen);
    EXPECT_EQ(0, log.Count("parser failed\n"));
    // Digest fields are read when, and only when, an Authorization was recorded.
    EXPECT_EQ(request.authorization != nullptr ? 1 : 0, auth.present);
    FreeAuthResult(&auth);
}

const std::string kBody200(200, 'x');

INSTANTIATE_TEST_SUITE_P(
    Requests, IntakeCases,
    ::testing::Values(
        // The parser waits for the missing 100 bytes and reports all consumed.
        IntakeCase{"PartialBody",
                   "POST /onvif/device_service HTTP/1.1\r\nContent-Length: 300\r\n"
                   "HostAddr: 192.168.1.64\r\n\r\n" +
                       kBody200,
                   "/onvif/device_service", "<null>", "<null>", "192.168.1.64", 13, 200},
        IntakeCase{"HeaderOrder",
                   "POST /onvif/media_service HTTP/1.1\r\nHostAddr: 10.1.2.3\r\n"
                   "Authorization: Digest username=\"admin\"\r\nRemoteAddr: 10.9.8.7\r\n"
                   "Content-Length: 4\r\n\r\nbody",
                   "/onvif/media_service", "Digest username=\"admin\"", "10.9.8.7", "10.1.2.3", 9,
                   4},
        // A name that only starts with one of them is another header.
        IntakeCase{"AuthorizationPrefix",
                   "POST / HTTP/1.1\r\nAuthorization-Info: Digest nc=1\r\nRemoteAddrX: 6.6.6.6\r\n"
                   "Content-Length: 1\r\n\r\nb",
                   "/", "<null>", "<null>", "<null>", 0, 1},
        // Names are case-insensitive: a client's lower-case login is its login.
        IntakeCase{"LowerCaseNamesTaken",
                   "POST / HTTP/1.1\r\nauthorization: Digest nc=1\r\nHOSTADDR: 1.2.3.4\r\n"
                   "Content-Length: 1\r\n\r\nb",
                   "/", "Digest nc=1", "<null>", "1.2.3.4", 8, 1},
        // A second value must not replace the first nor its size.
        IntakeCase{"DuplicateHostAddr",
                   "POST / HTTP/1.1\r\nHostAddr: 10.0.0.1\r\nHostAddr: 192.168.100.200\r\n"
                   "Content-Length: 1\r\n\r\nb",
                   "/", "<null>", "<null>", "10.0.0.1", 9, 1},
        IntakeCase{
            "EmptyHostAddr",
            "POST / HTTP/1.1\r\nHostAddr:\r\nRemoteAddr: 1.1.1.1\r\nContent-Length: 1\r\n\r\nb",
            "/", "<null>", "1.1.1.1", "", 1, 1},
        IntakeCase{"GetWithoutBody",
                   "GET /onvif/device_service?x=1 HTTP/1.1\r\nHostAddr: cam.local\r\n\r\n",
                   "/onvif/device_service?x=1", "<null>", "<null>", "cam.local", 10, 0}),
    [](const ::testing::TestParamInfo<IntakeCase> &p) { return std::string(p.param.name); });

TEST(HttpIntake, NoAuthorizationLeavesAuthResultUntouched) {
    const std::string text = "POST / HTTP/1.1\r\nContent-Length: 2\r\n\r\nab";
    HttpRequest request;
    AuthResult auth{};
    // Set beforehand so that the check below notices a pass that resets or overwrites the method.
    auth.method = AUTH_METHOD_USERNAME_TOKEN;
    HttpParser_Post(text.data(), static_cast<int>(text.size()), &request, &auth);
    EXPECT_EQ(0, auth.present);
    EXPECT_EQ(AUTH_METHOD_USERNAME_TOKEN, auth.method);
    EXPECT_EQ(nullptr, auth.userName);
    EXPECT_EQ(nullptr, auth.nonce);
}

TEST(HttpIntake, DigestHeaderFillsAuthResult) {
    const std::string text =
        "POST / HTTP/1.1\r\nAuthorization: Digest username=\"op\", realm=\"IPCamera\", "
        "nonce=\"abc\", uri=\"/onvif/device_service\", response=\"0123\", qop=auth, nc=00000001, "
        "cnonce=\"xyz\"\r\nContent-Length: 1\r\n\r\nb";
    HttpRequest request;
    AuthResult auth{};
    HttpParser_Post(text.data(), static_cast<int>(text.size()), &request, &auth);
    EXPECT_EQ(1, auth.present);
    EXPECT_EQ(AUTH_METHOD_DIGEST, auth.method);
    ASSERT_NE(nullptr, auth.userName);
    EXPECT_STREQ("op", auth.userName);
    // Kept after the comparisons, since they read a string that this call releases.
    FreeAuthResult(&auth);
}

// Malformed input keeps what was recorded before the error; a header name
// whose value never came leaves no marker behind for consumers to copy with.
TEST(HttpIntake, MalformedRequestKeepsEarlierFieldsAndDropsMarkers) {
    // In order, the texts stop inside a header name, lack the colon after one, and are no HTTP
    // request at all.
    struct Case {
        std::string text;
        std::string url;
    } cases[] = {
        {"POST /a HTTP/1.1\r\nHostAddr", "/a"},
        {"POST /b HTTP/1.1\r\nRemoteAddr 1.2.3.4\r\n\r\n", "/b"},
        {"\x01\x02 garbage", "<null>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        LogCapture log;
        HttpRequest request;
        AuthResult auth{};
        HttpParser_Post(c.text.data(), static_cast<int>(c.text.size()), &request, &auth);
        EXPECT_EQ(c.url, Field(request.url, request.urlLen));
        EXPECT_EQ(nullptr, request.hostAddr);
        EXPECT_EQ(0, request.hostAddrSize);
        EXPECT_EQ(0, request.remoteAddrSize);
        EXPECT_EQ(0, request.authorizationLen);
        EXPECT_EQ(0, request.bodyLen);
        // A truncated head is not an error to the parser: it waits for more.
        if (c.text.find("\r\n\r\n") != std::string::npos || c.url == "<null>") {
            // The "/b" text gets here by its blank line and the garbage by its unrecorded URL. The
            // "/a" text has neither, so its log count is not checked.
            EXPECT_EQ(1, log.Count("parser failed\n"));
        }
    }
}

}  // namespace
