// Device request channel: the envelope that goes out, the reply codes and the
// "Data" copy, checked against the in-memory camera's answers.
#include "bridge/rest_channel.h"

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/common_json.h"
#include "runtime/settings.h"
#include "soap/auth.h"
#include "tests/support/fake_camera.h"
#include "tests/support/log_capture.h"

namespace {

// What the fake configuration service saw and what it answers.
struct FakeService {
    int calls = 0;
    int lastTimeout = 0;
    // A copy, because the channel keeps its envelope and uses it again for the next request.
    JsonPtr lastRequest;
    std::string replyText;  // empty: no reply document
    // The return value of the call itself, separate from Header/Code in the reply, so that the two
    // kinds of failure can be tested apart.
    int libraryReturn = 0;
};
// FakeCall gets no context argument, so it finds the fixture's record through this pointer. It is
// valid between SetUp and TearDown.
FakeService *g_fake = nullptr;

// Records the request and answers with the prepared text. The reply is set even when libraryReturn
// is an error, so a failed call can still carry a document.
int FakeCall(const CommonJson *request, CommonJson **reply, int timeoutMs) {
    g_fake->calls++;
    g_fake->lastTimeout = timeoutMs;
    g_fake->lastRequest.reset(Common_Json_Duplicate(request));
    *reply = g_fake->replyText.empty() ? nullptr : Common_Json_Parse(g_fake->replyText.c_str());
    return g_fake->libraryReturn;
}

// Not a pointer to a real object. It serves because FakeCall answers the requests and does not
// look at a handle.
AccessHandle DummyHandle() { return reinterpret_cast<AccessHandle>(0x1); }

class RestChannel : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("ONVIF_SERVICE_PASSWORD", "Svc0Pass9wrd", 1);
        Settings_ReloadForTest();
        g_fake = &fake_;
        fake_.replyText = R"({"Header":{"Uri":"/x","Code":0}})";
        cam_.SetResponder(FakeCall);
        memset(&auth_, 0, sizeof(auth_));
    }
    void TearDown() override {
        FreeAuthResult(&auth_);
        g_fake = nullptr;
        unsetenv("ONVIF_SERVICE_PASSWORD");
        Settings_ReloadForTest();
    }
    int Call(int method, const char *uri, CommonJson *body, CommonJson **result,
             int timeoutMs = 1000) {
        RestRequest req;
        memset(&req, 0, sizeof(req));
        req.method = method;
        req.uri = uri;
        req.credentials = &auth_;
        req.data = body;
        int rc = RestOnvif_RestMethod(DummyHandle(), &req, result, timeoutMs);
        EXPECT_EQ(req.data, nullptr) << "the body belongs to the channel after the call";
        return rc;
    }
    std::string SentText(const char *path) {
        char buf[128] = "<absent>";
        Common_Json_GetText(fake_.lastRequest.get(), path, buf, sizeof(buf));
        return buf;
    }
    std::string PrintedRequest() {
        char *text = Common_Json_Print(fake_.lastRequest.get());
        std::string out = text ? text : "";
        free(text);
        return out;
    }
    int SentInt(const char *path) {
        int v = -12345;
        Common_Json_GetInt(fake_.lastRequest.get(), path, &v);
        return v;
    }

    FakeCamera cam_;
    FakeService fake_;
    AuthResult auth_;
};

// Member names of an object in their order.
std::vector<std::string> Keys(const CommonJson *obj) {
    // A null object gives an empty list, so a missing branch fails the comparison instead of
    // crashing. The order is kept because the tests fix the order of the envelope.
    std::vector<std::string> keys;
    for (const CommonJson *c = obj ? obj->child : nullptr; c; c = c->next)
        keys.push_back(c->string);
    return keys;
}

