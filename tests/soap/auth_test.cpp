// Authentication: Digest header parsing, signed challenge nonces, the 401
// challenge, the credential check envelope, the default-password test and its
// cache, and every row of the policy table.
#include "soap/auth.h"

#include <string.h>
#include <time.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/rest_channel.h"
#include "platform/common_json.h"
#include "soap/replay_guard.h"
#include "tests/support/fake_camera.h"
#include "tests/support/json_text.h"
#include "tests/support/log_capture.h"

namespace {

// ---- Digest header parsing ----------------------------------------------

struct DigestCase {
    // One header text with the nine values the parser should find in it. A null expectation means
    // the parameter must be absent, not merely empty. Rows fill the members by position, so a
    // value in the wrong place is compared with the wrong parameter.
    const char *what;
    std::string header;
    const char *userName, *realm, *nonce, *uri, *response, *qop, *nc, *cnonce, *opaque;
};

// Building a std::string from a null pointer is undefined, so null becomes a visible marker. This
// also keeps a missing parameter apart from an empty one in the comparisons.
std::string Text(const char *p) { return p ? p : "<null>"; }

TEST(AuthDigestHeader, ParametersFoundByWholeNameQuotedOrNot) {
    const DigestCase cases[] = {
        {"RFC 2617 example, qop quoted",
         "Digest username=\"Mufasa\", realm=\"testrealm@host.com\", "
         "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", uri=\"/dir/index.html\", qop=\"auth\", "
         "nc=00000001, cnonce=\"0a4f113b\", response=\"6629fae49393a05397450978507c4ef1\", "
         "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"",
         "Mufasa", "testrealm@host.com", "dcd98b7102dd2f0e8b11d0f600bfb0c093", "/dir/index.html",
         "6629fae49393a05397450978507c4ef1", "auth", "00000001", "0a4f113b",
         "5ccc069c403ebaf9f0171e9517f40e41"},
        {"qop unquoted, no spaces",
         "Digest username=\"admin\",realm=\"IPCamera\",nonce=\"abc\",uri=\"/onvif/device_service\","
         "response=\"r\",qop=auth,nc=00000002,cnonce=\"cn\"",
         "admin", "IPCamera", "abc", "/onvif/device_service", "r", "auth", "00000002", "cn",
         nullptr},
        {"cnonce before nonce",
         "Digest cnonce=\"client\", username=\"u\", nonce=\"server\", qop=auth", "u", nullptr,
         "server", nullptr, nullptr, "auth", nullptr, "client", nullptr},
        {"names hidden in values do not count",
         "Digest username=\"x, nonce=fake\", nonce=\"real\", realm=\"qop=bad\"", "x, nonce=fake",
         "qop=bad", "real", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
        {"missing parameters stay null", "Digest username=\"only\"", "only", nullptr, nullptr,
         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
        {"not a Digest header at all", "Basic YWRtaW46YWRtaW4=", nullptr, nullptr, nullptr, nullptr,
         nullptr, nullptr, nullptr, nullptr, nullptr},
        {"unterminated quote ends at the value's end", "Digest nonce=\"abc", nullptr, nullptr,
         "abc", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
        {"escaped quote inside a value", "Digest username=\"a\\\"b\", nonce=n", "a\"b", nullptr,
         "n", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    for (const DigestCase &c : cases) {
        SCOPED_TRACE(c.what);
        AuthResult auth;
        // Parameters the header lacks are expected to read as null, which an uncleared struct on
        // the stack would not guarantee.
        memset(&auth, 0, sizeof(auth));
        HttpParser_GetAuthResult(c.header.data(), static_cast<int>(c.header.size()), &auth);
        EXPECT_EQ(Text(auth.userName), Text(c.userName));
        EXPECT_EQ(Text(auth.realm), Text(c.realm));
        EXPECT_EQ(Text(auth.nonce), Text(c.nonce));
        EXPECT_EQ(Text(auth.uri), Text(c.uri));
        EXPECT_EQ(Text(auth.response), Text(c.response));
        EXPECT_EQ(Text(auth.qop), Text(c.qop));
        EXPECT_EQ(Text(auth.nc), Text(c.nc));
        EXPECT_EQ(Text(auth.cnonce), Text(c.cnonce));
        EXPECT_EQ(Text(auth.opaque), Text(c.opaque));
        // These three hold for every row, even the "Basic" one: the parser marks the result as
        // present and of the Digest kind whatever the scheme word says, and only the nine
        // parameters show that nothing was found.
        EXPECT_EQ(Text(auth.httpMethod), "POST");
        EXPECT_EQ(auth.present, 1);
        EXPECT_EQ(auth.method, AUTH_METHOD_DIGEST);
        FreeAuthResult(&auth);
        // Freeing also resets the pointers, so a later free or refill of the same struct does not
        // meet released memory.
        EXPECT_EQ(auth.userName, nullptr);
        EXPECT_EQ(auth.httpMethod, nullptr);
    }
}

TEST(AuthDigestHeader, ValuesAreBoundedAndTheLengthIsHonoured) {
    // 5000 characters is well past the 1023 a value may keep. The same text is used once quoted
    // and once bare, so both ways of reading a value are held to the limit.
    std::string longValue(5000, 'x');
    std::string header =
        "Digest username=\"" + longValue + "\", nonce=" + longValue + ", uri=\"/u\"";
    AuthResult auth;
    memset(&auth, 0, sizeof(auth));
    HttpParser_GetAuthResult(header.data(), static_cast<int>(header.size()), &auth);
    ASSERT_NE(auth.userName, nullptr);
    // An overlong value is cut to its first 1023 characters; it is neither dropped nor treated as
    // an error.
    EXPECT_EQ(strlen(auth.userName), 1023u);
    ASSERT_NE(auth.nonce, nullptr);
    EXPECT_EQ(strlen(auth.nonce), 1023u);
    EXPECT_EQ(Text(auth.uri), "/u");  // parsing goes on after a long value
    FreeAuthResult(&auth);

    // Only `len` bytes belong to the header: the receive buffer goes on.
    const char buffer[] = "Digest nonce=\"n1\", uri=\"/u\"\r\nHostAddr: h";
    memset(&auth, 0, sizeof(auth));
    // The 18 bytes are 7 for the scheme and space, 6 for the name and equals sign, 4 for the
    // quoted value and 1 for the comma. The uri parameter starts after them, so it must stay null
    // although it is there in memory.
    HttpParser_GetAuthResult(buffer, 18, &auth);  // up to and including "n1\""
    EXPECT_EQ(Text(auth.nonce), "n1");
    EXPECT_EQ(auth.uri, nullptr);
    FreeAuthResult(&auth);
}

// ---- nonces and the challenge --------------------------------------------

bool LettersAndDigits(const std::string &s) {
    // ChallengeParam gives "" for a parameter it cannot find, so refusing the empty string makes a
    // missing nonce, opaque or realm fail the test.
    if (s.empty()) return false;
    for (char c : s) {
        // isalnum is undefined for negative values other than EOF, which a plain char above 127
        // can be; hence the cast.
        if (!isalnum(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

TEST(AuthNonce, OwnRecentNoncesPassForgedAndOldOnesDoNot) {
    // The clock is read once and the same value goes into issuing and checking, so the limits
    // below are exact and do not depend on how long the test runs.
    const int64_t now = Auth_NonceClock();
    const std::string nonce = Auth_IssueNonce(now);
    EXPECT_TRUE(LettersAndDigits(nonce));
    EXPECT_EQ(Auth_CheckNonce(nonce.c_str(), now), AUTH_NONCE_VALID);
    // The lifetime is inclusive: a nonce exactly that old still passes, and one unit more makes it
    // stale. Stale differs from forged: the nonce is genuine but has expired.
    EXPECT_EQ(Auth_CheckNonce(nonce.c_str(), now + Auth_NonceLifetime()), AUTH_NONCE_VALID);
    EXPECT_EQ(Auth_CheckNonce(nonce.c_str(), now + Auth_NonceLifetime() + 1), AUTH_NONCE_STALE);
    // Two nonces issued for the same clock value must still differ, so the time cannot be the only
    // thing that goes into them.
    EXPECT_NE(Auth_IssueNonce(now), nonce);

    std::string tampered = nonce;
    // The replacement depends on the character already there, so the text is sure to change;
    // writing a fixed '0' would sometimes leave a valid nonce.
    tampered.back() = tampered.back() == '0' ? '1' : '0';
    std::string restamped = nonce;  // a later time under the old tag
    // The altered time must be reported as forged, not as valid or stale, which shows that the tag
    // is judged before the age is believed.
    restamped[7] = restamped[7] == 'f' ? 'e' : 'f';
    // Upper case must not be accepted as another spelling of the same nonce. Should the nonce
    // happen to hold digits only, its upper-case form would be the valid nonce itself, so the list
    // below puts "x" in its place.
    std::string upper = nonce;
    for (char &c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    const std::string forged[] = {
        tampered,
        restamped,
        nonce.substr(0, nonce.size() - 1),
        nonce + "0",
        "",
        "deadbeef",
        std::string(nonce.size(), 'g'),
        upper == nonce ? std::string("x") : upper,
    };
    for (const std::string &f : forged) {
        SCOPED_TRACE(f);
        EXPECT_EQ(Auth_CheckNonce(f.c_str(), now), AUTH_NONCE_FORGED);
    }
    // Null is checked apart from the list because a std::string cannot hold it.
    EXPECT_EQ(Auth_CheckNonce(nullptr, now), AUTH_NONCE_FORGED);
}

// The value of one parameter of the WWW-Authenticate header.
std::string ChallengeParam(const std::string &reply, const std::string &name) {
    // Returns "" both when the reply has no Digest challenge and when the challenge lacks the
    // parameter. The stale check further down uses this to prove absence.
    size_t line = reply.find("WWW-Authenticate: Digest ");
    if (line == std::string::npos) return "";
    size_t end = reply.find("\r\n", line);
    // Cutting at the line end keeps the search from running into later headers or the body.
    std::string header = reply.substr(line, end - line);
    // The name must follow a space or a comma, so asking for "nonce" does not match the end of
    // "cnonce".
    size_t at = header.find(" " + name + "=");
    if (at == std::string::npos) at = header.find("," + name + "=");
    if (at == std::string::npos) return "";
    // Skips the separator, the name and the equals sign: for "qop" that is 3 + 2 = 5 characters,
    // which lands on the opening quote or on the first character of a bare value.
    at += name.size() + 2;
    if (header[at] == '"') {
        size_t close = header.find('"', at + 1);
        return header.substr(at + 1, close - at - 1);
    }
    // A bare value runs to the next comma, or to the end of the header if it is the last one.
    size_t stop = header.find(',', at);
    return header.substr(at, stop == std::string::npos ? std::string::npos : stop - at);
}

int ContentLength(const std::string &reply) {
    // A missing header gives -1, which can never equal a body size, so the length comparison fails
    // rather than passing by chance. The 16 is the length of the searched text including its
    // space.
    size_t at = reply.find("Content-Length: ");
    return at == std::string::npos ? -1 : atoi(reply.c_str() + at + 16);
}

std::string BodyOf(const std::string &reply) {
    size_t at = reply.find("\r\n\r\n");
    return at == std::string::npos ? "" : reply.substr(at + 4);
}

TEST(AuthChallenge, EachChallengeCarriesAFreshVerifiableNonce) {
    std::string first, second, stale;
    ASSERT_EQ(HttpRsp_Unauth401(&first), 0);
    ASSERT_EQ(HttpRsp_Unauth401(&second), 0);
    ASSERT_EQ(HttpRsp_Unauth401Stale(&stale), 0);

    for (const std::string *r : {&first, &second, &stale}) {
        // Searching backwards from position 0 can only match at the very start, so this is a test
        // for a prefix.
        EXPECT_EQ(r->rfind("HTTP/1.1 401 Unauthorized\r\n", 0), 0u);
        EXPECT_EQ(ContentLength(*r), static_cast<int>(BodyOf(*r).size()));
        EXPECT_EQ(ChallengeParam(*r, "qop"), "auth");
        EXPECT_TRUE(LettersAndDigits(ChallengeParam(*r, "nonce")));
        EXPECT_TRUE(LettersAndDigits(ChallengeParam(*r, "opaque")));
        EXPECT_TRUE(LettersAndDigits(ChallengeParam(*r, "realm")));
        // The nonce taken from the reply text must pass the real check, which ties the challenge
        // to what Auth_Decide will later accept from a client.
        EXPECT_EQ(Auth_CheckNonce(ChallengeParam(*r, "nonce").c_str(), Auth_NonceClock()),
                  AUTH_NONCE_VALID);
    }
    EXPECT_NE(ChallengeParam(first, "nonce"), ChallengeParam(second, "nonce"));
    EXPECT_NE(ChallengeParam(first, "opaque"), ChallengeParam(second, "opaque"));
    // The plain challenge must leave the parameter out altogether. In Digest, stale=true tells the
    // client to retry with the new nonce without asking the user for a password again.
    EXPECT_EQ(ChallengeParam(first, "stale"), "");
    EXPECT_EQ(ChallengeParam(stale, "stale"), "true");
}

// ---- fakes of the configuration service ----------------------------------

const char kTarget[] = "/onvif/device_service";

// What the tests set and read on the service's side. A test writes the answers before it calls the
// code under test and reads the counters afterwards; FakeService_Answer does the rest.
struct FakeService {
    // Held by FakeService_Answer for the whole of a request. The tests touch the members without
    // it, so they must do so only between calls.
    std::mutex lock;
    int accessCalls = 0;     // default-password requests
    int passwordChecks = 0;  // credential checks
    // Any value but 0 is returned as it is, with no reply filled in.
    int checkStatus = 0;     // what the credential check answers
    std::string replyJson;   // default-password reply; "" = no reply
    // Returned together with a reply. When replyJson is empty it is ignored and the answer is a
    // timeout.
    int accessStatus = 0;
    std::string lastRequest;  // last envelope seen, as JSON text
};
// The responder is a plain function without a context argument, so it reaches the fixture's state
// through this pointer. It is set in SetUp and cleared in TearDown, and is used without a null
// check, so requests may arrive only in between.
FakeService *g_fake = nullptr;

// The configuration service's side: the default-password query
// ("/Access/Usercfg") and the credential check ("/Access/UserCfg").
int FakeService_Answer(const CommonJson *request, CommonJson **reply, int) {
    std::lock_guard<std::mutex> g(g_fake->lock);
    char uri[64] = {0};
    Common_Json_GetText(request, "Header/Uri", uri, sizeof(uri));
    // Answering with the host's time puts the camera's clock and the tokens' Created times on one
    // scale, so the ages given in the tables are the ages the check sees.
    if (strcmp(uri, "/Core/Time/AllTime") == 0) {  // the camera's clock: the host's
        const time_t now = time(nullptr);
        struct tm u;
        gmtime_r(&now, &u);
        char text[160];
        // struct tm counts years from 1900 and months from 0, while the service's reply carries
        // calendar values; hence the + 1900 and + 1.
        snprintf(text, sizeof(text),
                 "{\"Header\":{\"Code\":0},\"Data\":{\"UTCTime\":{\"Year\":%d,\"Month\":%d,"
                 "\"Day\":%d,\"Hour\":%d,\"Min\":%d,\"Sec\":%d}}}",
                 u.tm_year + 1900, u.tm_mon + 1, u.tm_mday, u.tm_hour, u.tm_min, u.tm_sec);
        *reply = Common_Json_Parse(text);
        return 0;
    }
    // This path and the default-password one differ only in the case of a single letter, so the
    // comparison must stay case-sensitive or password queries would be counted as credential
    // checks.
    if (strcmp(uri, "/Access/UserCfg") == 0) {
        ++g_fake->passwordChecks;
        if (g_fake->checkStatus != 0) return g_fake->checkStatus;
        *reply = Common_Json_Parse("{\"Header\":{\"Code\":0}}");
        return 0;
    }
    // Any request that is neither the clock nor the credential check lands here, so an unexpected
    // request would show up as a wrong accessCalls.
    ++g_fake->accessCalls;
    g_fake->lastRequest = JsonText(request);
    *reply = g_fake->replyJson.empty() ? nullptr : Common_Json_Parse(g_fake->replyJson.c_str());
    return g_fake->replyJson.empty() ? ACCESS_ERR_TIMEOUT : g_fake->accessStatus;
}

// The argument is pasted in as raw JSON and must bring its own quotes: "\"Other\":1" gives a reply
// whose Data holds just that member.
std::string PwdReply(const char *resListMember) {
    return std::string("{\"Header\":{\"Code\":0},\"Data\":{") + resListMember + "}}";
}

// Runs the real policy code against a fake camera. Each test prepares auth_, sets the service's
// answers in fake_, calls Auth_Decide or a Rest function, and then looks at the outcome and at how
// many requests got through.
class AuthPolicyTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_fake = &fake_;
        cam_.SetResponder(FakeService_Answer);
        // The password cache and the replay memory live outside the fixture. Left over from
        // another test, a cached answer would hide a query and a remembered nonce would turn a
        // first use into a replay.
        Auth_ResetDefaultPasswordCache();
        Replay_ResetForTest();
        memset(&auth_, 0, sizeof(auth_));
    }
    void TearDown() override {
        FreeAuthResult(&auth_);
        Auth_ResetDefaultPasswordCache();
        g_fake = nullptr;
    }
    // Equal hashes mean the password is still the default. This only changes what the service will
    // answer next; a result already cached stays in force until the cache is reset.
    void DefaultPassword(bool stillDefault) {
        fake_.replyJson =
            PwdReply(stillDefault ? "\"ResList\":[{\"DefaultPwd\":\"h1\",\"Password\":\"h1\"}]"
                                  : "\"ResList\":[{\"DefaultPwd\":\"h1\",\"Password\":\"h2\"}]");
    }
    // A token created `ageSec` before `base` (default now; the camera's
    // clock is the host's here), with a nonce of its own unless one is given.
    void UsernameToken(int64_t ageSec = 0, const std::string &nonce = "", time_t base = 0) {
        // The counter runs on across all calls, so two tokens made within the same second still
        // have different nonces and the second is not taken for a replay.
        static int serial = 0;
        auth_.present = 1;
        auth_.method = AUTH_METHOD_USERNAME_TOKEN;
        AuthResult_SetText(&auth_.userName, "admin", -1);
        const std::string n = nonce.empty() ? "nonce" + std::to_string(++serial) : nonce;
        AuthResult_SetText(&auth_.tokenNonce, n.c_str(), -1);
        // The content does not matter here: the fake service answers from checkStatus and never
        // looks at the digest.
        AuthResult_SetText(&auth_.tokenPasswordDigest, "ZGlnZXN0", -1);
        // A positive age lies in the past and a negative one in the future: -240 gives a Created
        // four minutes ahead of the base.
        AuthResult_SetText(&auth_.tokenCreated,
                           Created((base ? base : time(nullptr)) - ageSec).c_str(), -1);
    }
    // Formats a time as UTC with a trailing Z, such as 2024-01-31T08:05:09Z. That is 20
    // characters, so the buffer of 32 is ample.
    static std::string Created(time_t t) {
        struct tm u;
        gmtime_r(&t, &u);
        char text[32];
        strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%SZ", &u);
        return text;
    }
    // Goes through the real parser instead of setting members, so the policy tests see what a
    // request would produce. The response is a fixed "r", since the fake service does not verify
    // it.
    void Digest(const std::string &nonce, const std::string &nc = "00000001",
                const std::string &uri = kTarget) {
        std::string header = "Digest username=\"admin\", nonce=\"" + nonce +
                             "\", response=\"r\", qop=auth, nc=" + nc + ", uri=\"" + uri + "\"";
        HttpParser_GetAuthResult(header.c_str(), static_cast<int>(header.size()), &auth_);
    }

    FakeCamera cam_;
    FakeService fake_;
    AuthResult auth_;
};

// Each row is one combination of switch, password state, action and credentials, with the outcome
// and the number of credential checks it may cost. Zero checks matters as much as the outcome:
// unchecked and open requests must not reach the service.
TEST_F(AuthPolicyTest, PolicyTableRows) {
    struct Row {
        const char *what;
        int authEnable;
        int defaultPwd;  // -1: the test must not be made
        int needAuth;
        bool credentials;
        // The service's status for the credential check. In the rows, -8 and -1 lead to a refusal,
        // while -4, -3 and -2 mean that no verdict was given and lead to AUTH_UNAVAILABLE.
        int checkStatus;
        AuthOutcome outcome;
        int expectChecks;
    };
    const Row rows[] = {
        {"off, protected, no credentials", 0, -1, 1, false, 0, AUTH_HANDLE_UNCHECKED, 0},
        {"off, refused credentials unchecked", 0, -1, 1, true, -8, AUTH_HANDLE_UNCHECKED, 0},
        {"rule 2, default password", 2, 1, 1, false, 0, AUTH_HANDLE_UNCHECKED, 0},
        {"rule 2, default password, open action", 2, 1, 0, false, 0, AUTH_HANDLE_UNCHECKED, 0},
        {"on, open action", 1, -1, 0, false, 0, AUTH_HANDLE, 0},
        {"on, open action with refused credentials", 1, -1, 0, true, -8, AUTH_HANDLE, 0},
        {"on, protected, none", 1, -1, 1, false, 0, AUTH_CHALLENGE, 0},
        {"on, protected, accepted", 1, -1, 1, true, 0, AUTH_HANDLE, 1},
        {"on, protected, refused", 1, -1, 1, true, -8, AUTH_REFUSE, 1},
        {"on, protected, other failure", 1, -1, 1, true, -1, AUTH_REFUSE, 1},
        // A service that does not answer refuses nothing: the camera is not ready.
        {"on, protected, no answer in time", 1, -1, 1, true, -4, AUTH_UNAVAILABLE, 1},
        {"on, protected, service not connected", 1, -1, 1, true, -3, AUTH_UNAVAILABLE, 1},
        {"on, protected, service module not ready", 1, -1, 1, true, -2, AUTH_UNAVAILABLE, 1},
        {"rule 2, changed password, open action", 2, 0, 0, false, 0, AUTH_HANDLE, 0},
        {"rule 2, changed password, none", 2, 0, 1, false, 0, AUTH_CHALLENGE, 0},
        {"rule 2, changed password, accepted", 2, 0, 1, true, 0, AUTH_HANDLE, 1},
        {"rule 2, changed password, refused", 2, 0, 1, true, -8, AUTH_REFUSE, 1},
        {"unknown switch value counts as on", 7, -1, 1, false, 0, AUTH_CHALLENGE, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        // Without this reset a rule 2 row would be answered from the row before it: the password
        // state would be wrong and accessCalls would be 0 instead of 1.
        Auth_ResetDefaultPasswordCache();
        FreeAuthResult(&auth_);
        memset(&auth_, 0, sizeof(auth_));
        fake_.accessCalls = fake_.passwordChecks = 0;
        fake_.checkStatus = r.checkStatus;
        // Rows with -1 load the "changed" answer too, but it must never be fetched; the
        // accessCalls check below proves that.
        DefaultPassword(r.defaultPwd == 1);
        if (r.credentials) UsernameToken();

        EXPECT_EQ(Auth_Decide(r.authEnable, r.needAuth, &auth_, kTarget), r.outcome);
        EXPECT_EQ(fake_.passwordChecks, r.expectChecks);
        // Rule 2 tests the password for every request, open actions too.
        EXPECT_EQ(fake_.accessCalls, r.authEnable == 2 ? 1 : 0);
    }
}

TEST_F(AuthPolicyTest, DigestAnswersOnlyReachTheServiceWithOurRecentNonce) {
    const int64_t now = Auth_NonceClock();
    struct Row {
        const char *what;
        std::string nonce;
        AuthOutcome outcome;
        int checks;
        int stale;
    };
    std::string forged = Auth_IssueNonce(now);
    // Replaces the last character with one that is certain to differ, so the nonce has the right
    // form but a wrong tag.
    forged[forged.size() - 1] = forged.back() == 'a' ? 'b' : 'a';
    // The second nonce is really issued by this code but dated 5 past its lifetime. It alone sets
    // nonceStale, as the other two rejected ones were never ours. All three are challenged without
    // asking the service.
    const Row rows[] = {
        {"fresh nonce", Auth_IssueNonce(now), AUTH_HANDLE, 1, 0},
        {"nonce older than its lifetime", Auth_IssueNonce(now - Auth_NonceLifetime() - 5),
         AUTH_CHALLENGE, 0, 1},
        {"forged tag", forged, AUTH_CHALLENGE, 0, 0},
        {"someone else's nonce", "dcd98b7102dd2f0e8b11d0f600bfb0c093", AUTH_CHALLENGE, 0, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        FreeAuthResult(&auth_);
        memset(&auth_, 0, sizeof(auth_));
        fake_.passwordChecks = 0;
        Digest(r.nonce);
        EXPECT_EQ(Auth_Decide(1, 1, &auth_, kTarget), r.outcome);
        EXPECT_EQ(fake_.passwordChecks, r.checks);
        EXPECT_EQ(auth_.nonceStale, r.stale);
    }
    // A Digest header without any nonce gets the plain challenge.
    FreeAuthResult(&auth_);
    memset(&auth_, 0, sizeof(auth_));
    Digest("");
    // An empty nonce and a missing one are different inputs; setting the pointer to null produces
    // the missing one.
    AuthResult_SetText(&auth_.nonce, nullptr, 0);
    EXPECT_EQ(Auth_Decide(1, 1, &auth_, kTarget), AUTH_CHALLENGE);
    EXPECT_EQ(auth_.nonceStale, 0);
}

// The configuration service checks a Digest response as MD5: an answer
// computed with another algorithm is refused before it, never checked as MD5.
TEST_F(AuthPolicyTest, DigestWithAnAlgorithmOtherThanMd5IsRefused) {
    const struct {
        // The accepted rows show that the name is compared without regard to case, with or without
        // quotes, and that leaving it out means MD5. An algorithm that is named but empty is
        // refused, not treated as left out.
        const char *param;  // appended to the header
        AuthOutcome outcome;
        int checks;
    } rows[] = {
        {"", AUTH_HANDLE, 1},
        {", algorithm=MD5", AUTH_HANDLE, 1},
        {", algorithm=\"md5\"", AUTH_HANDLE, 1},
        {", algorithm=SHA-256", AUTH_REFUSE, 0},
        {", algorithm=\"SHA-512-256\"", AUTH_REFUSE, 0},
        {", algorithm=MD5-sess", AUTH_REFUSE, 0},
        {", algorithm=", AUTH_REFUSE, 0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.param);
        FreeAuthResult(&auth_);
        memset(&auth_, 0, sizeof(auth_));
        fake_.passwordChecks = 0;
        // Every row gets a new nonce because all of them send count 00000001; on a shared nonce
        // the second row would be stopped as a replay before its algorithm mattered.
        const std::string header =
            "Digest username=\"admin\", nonce=\"" + Auth_IssueNonce(Auth_NonceClock()) +
            "\", response=\"r\", qop=auth, nc=00000001, uri=\"" + kTarget + "\"" + r.param;
        HttpParser_GetAuthResult(header.c_str(), static_cast<int>(header.size()), &auth_);
        EXPECT_EQ(Auth_Decide(1, 1, &auth_, kTarget), r.outcome);
        EXPECT_EQ(fake_.passwordChecks, r.checks);
    }
}

// Replays stop before any device request: a Digest answer for another
// target, a nonce count used before or too far below the highest, a
// UsernameToken outside its window or its nonce and Created used twice.
TEST_F(AuthPolicyTest, ReplayedOrMisdirectedCredentialsAreRefusedBeforeTheCheck) {
    const int64_t now = Auth_NonceClock();
    const time_t t0 = time(nullptr);  // one base for every token: rows that repeat one are equal
    const std::string nonce = Auth_IssueNonce(now);
    // The rows build on each other: the replay memory is not cleared between them, so their order
    // is part of the test and a row cannot be moved or run alone.
    struct Row {
        const char *what;
        int kind;  // 0: Digest (nc, uri), 1: token (age, nonce)
        std::string nc;
        std::string uri;
        int64_t age;
        std::string tokenNonce;
        AuthOutcome outcome;
        int checks;
        int stale;
    };
    // Digest counts 1, 2, 5, 3 and 4 are each accepted once. After 00000100, which is 256 in
    // hexadecimal, the unused 7 lies 249 below the highest and is rejected. Replayed counts get a
    // stale challenge, so the client can go on with a new nonce; a wrong target, a malformed count
    // or a bad token is refused outright. Tokens pass at 240 seconds ahead and fail at 301 either
    // way.
    const Row rows[] = {
        {"first use of a nonce", 0, "00000001", kTarget, 0, "", AUTH_HANDLE, 1, 0},
        {"the same answer again", 0, "00000001", kTarget, 0, "", AUTH_CHALLENGE, 0, 1},
        {"the next count", 0, "00000002", kTarget, 0, "", AUTH_HANDLE, 1, 0},
        {"a lower count used before", 0, "00000001", kTarget, 0, "", AUTH_CHALLENGE, 0, 1},
        // Two requests sent in parallel on one nonce, the later count first.
        {"a count that overtook the one before", 0, "00000005", kTarget, 0, "", AUTH_HANDLE, 1, 0},
        {"an unused lower count", 0, "00000003", kTarget, 0, "", AUTH_HANDLE, 1, 0},
        {"that count again", 0, "00000003", kTarget, 0, "", AUTH_CHALLENGE, 0, 1},
        {"another target", 0, "00000006", "/onvif/Media", 0, "", AUTH_REFUSE, 0, 0},
        {"absolute uri of the target", 0, "00000004", "http://cam:80/onvif/device_service", 0, "",
         AUTH_HANDLE, 1, 0},
        {"malformed count", 0, "1", kTarget, 0, "", AUTH_REFUSE, 0, 0},
        {"a count far ahead", 0, "00000100", kTarget, 0, "", AUTH_HANDLE, 1, 0},
        {"an unused count too far below it", 0, "00000007", kTarget, 0, "", AUTH_CHALLENGE, 0, 1},
        {"token of now", 1, "", "", 0, "tok-1", AUTH_HANDLE, 1, 0},
        {"the same token again", 1, "", "", 0, "tok-1", AUTH_REFUSE, 0, 0},
        // A client that keeps one nonce for its session: each new Created is a new proof.
        {"its nonce with a new Created", 1, "", "", -1, "tok-1", AUTH_HANDLE, 1, 0},
        {"and another", 1, "", "", -2, "tok-1", AUTH_HANDLE, 1, 0},
        {"that pair again", 1, "", "", -2, "tok-1", AUTH_REFUSE, 0, 0},
        {"token a little early or late", 1, "", "", -240, "tok-2", AUTH_HANDLE, 1, 0},
        {"token from long ago", 1, "", "", 301, "tok-3", AUTH_REFUSE, 0, 0},
        {"token from the future", 1, "", "", -301, "tok-4", AUTH_REFUSE, 0, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        FreeAuthResult(&auth_);
        memset(&auth_, 0, sizeof(auth_));
        fake_.passwordChecks = 0;
        if (r.kind == 0)
            Digest(nonce, r.nc, r.uri);
        else
            UsernameToken(r.age, r.tokenNonce, t0);
        EXPECT_EQ(Auth_Decide(1, 1, &auth_, kTarget), r.outcome);
        EXPECT_EQ(fake_.passwordChecks, r.checks);
        EXPECT_EQ(auth_.nonceStale, r.stale);
    }
    // A token without Created cannot be placed in the window.
    FreeAuthResult(&auth_);
    memset(&auth_, 0, sizeof(auth_));
    UsernameToken();
    // The token is complete and fresh until this line, so the missing Created is the only possible
    // reason for the refusal.
    AuthResult_SetText(&auth_.tokenCreated, nullptr, 0);
    fake_.passwordChecks = 0;
    EXPECT_EQ(Auth_Decide(1, 1, &auth_, kTarget), AUTH_REFUSE);
    EXPECT_EQ(fake_.passwordChecks, 0);
}

TEST_F(AuthPolicyTest, DefaultPasswordComparisonAndFailures) {
    struct Row {
        const char *what;
        std::string reply;
        int result;
    };
    // Two absent hashes count as equal, one absent hash as different. No list or no reply gives 0,
    // meaning "changed": under rule 2 a failed query therefore leads to a demand for credentials,
    // not to open access.
    const Row rows[] = {
        {"equal hashes", PwdReply("\"ResList\":[{\"DefaultPwd\":\"abc\",\"Password\":\"abc\"}]"),
         1},
        {"different hashes",
         PwdReply("\"ResList\":[{\"DefaultPwd\":\"abc\",\"Password\":\"abd\"}]"), 0},
        {"prefix is not equal",
         PwdReply("\"ResList\":[{\"DefaultPwd\":\"abc\",\"Password\":\"abcd\"}]"), 0},
        {"both absent", PwdReply("\"ResList\":[{}]"), 1},
        {"password absent", PwdReply("\"ResList\":[{\"DefaultPwd\":\"abc\"}]"), 0},
        {"only the first entry counts",
         PwdReply("\"ResList\":[{\"DefaultPwd\":\"a\",\"Password\":\"b\"},"
                  "{\"DefaultPwd\":\"c\",\"Password\":\"c\"}]"),
         0},
        {"no list", PwdReply("\"Other\":1"), 0},
        {"no reply", "", 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        // Each row must cause its own query; otherwise the first result would be served for all of
        // them.
        Auth_ResetDefaultPasswordCache();
        fake_.replyJson = r.reply;
        EXPECT_EQ(RestOnvif_IsDefaultPassword(), r.result);
    }
    // The request's own literals and the daemon's identity.
    JsonPtr req(Common_Json_Parse(fake_.lastRequest.c_str()));
    ASSERT_TRUE(req);
    char text[64] = {0};
    ASSERT_EQ(Common_Json_GetText(req.get(), "Header/Uri", text, sizeof(text)), 0);
    EXPECT_STREQ(text, "/Access/Usercfg");
    ASSERT_EQ(Common_Json_GetText(req.get(), "Header/Method", text, sizeof(text)), 0);
    EXPECT_STREQ(text, "Get");
    ASSERT_EQ(Common_Json_GetText(req.get(), "Header/Auth/UserName", text, sizeof(text)), 0);
    // The user name is this literal text, not an absent or empty member.
    EXPECT_STREQ(text, "(null)");
    int method = 0;
    ASSERT_EQ(Common_Json_GetInt(req.get(), "Header/Auth/Method", &method), 0);
    EXPECT_EQ(method, 1);
}

TEST_F(AuthPolicyTest, DefaultPasswordTestIsCachedForTwentySeconds) {
    DefaultPassword(true);
    EXPECT_EQ(RestOnvif_IsDefaultPassword(), 1);
    DefaultPassword(false);  // the camera changed it, but the cache still answers
    EXPECT_EQ(RestOnvif_IsDefaultPassword(), 1);
    // Auth_Decide uses the same cached result as the direct call. After three uses the service has
    // been asked once, and the request is still handled unchecked although the password has
    // changed.
    EXPECT_EQ(Auth_Decide(2, 1, &auth_, kTarget), AUTH_HANDLE_UNCHECKED);
    EXPECT_EQ(fake_.accessCalls, 1);

    // Dropping the cache by hand stands for its expiry, so the test need not wait; the next call
    // asks again and sees the changed password.
    Auth_ResetDefaultPasswordCache();
    EXPECT_EQ(RestOnvif_IsDefaultPassword(), 0);
    EXPECT_EQ(fake_.accessCalls, 2);
}

// ---- the credential check through the request channel ---------------------

std::atomic<int> g_channel_status{0};
std::string g_channel_request;

// Stands in for FakeService_Answer when a test wants the credential request itself. It records the
// envelope and returns the chosen status, with a reply only on success.
int FakeChannel(const CommonJson *request, CommonJson **reply, int) {
    g_channel_request = JsonText(request);
    // Read once, so that the reply and the returned status always belong together.
    const int status = g_channel_status.load();
    *reply = status == 0 ? Common_Json_Parse("{\"Header\":{\"Code\":0}}") : nullptr;
    return status;
}

TEST_F(AuthPolicyTest, PasswordCheckSendsTheClientsDigestAndMapsRefusal) {
    cam_.SetResponder(FakeChannel);
    // This nonce was never issued here and Auth_Decide would challenge it. RestOnvif_PasswordCheck
    // is called directly and passes it on, since judging nonces is done before this step.
    Digest("n0nce");
    AuthResult_SetText(&auth_.realm, "IPCamera", -1);

    LogCapture log;
    g_channel_status = 0;
    EXPECT_EQ(RestOnvif_PasswordCheck(&auth_), 0);
    JsonPtr req(Common_Json_Parse(g_channel_request.c_str()));
    ASSERT_TRUE(req);
    char text[64] = {0};
    Common_Json_GetText(req.get(), "Header/Uri", text, sizeof(text));
    EXPECT_STREQ(text, "/Access/UserCfg");
    Common_Json_GetText(req.get(), "Header/Method", text, sizeof(text));
    EXPECT_STREQ(text, "get");
    Common_Json_GetText(req.get(), "Header/Auth/Digest/Nonce", text, sizeof(text));
    EXPECT_STREQ(text, "n0nce");
    Common_Json_GetText(req.get(), "Header/Auth/Digest/Method", text, sizeof(text));
    // The client did not send this: the parser sets the HTTP method itself, and the service needs
    // it because a Digest response is computed over method and uri.
    EXPECT_STREQ(text, "POST");
    int method = 0;
    Common_Json_GetInt(req.get(), "Header/Auth/Method", &method);
    EXPECT_EQ(method, AUTH_METHOD_DIGEST);
    EXPECT_EQ(log.Count("Auth Failed!\n"), 0);

    g_channel_status = ACCESS_ERR_AUTH;
    EXPECT_NE(RestOnvif_PasswordCheck(&auth_), 0);
    // Only a refusal by the service writes this line. The timeout below fails as well but adds
    // none, so the running count stays at 1 and a silent service is not logged as a wrong
    // password.
    EXPECT_EQ(log.Count("Auth Failed!\n"), 1);
    g_channel_status = ACCESS_ERR_TIMEOUT;
    EXPECT_NE(RestOnvif_PasswordCheck(&auth_), 0);
    EXPECT_EQ(log.Count("Auth Failed!\n"), 1);
    // Nothing of the credentials reaches the log.
    for (const LoggedLine &l : log.Lines()) EXPECT_EQ(l.text.find("n0nce"), std::string::npos);
}

}  // namespace
