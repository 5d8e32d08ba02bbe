// camweb's reading of what nginx hands it: requests split anywhere, Digest
// headers as browsers and curl write them, and the request log's datagrams.
#include "sim/camweb_http.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CamWebRequest, WholeRequestOnlyOnceEveryByteIsThere) {
    const std::string raw =
        "POST /camera/api/action?x=1 HTTP/1.0\r\nHost: cam:8080\r\nContent-Length: 13\r\n"
        "Authorization: Digest username=\"admin\"\r\n\r\n{\"action\":1}\n";
    // One request object is reused for every cut, so a try that returns 0 must not spoil the later
    // complete parse. The result is 1 for a whole request, 0 for more to come and -1 for a
    // refusal.
    CamWebRequest req;
    // Every cut before the last byte of the body waits for more.
    for (size_t n = 0; n < raw.size(); n++)
        ASSERT_EQ(CamWeb_ParseRequest(raw.substr(0, n), &req), 0) << n;
    ASSERT_EQ(CamWeb_ParseRequest(raw, &req), 1);
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.target, "/camera/api/action?x=1");
    // The path is the target up to the question mark, while the target keeps its query.
    EXPECT_EQ(req.path, "/camera/api/action");
    // Header names are stored in lower case, so a lookup works however the client wrote them; the
    // blank after the colon is dropped.
    EXPECT_EQ(req.headers["host"], "cam:8080");
    EXPECT_EQ(req.headers["authorization"], "Digest username=\"admin\"");
    EXPECT_EQ(req.body, "{\"action\":1}\n");
}