TEST_F(RestChannel, ZeroCredentialsGoOutAsInternalIdentityInEnvelopeOrder) {
    CommonJson *result = nullptr;
    ASSERT_EQ(Call(REST_METHOD_GET, "/Core/Version", nullptr, &result), 0);
    ASSERT_EQ(fake_.calls, 1);
    const CommonJson *req = fake_.lastRequest.get();

    // A request without a body has no Data member at all, not an empty one.
    EXPECT_EQ(Keys(req), (std::vector<std::string>{"Header"}));
    EXPECT_EQ(Keys(Common_Json_GetItem(req, "Header")),
              (std::vector<std::string>{"Method", "Uri", "Auth", "IsRemote"}));
    EXPECT_EQ(
        Keys(Common_Json_GetItem(req, "Header/Auth")),
        (std::vector<std::string>{"Method", "UserName", "Password", "Digest", "UsernameToken"}));
    EXPECT_EQ(Keys(Common_Json_GetItem(req, "Header/Auth/Digest")),
              (std::vector<std::string>{"Realm", "Qop", "Nonce", "Cnonce", "Uri", "Response",
                                        "Opaque", "Nc", "Method"}));
    EXPECT_EQ(Keys(Common_Json_GetItem(req, "Header/Auth/UsernameToken")),
              (std::vector<std::string>{"Nonce", "Created", "PasswordDigest"}));

    EXPECT_EQ(SentText("Header/Method"), "get");
    EXPECT_EQ(SentText("Header/Uri"), "/Core/Version");
    EXPECT_EQ(SentInt("Header/Auth/Method"), 1);
    // The user name of the internal identity is this literal text, not a null value.
    EXPECT_EQ(SentText("Header/Auth/UserName"), "(null)");
    EXPECT_EQ(SentText("Header/Auth/Password"), "Svc0Pass9wrd");
    EXPECT_EQ(SentInt("Header/IsRemote"), 1);
    // The caller's record now holds the internal identity.
    EXPECT_EQ(auth_.method, 1);
    // The channel has allocated these texts in the caller's record, so they need FreeAuthResult;
    // TearDown does that here.
    ASSERT_NE(auth_.userName, nullptr);
    EXPECT_STREQ(auth_.userName, "(null)");
    ASSERT_NE(auth_.password, nullptr);
    EXPECT_STREQ(auth_.password, "Svc0Pass9wrd");
    // The reply had no Data, so there is nothing to hand back or to free.
    EXPECT_EQ(result, nullptr);
}

// The daemon's own requests reuse one envelope per thread: what one request
// set (a longer URI, a body, the method, the password) must not reach the next.
TEST_F(RestChannel, OwnRequestsOneAfterAnotherCarryOnlyTheirOwnMembers) {
    CommonJson *result = nullptr;
    JsonPtr body(Common_Json_New());
    ASSERT_EQ(Common_Json_SetInt(body.get(), "Zone", 27), 0);
    ASSERT_EQ(Call(REST_METHOD_PUT, "/BoardSys/Video/Attribute/Device0/Channel0/Stream1",
                   body.release(), &result),
              0);
    EXPECT_EQ(SentInt("Data/Zone"), 27);
    FreeAuthResult(&auth_);
    memset(&auth_, 0, sizeof(auth_));
    const std::string first = PrintedRequest();

    setenv("ONVIF_SERVICE_PASSWORD", "Other7Secret", 1);
    Settings_ReloadForTest();
    ASSERT_EQ(Call(REST_METHOD_GET, "/Core/Version", nullptr, &result), 0);
    const CommonJson *req = fake_.lastRequest.get();
    EXPECT_EQ(Keys(req), (std::vector<std::string>{"Header"})) << "no Data left behind";
    EXPECT_EQ(Keys(Common_Json_GetItem(req, "Header")),
              (std::vector<std::string>{"Method", "Uri", "Auth", "IsRemote"}));
    EXPECT_EQ(SentText("Header/Method"), "get");
    EXPECT_EQ(SentText("Header/Uri"), "/Core/Version");
    EXPECT_EQ(SentText("Header/Auth/Password"), "Other7Secret");
    FreeAuthResult(&auth_);
    memset(&auth_, 0, sizeof(auth_));

    // The same request again is the same envelope, to the byte, as the
    // first apart from what differs.
    setenv("ONVIF_SERVICE_PASSWORD", "Svc0Pass9wrd", 1);
    Settings_ReloadForTest();
    body.reset(Common_Json_New());
    ASSERT_EQ(Common_Json_SetInt(body.get(), "Zone", 27), 0);
    ASSERT_EQ(Call(REST_METHOD_PUT, "/BoardSys/Video/Attribute/Device0/Channel0/Stream1",
                   body.release(), &result),
              0);
    EXPECT_EQ(PrintedRequest(), first);
}

