// Authentication through the real daemon against camsim: every row of the
// policy table, HTTP Digest and WS-UsernameToken accepted and refused, fresh
// nonces per challenge, and forged or replayed nonces refused before any
// credential check reaches the configuration service.
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/daemon_process.h"
#include "tests/support/soap_client.h"

namespace {

// ---- the client side --------------------------------------------------------

// A body holding the one action element, with an optional header.
std::string Soap(const std::string &action, const std::string &header = "") {
    return SoapEnvelope("<tds:" + action + "/>", header);
}

int Status(const std::string &reply) {
    return reply.compare(0, 9, "HTTP/1.1 ") == 0 ? atoi(reply.c_str() + 9) : -1;
}

// A parameter of the reply's WWW-Authenticate challenge.
std::string Challenge(const std::string &reply, const std::string &name) {
    size_t line = reply.find("WWW-Authenticate: Digest ");
    if (line == std::string::npos) return "";
    std::string h = reply.substr(line, reply.find("\r\n", line) - line);
    size_t at = h.find(" " + name + "=");
    if (at == std::string::npos) return "";
    at += name.size() + 2;
    if (h[at] == '"') return h.substr(at + 1, h.find('"', at + 1) - at - 1);
    size_t end = h.find(',', at);
    return h.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// ---- the camera -------------------------------------------------------------

// Requests camsim received for `uri` since the last call (journal cleared).
int JournalCount(const DaemonProcess &cam, const std::string &uri) {
    int count = 0;
    for (const CamsimJournalEntry &e : cam.Camsim().Journal(true)) {
        if (e.uri == uri) ++count;
    }
    return count;
}

// camsim with the stored AuthEnable, then onvifd up to its start.
bool StartCamera(DaemonProcess *cam, int authEnable) {
    const std::string config = "{\"AuthEnable\":" + std::to_string(authEnable) + "}";
    if (!cam->StoreOnvifConfig(config) || !cam->StartCamsim() || !cam->StartDaemon()) return false;
    return cam->WaitForLog("ONVIF_MSG_MGR_START_DONE", 30000);
}

// The same request as another host on the network sends it: the web
// server forwards its address in RemoteAddr (SoapPost gives 127.0.0.1).
std::string FromAnotherHost(std::string request) {
    const std::string ours = "RemoteAddr: 127.0.0.1\r\n";
    const size_t at = request.find(ours);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos) request.replace(at, ours.size(), "RemoteAddr: 127.0.0.2\r\n");
    return request;
}

const char kRealm[] = "IPCamera";
const char kOpen[] = "GetDeviceInformation";  // needs no credentials
const char kProtected[] = "GetCapabilities";  // needs credentials

// A valid Digest answer to a fresh challenge of this daemon.
std::string FreshDigest(const DaemonProcess &cam, const std::string &password,
                        bool withQop = true) {
    std::string challenge = cam.Request(SoapPost(Soap(kProtected)));
    EXPECT_EQ(Status(challenge), 401);
    return DigestAuthorization("admin", password, Challenge(challenge, "realm"),
                               Challenge(challenge, "nonce"), withQop,
                               Challenge(challenge, "opaque"));
}

TEST(AuthPolicyDaemon, SwitchedOffEveryActionIsHandledWithoutAnyCheck) {
    DaemonProcess cam;
    ASSERT_TRUE(StartCamera(&cam, 0)) << cam.Log();
    JournalCount(cam, "");
    EXPECT_EQ(Status(cam.Request(SoapPost(Soap(kProtected)))), 200);
    EXPECT_EQ(
        Status(cam.Request(SoapPost(Soap(kProtected), "Digest username=\"admin\", nonce=\"x\""))),
        200);
    EXPECT_EQ(Status(cam.Request(SoapPost(Soap(kOpen)))), 200);
    EXPECT_EQ(JournalCount(cam, "/Access/UserCfg"), 0);
}

TEST(AuthPolicyDaemon, SwitchedOnOpenActionsPassProtectedOnesNeedValidCredentials) {
    DaemonProcess cam;
    ASSERT_TRUE(StartCamera(&cam, 1)) << cam.Log();
    const std::string &pw = cam.AdminPassword();
    JournalCount(cam, "");

    EXPECT_EQ(Status(cam.Request(SoapPost(Soap(kOpen)))), 200);
    std::string challenge = cam.Request(SoapPost(Soap(kProtected)));
    EXPECT_EQ(Status(challenge), 401);
    EXPECT_EQ(Challenge(challenge, "realm"), kRealm);
    EXPECT_EQ(Challenge(challenge, "qop"), "auth");
    EXPECT_EQ(JournalCount(cam, "/Access/UserCfg"), 0);

    struct Row {
        const char *what;
        std::string authorization;
        std::string header;
        int status;
        int checks;
    };
    const Row rows[] = {
        {"Digest, qop auth", FreshDigest(cam, pw, true), "", 200, 1},
        {"Digest without qop", FreshDigest(cam, pw, false), "", 200, 1},
        {"Digest, wrong password", FreshDigest(cam, pw + "x"), "", 400, 1},
        {"Digest, unknown user",
         DigestAuthorization("nobody", pw, kRealm,
                             Challenge(cam.Request(SoapPost(Soap(kProtected))), "nonce"), true),
         "", 400, 1},
        {"UsernameToken", "", UsernameTokenSecurity("admin", pw), 200, 1},
        {"UsernameToken, wrong password", "", UsernameTokenSecurity("admin", pw + "x"), 400, 1},
        {"UsernameToken without Nonce is no credential", "",
         UsernameTokenSecurity("admin", pw, false), 401, 0},
        {"UsernameToken wins over a Digest header", "Digest username=\"x\", nonce=\"y\"",
         UsernameTokenSecurity("admin", pw), 200, 1},
        // Header names are case-insensitive: a client that writes its login
        // "authorization" (as fetch() does) was told 401 for ever.
        {"Digest in a lower-case header", "lower:" + FreshDigest(cam, pw, true), "", 200, 1},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        JournalCount(cam, "");
        std::string request;
        if (r.authorization.compare(0, 6, "lower:") == 0) {
            request = SoapPost(Soap(kProtected, r.header), r.authorization.substr(6));
            const size_t name = request.find("Authorization: ");
            EXPECT_NE(name, std::string::npos);
            if (name != std::string::npos) request.replace(name, 14, "authorization:");
        } else {
            request = SoapPost(Soap(kProtected, r.header), r.authorization);
        }
        std::string reply = cam.Request(request);
        EXPECT_EQ(Status(reply), r.status) << reply;
        if (r.status == 200) {
            EXPECT_NE(reply.find("tds:GetCapabilitiesResponse"), std::string::npos);
        }
        EXPECT_EQ(JournalCount(cam, "/Access/UserCfg"), r.checks);
    }
    EXPECT_GE(cam.CountLog("auth failed\n"), 1);
    EXPECT_EQ(cam.CountLog(pw), 0) << "no password in the log";
}

TEST(AuthPolicyDaemon, DefaultPasswordRuleFollowsTheCamerasPassword) {
    {
        SCOPED_TRACE("default password unchanged: no check at all");
        DaemonProcess cam;
        cam.SetCamsimEnv("CAMSIM_DEFAULT_PASSWORD", cam.AdminPassword());
        ASSERT_TRUE(StartCamera(&cam, 2)) << cam.Log();
        JournalCount(cam, "");
        EXPECT_EQ(Status(cam.Request(SoapPost(Soap(kProtected)))), 200);
        EXPECT_EQ(Status(cam.Request(SoapPost(Soap(kOpen)))), 200);
        // One test, then the 20-second cache answers.
        EXPECT_EQ(JournalCount(cam, "/Access/Usercfg"), 1);
        EXPECT_EQ(Status(cam.Request(SoapPost(Soap(kProtected)))), 200);
        EXPECT_EQ(JournalCount(cam, "/Access/Usercfg"), 0);
        EXPECT_EQ(JournalCount(cam, "/Access/UserCfg"), 0);
    }
    {
        SCOPED_TRACE("password changed: credentials demanded");
        DaemonProcess cam;
        cam.SetCamsimEnv("CAMSIM_DEFAULT_PASSWORD", "factory" + cam.AdminPassword());
        ASSERT_TRUE(StartCamera(&cam, 2)) << cam.Log();
        JournalCount(cam, "");
        EXPECT_EQ(Status(cam.Request(SoapPost(Soap(kOpen)))), 200);
        EXPECT_EQ(JournalCount(cam, "/Access/Usercfg"), 1);  // made for open actions too
        EXPECT_EQ(Status(cam.Request(SoapPost(Soap(kProtected)))), 401);
        EXPECT_EQ(
            Status(cam.Request(SoapPost(Soap(kProtected), FreshDigest(cam, cam.AdminPassword())))),
            200);
        EXPECT_EQ(Status(cam.Request(
                      SoapPost(Soap(kProtected, UsernameTokenSecurity("admin", "wrong"))))),
                  400);
    }
}

TEST(AuthPolicyDaemon, NoncesAreFreshSignedAndExpire) {
    DaemonProcess cam;
    cam.SetDaemonEnv("ONVIF_DIGEST_NONCE_LIFETIME", "2");
    ASSERT_TRUE(StartCamera(&cam, 1)) << cam.Log();
    const std::string &pw = cam.AdminPassword();

    std::string first = cam.Request(SoapPost(Soap(kProtected)));
    std::string second = cam.Request(SoapPost(Soap(kProtected)));
    ASSERT_EQ(Status(first), 401);
    ASSERT_EQ(Status(second), 401);
    const std::string nonce = Challenge(first, "nonce");
    EXPECT_NE(nonce, Challenge(second, "nonce"));
    for (const std::string &text : {nonce, Challenge(first, "opaque"), Challenge(first, "realm")}) {
        EXPECT_FALSE(text.empty());
        for (char c : text) EXPECT_TRUE(isalnum(static_cast<unsigned char>(c))) << text;
    }

    // A correct response over a nonce the daemon never issued: the camera
    // would accept it, the daemon does not even ask.
    std::string forged = nonce;
    forged.back() = forged.back() == '0' ? '1' : '0';
    const std::string outsiders[] = {forged, "dcd98b7102dd2f0e8b11d0f600bfb0c093"};
    for (const std::string &n : outsiders) {
        JournalCount(cam, "");
        std::string reply = cam.Request(
            SoapPost(Soap(kProtected), DigestAuthorization("admin", pw, kRealm, n, true)));
        EXPECT_EQ(Status(reply), 401);
        EXPECT_EQ(Challenge(reply, "stale"), "");
        EXPECT_EQ(JournalCount(cam, "/Access/UserCfg"), 0);
    }

    // A captured header works while its nonce is young, and is refused once
    // it is old: stale=true, a new nonce, and no device request.
    const std::string captured = FreshDigest(cam, pw);
    JournalCount(cam, "");
    EXPECT_EQ(Status(cam.Request(SoapPost(Soap(kProtected), captured))), 200);
    EXPECT_EQ(JournalCount(cam, "/Access/UserCfg"), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    std::string replay = cam.Request(SoapPost(Soap(kProtected), captured));
    EXPECT_EQ(Status(replay), 401);
    EXPECT_EQ(Challenge(replay, "stale"), "true");
    EXPECT_FALSE(Challenge(replay, "nonce").empty());
    EXPECT_EQ(JournalCount(cam, "/Access/UserCfg"), 0);
}

}  // namespace

namespace {

// A captured answer cannot be used again, for another request or another
// target, and nothing of it reaches the configuration service.
TEST(AuthPolicyDaemon, CapturedCredentialsCannotBeReplayed) {
    DaemonProcess cam;
    ASSERT_TRUE(StartCamera(&cam, 1)) << cam.Log();
    const std::string &pw = cam.AdminPassword();
    const std::string setScopes =
        "<tds:SetScopes><tds:Scopes>onvif://www.onvif.org/name/Replayed</tds:Scopes>"
        "</tds:SetScopes>";

    // Digest: the header of a GetCapabilities, sent again on a SetScopes.
    const std::string header = FreshDigest(cam, pw);
    EXPECT_EQ(Status(cam.Request(SoapPost(Soap(kProtected), header))), 200);
    JournalCount(cam, "");
    const std::string replay = cam.Request(SoapPost(SoapEnvelope(setScopes), header));
    EXPECT_EQ(Status(replay), 401) << replay;
    EXPECT_EQ(Challenge(replay, "stale"), "true");
    EXPECT_EQ(JournalCount(cam, "/Access/UserCfg"), 0);

    // Digest computed for the device service, sent to another target.
    std::string elsewhere = SoapPost(Soap(kProtected), FreshDigest(cam, pw));
    elsewhere.replace(elsewhere.find("/onvif/device_service"), 21, "/onvif/Media");
    JournalCount(cam, "");
    EXPECT_EQ(Status(cam.Request(elsewhere)), 400);
    EXPECT_EQ(JournalCount(cam, "/Access/UserCfg"), 0);

    // UsernameToken: accepted once, refused when another host sends it again.
    const std::string token = UsernameTokenSecurity("admin", pw);
    EXPECT_EQ(Status(cam.Request(SoapPost(Soap(kProtected, token)))), 200);
    JournalCount(cam, "");
    EXPECT_EQ(Status(cam.Request(FromAnotherHost(SoapPost(SoapEnvelope(setScopes, token))))), 400);
    EXPECT_EQ(JournalCount(cam, "/Access/UserCfg"), 0);
    EXPECT_EQ(JournalCount(cam, "/Core/DeviceName"), 0) << "the name was not changed";
}

// What clients do that is no replay: one UsernameToken nonce kept for a whole
// session with a new Created on each request, and so the same pair on the
// requests of one millisecond (onvif-util), and Digest requests sent in
// parallel on one nonce that arrive with the higher count first. Each is
// served; a pair from another host and a count used before are refused.
TEST(AuthPolicyDaemon, AKeptTokenNonceAndOvertakingDigestCountsAreServed) {
    DaemonProcess cam;
    ASSERT_TRUE(StartCamera(&cam, 1)) << cam.Log();
    const std::string &pw = cam.AdminPassword();

    const time_t now = time(nullptr);
    auto created = [now](int back) {
        const time_t t = now - back;
        struct tm utc;
        gmtime_r(&t, &utc);
        char text[32];
        strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%S.000Z", &utc);
        return std::string(text);
    };
    const std::string nonce = "one nonce a session";
    for (int back : {2, 1, 0}) {
        SCOPED_TRACE(back);
        const std::string token = UsernameTokenSecurityOf("admin", pw, nonce, created(back));
        EXPECT_EQ(Status(cam.Request(SoapPost(Soap(kProtected, token)))), 200);
    }
    const std::string again = UsernameTokenSecurityOf("admin", pw, nonce, created(1));
    EXPECT_EQ(Status(cam.Request(SoapPost(Soap(kProtected, again)))), 200);
    EXPECT_EQ(Status(cam.Request(FromAnotherHost(SoapPost(Soap(kProtected, again))))), 400);

    const std::string challenge = cam.Request(SoapPost(Soap(kProtected)));
    ASSERT_EQ(Status(challenge), 401);
    auto answer = [&](const char *nc) {
        return DigestAuthorizationFor("POST", "/onvif/device_service", "admin", pw,
                                      Challenge(challenge, "realm"), Challenge(challenge, "nonce"),
                                      true, Challenge(challenge, "opaque"), nc);
    };
    EXPECT_EQ(Status(cam.Request(SoapPost(Soap(kProtected), answer("00000002")))), 200);
    EXPECT_EQ(Status(cam.Request(SoapPost(Soap(kProtected), answer("00000001")))), 200);
    const std::string reused = cam.Request(SoapPost(Soap(kProtected), answer("00000001")));
    EXPECT_EQ(Status(reused), 401);
    EXPECT_EQ(Challenge(reused, "stale"), "true");
}

}  // namespace