TEST(CamWebRequest, RefusesWhatItCannotReadSafely) {
    // Two lengths, 1 and 2, would leave it open where the body ends, and two logins which one
    // counts, so repeats are refused rather than picked from. The last case has no blank line at
    // its end: a head past the limit must be refused at once, not waited on.
    const struct {
        const char *what;
        std::string raw;
    } cases[] = {
        {"no target", "GET  HTTP/1.0\r\n\r\n"},
        {"relative target", "GET camera HTTP/1.0\r\n\r\n"},
        {"no version", "GET / FTP/1.0\r\n\r\n"},
        {"lower-case method", "get / HTTP/1.0\r\n\r\n"},
        {"header without colon", "GET / HTTP/1.0\r\nHost cam\r\n\r\n"},
        {"two lengths", "POST / HTTP/1.0\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab"},
        {"two logins", "GET / HTTP/1.0\r\nAuthorization: a\r\nAuthorization: b\r\n\r\n"},
        {"signed length", "POST / HTTP/1.0\r\nContent-Length: -1\r\n\r\n"},
        {"body too large", "POST / HTTP/1.0\r\nContent-Length: 999999\r\n\r\n"},
        {"chunked body", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n"},
        {"head too large", "GET / HTTP/1.0\r\nX: " + std::string(kCamWebMaxHead, 'a')},
    };
    for (const auto &c : cases) {
        CamWebRequest req;
        // The result must be -1, not 0, because 0 would make the caller wait for bytes that cannot
        // mend the request.
        EXPECT_EQ(CamWeb_ParseRequest(c.raw, &req), -1) << c.what;
    }
}

TEST(CamWebDigest, ReadsQuotedAndBareParameters) {
    std::map<std::string, std::string> p;
    // As Chromium writes it: quoted values, bare qop, nc and algorithm.
    ASSERT_TRUE(CamWeb_ParseDigest(
        "Digest username=\"ad\\\"min\", realm=\"IPCamera\", nonce=\"abc\", uri=\"/a, b\", "
        "algorithm=MD5, response=\"0123\", qop=auth, nc=00000001, cnonce=\"xyz\"",
        &p));
    // The backslash before the inner quote is removed, and that quote does not end the value.
    EXPECT_EQ(p["username"], "ad\"min");
    EXPECT_EQ(p["uri"], "/a, b");
    EXPECT_EQ(p["qop"], "auth");
    EXPECT_EQ(p["nc"], "00000001");
    EXPECT_EQ(p["cnonce"], "xyz");
    // Nine names were sent. A parser that split at the comma inside the quoted URI would not come
    // out with this count and the URI above.
    EXPECT_EQ(p.size(), 9u);
}

TEST(CamWebDigest, RefusesOtherSchemesAndAmbiguousHeaders) {
    std::map<std::string, std::string> p;
    // In turn: another scheme, no parameters, no blank after the scheme, an unclosed quote, a name
    // without a value, a value without a name, and a name given twice, where taking either value
    // would be a guess.
    for (const char *h :
         {"Basic YWRtaW46eA==", "Digest", "Digestusername=\"a\"", "Digest username=\"a",
          "Digest username", "Digest =\"a\"", "Digest username=\"a\", username=\"b\""})
        EXPECT_FALSE(CamWeb_ParseDigest(h, &p)) << h;
}

TEST(CamWebLog, SyslogDatagramGivesItsJsonAndStatusItsOutcome) {
    // The payload runs from the opening brace to the closing one, without the final newline. A
    // datagram lacking the priority in angle brackets, or without JSON, gives an empty string.
    EXPECT_EQ(CamWeb_SyslogPayload("<190>Jan  3 17:45:01 onvif: {\"status\":200}\n"),
              "{\"status\":200}");
    EXPECT_EQ(CamWeb_SyslogPayload("no priority {\"status\":200}"), "");
    EXPECT_EQ(CamWeb_SyslogPayload("<190>Jan  3 17:45:01 onvif: text"), "");
    const struct {
        int status;
        const char *outcome;
    } cases[] = {{200, "authorized"}, {204, "authorized"}, {401, "refused"}, {403, "refused"},
                 {400, "fault"},      {500, "fault"},      {502, "fault"},   {0, "fault"}};
    // Only 401 and 403 count as refused. Other failures, and status 0, are faults, so a broken
    // server does not look like a wrong password.
    for (const auto &c : cases) EXPECT_STREQ(CamWeb_Outcome(c.status), c.outcome) << c.status;
}

TEST(CamWebSubscription, TerminationAsDurationOrTime) {
    // Durations are added to now: PT1H2M is 3600 + 120 = 3720 seconds, so the end is 4720. A full
    // time with Z gives its own epoch seconds, whatever now is.
    const double now = 1000;
    const struct {
        const char *text;
        double end;
    } cases[] = {
        {"PT60S", 1060},
        {"PT1H2M", 1000 + 3720},
        {"P1DT1S", 1000 + 86401},
        {"PT0.5S", 1000.5},
        {"2027-01-03T17:45:00Z", 1798998300},
        {"", -1},
        {"P", -1},
        {"PT", -1},
        {"PT5", -1},
        {"P5S", -1},
        {"PT5D", -1},
        {"PTT5S", -1},
        {"2027-01-03T17:45:00", -1},
        {"2027-13-03T17:45:00Z", -1},
        {"2027-01-03T17:45:nanZ", -1},  // not a number of seconds: no end
    };
    // Text that cannot be read gives -1. Seconds need the T before them and days must stand ahead
    // of it, so P5S and PT5D both fail, as does a number without a unit.
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(CamWeb_TerminationEnd(c.text, now), c.end) << c.text;
}

TEST(CamWebStreams, ViewersSinceTheServerStarted) {
    const std::string log =
        "camrtsp: listening on rtsp://0.0.0.0:8554/ch01.264\n"
        "camrtsp: viewer 10.0.0.5 connected\n"
        "camrtsp: viewer 10.0.0.9 connected\n"
        "camrtsp: listening on rtsp://0.0.0.0:8554/ch01.264\n"  // a restart: all gone
        "camrtsp: viewer 10.0.0.7 connected\n"
        "camrtsp: viewer 10.0.0.7 connected\n"
        "camrtsp: viewer 10.0.0.8 connected\n"
        "camrtsp: viewer 10.0.0.8 left\n"
        "camrtsp: viewer 10.0.0.3 left\n"  // connected before the log's tail
        "camrtsp: viewer 10.0.0.7 left";
    const std::map<std::string, int> want = {{"10.0.0.7", 1}};
    EXPECT_EQ(CamWeb_StreamViewers(log), want);
    EXPECT_TRUE(CamWeb_StreamViewers("").empty());
}

}  // namespace