TEST_F(RestChannel, DigestCredentialsPassThroughAndMissingTokenIsThreeEmptyTexts) {
    // Method 2 marks the identity as the client's own, so the channel must pass it on instead of
    // putting in the service identity.
    auth_.method = 2;
    AuthResult_SetText(&auth_.userName, "admin", -1);
    AuthResult_SetText(&auth_.realm, "IPCamera", -1);
    AuthResult_SetText(&auth_.nonce, "abc123", -1);
    AuthResult_SetText(&auth_.response, "0123456789abcdef", -1);
    AuthResult_SetText(&auth_.httpMethod, "POST", -1);
    // The result pointer may be null when the caller does not want the Data.
    ASSERT_EQ(Call(REST_METHOD_GET, "/Access/UserCfg", nullptr, nullptr), 0);

    EXPECT_EQ(SentInt("Header/Auth/Method"), 2);
    EXPECT_EQ(SentText("Header/Auth/UserName"), "admin");
    // The password and Qop were not set in the record; they go out as empty texts, so the members
    // are still present.
    EXPECT_EQ(SentText("Header/Auth/Password"), "");
    EXPECT_EQ(SentText("Header/Auth/Digest/Realm"), "IPCamera");
    EXPECT_EQ(SentText("Header/Auth/Digest/Nonce"), "abc123");
    EXPECT_EQ(SentText("Header/Auth/Digest/Response"), "0123456789abcdef");
    EXPECT_EQ(SentText("Header/Auth/Digest/Method"), "POST");
    EXPECT_EQ(SentText("Header/Auth/Digest/Qop"), "");
    for (const char *p : {"Header/Auth/UsernameToken/Nonce", "Header/Auth/UsernameToken/Created",
                          "Header/Auth/UsernameToken/PasswordDigest"})
        EXPECT_EQ(SentText(p), "") << p;
    EXPECT_EQ(auth_.method, 2) << "client credentials are never replaced";
}

TEST_F(RestChannel, MethodTextsAndOutOfRangeMethodSendsNothing) {
    const struct {
        int method;
        const char *text;
    } cases[] = {{0, "get"}, {1, "put"}, {2, "post"}, {3, "delete"}};
    // The four methods are 0 to 3, which makes 4 the first value outside the table, used below.
    for (const auto &c : cases) {
        ASSERT_EQ(Call(c.method, "/u", nullptr, nullptr), 0);
        EXPECT_EQ(SentText("Header/Method"), c.text);
    }
    LogCapture log;
    int before = fake_.calls;
    // An invalid pointer on purpose: it must be null afterwards, even though the request is
    // refused before anything is sent. A caller that frees the result would otherwise free
    // garbage.
    CommonJson *result = reinterpret_cast<CommonJson *>(0x1);
    // The body must be taken over on this early return too; Call checks that.
    EXPECT_EQ(Call(4, "/u", Common_Json_Parse(R"({"a":1})"), &result), -1);
    EXPECT_EQ(fake_.calls, before);
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(log.Count("Unknow Method!\n", 0), 1);
}

TEST_F(RestChannel, BodyTravelsUnderDataAndWaitIsAtLeastThirtySeconds) {
    ASSERT_EQ(
        Call(REST_METHOD_PUT, "/Image", Common_Json_Parse(R"({"Brightness":40})"), nullptr, 1000),
        0);
    EXPECT_EQ(Keys(fake_.lastRequest.get()), (std::vector<std::string>{"Header", "Data"}));
    EXPECT_EQ(SentInt("Data/Brightness"), 40);
    EXPECT_EQ(fake_.lastTimeout, 30000);

    // 30000 is a lower limit and not a fixed value: 0 and 3000 are raised to it, 45000 stays.
    const struct {
        int given, used;
    } waits[] = {{0, 30000}, {3000, 30000}, {30000, 30000}, {45000, 45000}};
    for (const auto &w : waits) {
        Call(REST_METHOD_GET, "/u", nullptr, nullptr, w.given);
        EXPECT_EQ(fake_.lastTimeout, w.used) << w.given;
    }
}

TEST_F(RestChannel, ReplyCodesMapToStatusAndDataIsCopiedEvenOnFailure) {
    // Code 0 gives 0, code -2 is kept and another code such as 5 becomes -1. A failure of the call
    // itself wins over the header: in the last row the reply says 0 and the status is still the
    // timeout. Data is copied in each row that has it.
    const struct {
        const char *reply;
        int libraryReturn;
        int status;
        bool hasData;
        const char *logPart;
    } cases[] = {
        {R"({"Header":{"Uri":"/u","Code":0},"Data":{"V":7}})", 0, 0, true, nullptr},
        {R"({"Header":{"Uri":"/u","Code":0}})", 0, 0, false, nullptr},
        {R"({"Header":{"Uri":"/u","Code":-2},"Data":{"V":7}})", 0, -2, true,
         "Model not Init, Try Again Later!\n"},
        {R"({"Header":{"Uri":"/u","Code":5,"Decribe":"busy"},"Data":{"V":7}})", 0, -1, true,
         "uri:/u code:5 decribe:busy"},
        {R"({"Header":{"Code":5}})", 0, -1, false, "uri:NULL code:5 decribe:NULL"},
        // The library's own failure passes through: -8 means refused credentials.
        {"", ACCESS_ERR_AUTH, -8, false, "RestMethod Failed![Method:get Uri:/u]"},
        {R"({"Header":{"Code":0},"Data":{"V":7}})", ACCESS_ERR_TIMEOUT, ACCESS_ERR_TIMEOUT, true,
         "RestMethod Failed!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reply);
        // A new capture for each case, so messages of the previous one are not counted.
        LogCapture log;
        fake_.replyText = c.reply;
        fake_.libraryReturn = c.libraryReturn;
        CommonJson *result = nullptr;
        EXPECT_EQ(Call(REST_METHOD_GET, "/u", nullptr, &result), c.status);
        // Takes over the result before the assertions, so that it is freed even when one of them
        // leaves the test early.
        JsonPtr owned(result);
        if (c.hasData) {
            int v = 0;
            ASSERT_NE(result, nullptr);
            EXPECT_EQ(Common_Json_GetInt(result, "V", &v), 0);
            EXPECT_EQ(v, 7);
        } else {
            EXPECT_EQ(result, nullptr);
        }
        if (c.logPart) {
            EXPECT_GE(log.CountContaining(c.logPart, 0), 1);
        }
        // A success must not leave a failure message in the log.
        if (c.status == 0) {
            EXPECT_EQ(log.CountContaining("RestMethod Failed!"), 0);
        }
    }
}

TEST_F(RestChannel, ServicePasswordNeverReachesTheLog) {
    LogCapture log;
    // An error code makes the channel log the request, which is where the envelope with the
    // password could slip in.
    fake_.replyText = R"({"Header":{"Uri":"/u","Code":5}})";
    Call(REST_METHOD_GET, "/u", nullptr, nullptr);
    // RestOnvif_RequestUri has no handle parameter and uses the module handle. It is set back to
    // null afterwards so that other tests start without one.
    RestOnvif_SetModuleHandle(DummyHandle());
    RestOnvif_RequestUri("/Ptz/Preset?Goto=1", REST_METHOD_PUT);
    RestOnvif_SetModuleHandle(nullptr);
    // Makes sure that something was logged; with an empty log the check below would prove nothing.
    EXPECT_GT(log.Lines().size(), 0u);
    EXPECT_EQ(log.CountContaining("Svc0Pass9wrd"), 0);
}

TEST_F(RestChannel, RequestUriChecksItsUriAndSendsTheInternalIdentity) {
    // Null and empty have different codes, and both are refused before a request goes out, as the
    // call count shows.
    EXPECT_EQ(RestOnvif_RequestUri(nullptr, REST_METHOD_GET), -1);
    EXPECT_EQ(RestOnvif_RequestUri("", REST_METHOD_GET), -2);
    EXPECT_EQ(fake_.calls, 0);

    RestOnvif_SetModuleHandle(DummyHandle());
    // The reply carries Data although this function has no way to return it; the result must still
    // be 0.
    fake_.replyText = R"({"Header":{"Uri":"/Ptz/Preset?Goto=3","Code":0},"Data":{"x":1}})";
    EXPECT_EQ(RestOnvif_RequestUri("/Ptz/Preset?Goto=3", REST_METHOD_PUT), 0);
    RestOnvif_SetModuleHandle(nullptr);
    EXPECT_EQ(fake_.calls, 1);
    EXPECT_EQ(SentText("Header/Uri"), "/Ptz/Preset?Goto=3");
    EXPECT_EQ(SentText("Header/Method"), "put");
    EXPECT_EQ(SentText("Header/Auth/UserName"), "(null)");
    EXPECT_EQ(fake_.lastTimeout, 30000);
    EXPECT_EQ(Common_Json_GetItem(fake_.lastRequest.get(), "Data"), nullptr);
}

TEST_F(RestChannel, SelfRequestSendsTheBodyAsItselfAndHandsBackTheData) {
    RestOnvif_SetModuleHandle(DummyHandle());
    // The reply has Zone 14 and the request 27, so the test can tell the returned data from the
    // body that was sent.
    fake_.replyText = R"({"Header":{"Uri":"/Core/Time/AllTime","Code":0},"Data":{"Zone":14}})";
    JsonPtr body(Common_Json_New());
    ASSERT_EQ(Common_Json_SetInt(body.get(), "Zone", 27), 0);
    JsonPtr data;
    EXPECT_EQ(
        RestOnvif_SelfRequest(REST_METHOD_PUT, "/Core/Time/AllTime", body.release(), &data, 1000),
        0);
    EXPECT_EQ(SentText("Header/Method"), "put");
    EXPECT_EQ(SentText("Header/Auth/UserName"), "(null)");
    EXPECT_EQ(SentText("Header/Auth/Password"), "Svc0Pass9wrd");
    EXPECT_EQ(SentInt("Data/Zone"), 27);
    int zone = 0;
    ASSERT_TRUE(data);
    EXPECT_EQ(Common_Json_GetInt(data.get(), "Zone", &zone), 0);
    EXPECT_EQ(zone, 14);

    // A refused call still hands back what the reply carried; a bad method
    // sends nothing and frees the body.
    fake_.replyText = R"({"Header":{"Uri":"/x","Code":7},"Data":{"Why":1}})";
    // data still holds the object of the first call and is replaced by the one of this reply. Code
    // 7 gives -1, as for the other calls.
    EXPECT_EQ(RestOnvif_SelfRequest(REST_METHOD_GET, "/x", nullptr, &data, 1000), -1);
    EXPECT_TRUE(data);
    const int calls = fake_.calls;
    // 9 is outside the method table. data was filled by the call before, so finding it empty below
    // shows that an old answer is not left for the caller to mistake for a new one.
    EXPECT_EQ(RestOnvif_SelfRequest(9, "/x", Common_Json_New(), &data, 1000), -1);
    EXPECT_EQ(fake_.calls, calls);
    EXPECT_FALSE(data);
    RestOnvif_SetModuleHandle(nullptr);
}

}  // namespace
