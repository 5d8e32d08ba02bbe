// Device identity actions against the in-memory configuration service: HardwareId
// choice, escaping of hostile identity texts, whole HostAddr and web port in
// service addresses, the scope rename with URL decoding, and reboot order.
#include "services/device/device_info.h"

#include <string.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <mxml.h>

#include "bridge/rest_channel.h"
#include "platform/common_json.h"
#include "runtime/manager_context.h"
#include "runtime/settings.h"
#include "soap/action_table.h"
#include "soap/auth.h"
#include "soap/envelope_templates.h"
#include "soap/http_intake.h"
#include "soap/xml_escape.h"
#include "tests/support/fake_camera.h"
#include "tests/support/json_text.h"
#include "tests/support/soap_client.h"
#include "tests/support/soap_request.h"

namespace {

// ---- what the camera answers, behind the in-memory configuration service --

struct DeviceState {
    // Answer holds this lock for the whole of a request. The tests set the answers and read the
    // journal without it, so they do so only before an action starts or after it has returned.
    std::mutex lock;
    std::string coreVersion = "{}";  // Data of "/Core/Version"; "" fails the request
    // Served as httpPort of "/Webserver/Port"; the service addresses in the replies are built from
    // it.
    int httpPort = 8080;
    std::vector<std::string> refused;  // URIs whose puts the camera refuses
    std::vector<std::string> journal;  // "method uri" and, for puts, "= data"
};
// Answer is a plain function without a this pointer, so it reaches the running test's state
// through this global. SetUp points it at the fixture's cam_; Answer dereferences it without a
// check, so it has to be set before the first request.
DeviceState *g_cam = nullptr;

// Plays the camera: records the request, then chooses the reply by URI. The return value is always
// 0, meaning the exchange itself worked; a refusal or failed read is expressed in Header/Code of
// the reply instead. A URI with no branch of its own succeeds with an empty Data object, which is
// all a put needs.
int Answer(const CommonJson *request, CommonJson **reply, int) {
    std::lock_guard<std::mutex> g(g_cam->lock);
    char method[16] = {0}, uri[128] = {0};
    Common_Json_GetText(request, "Header/Method", method, sizeof(method));
    Common_Json_GetText(request, "Header/Uri", uri, sizeof(uri));
    // The data part depends on the request having a Data item, not on its method. A rename is
    // recorded as: put /Core/DeviceName = {"DeviceName":"New"}, while a reboot without data is
    // just: put /Core/Power/Reboot.
    std::string entry = std::string(method) + " " + uri;
    if (const CommonJson *data = Common_Json_GetItem(request, "Data"))
        entry += " = " + JsonText(data);
    // Recorded before any refusal is decided, so a refused put appears in the journal too.
    g_cam->journal.push_back(entry);

    std::string data = "{}";
    for (const std::string &r : g_cam->refused) {
        // Only puts are refused; a get of the same URI is still answered below.
        if (r == uri && strcmp(method, "put") == 0) {
            *reply = Common_Json_Parse("{\"Header\":{\"Code\":-1}}");
            return 0;
        }
    }
    if (strcmp(uri, "/Core/Version") == 0) {
        // An empty text stands for a failed read: a non-zero code and no Data at all, unlike "{}",
        // which is a successful read of a record without members.
        if (g_cam->coreVersion.empty()) {
            *reply = Common_Json_Parse("{\"Header\":{\"Code\":5}}");
            return 0;
        }
        data = g_cam->coreVersion;
    } else if (strcmp(uri, "/Webserver/Port") == 0) {
        // Only the HTTP port can be varied by a test; the HTTPS port is constant.
        data = "{\"httpPort\":" + std::to_string(g_cam->httpPort) + ",\"httpsPort\":443}";
    }
    *reply = Common_Json_Parse(("{\"Header\":{\"Code\":0},\"Data\":" + data + "}").c_str());
    return 0;
}

// <tds:action>inner</tds:action>, parsed as the dispatcher parses it.
ParsedRequest Request(const std::string &action, const std::string &inner,
                      const std::string &hostAddr) {
    // The inner text is pasted in as markup, so a caller with special characters in a value must
    // escape them first. The host goes in as a plain string and needs no escaping.
    return ParsedRequest("<tds:" + action + ">" + inner + "</tds:" + action + ">", hostAddr);
}

// gtest builds a new fixture for each test, so cam_ starts with its defaults and an empty journal
// every time. The identity cache behind OnvifMgr_StoreCoreVersion is not part of the fixture and
// has to be reset by hand in SetUp.
class DeviceInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before Answer is installed, because Answer uses the pointer at once.
        g_cam = &cam_;
        camera_.SetResponder(Answer);
        // The cached identity outlives a single test. Without this reset, a SoftwareModel left by
        // one test would change the HardwareId another one expects.
        OnvifMgr_StoreCoreVersion([](CoreVersionInfo *info) { *info = CoreVersionInfo{}; });
    }
    // gtest calls this before the fixture's members are destroyed, so the pointer is cleared while
    // cam_ still exists.
    void TearDown() override { g_cam = nullptr; }
    // Writes one text straight into the cached identity, bypassing the camera, so nothing appears
    // in the journal. The field name is looked up with at(), which throws for a name that is not
    // in the map.
    void SetIdentity(const char *field, const char *value) {
        OnvifMgr_StoreCoreVersion([field, value](CoreVersionInfo *v) {
            std::map<std::string, char *> fields = {
                {"Manufacturer", v->Manufacturer}, {"DeviceModel", v->DeviceModel},
                {"HardVersion", v->HardVersion},   {"SerialNumber", v->SerialNumber},
                {"Hardware", v->Hardware},         {"SoftwareModel", v->SoftwareModel},
                {"DeviceName", v->DeviceName},
            };
            // Stores at most 63 bytes and the terminator; a longer value is cut. Every field
            // listed in the map must therefore hold at least 64 bytes.
            snprintf(fields.at(field), 64, "%s", value);
        });
    }
    // Reads what the daemon remembers, as opposed to what it sent. Tests check this and the
    // journal separately, since an action could update one without the other.
    std::string CachedName() { return OnvifMgr_CoreVersionSnapshot().DeviceName; }

    FakeCamera camera_;
    DeviceState cam_;
};

// SetUp left SoftwareModel empty, so the first answer falls back to Hardware. Filling
// SoftwareModel then changes the answer to the very same request, which shows that the choice is
// made on each call.
TEST_F(DeviceInfoTest, HardwareIdIsSoftwareModelWhenSetElseHardware) {
    SetIdentity("Manufacturer", "Maker");
    SetIdentity("Hardware", "HW-1");
    ParsedRequest req = Request("GetDeviceInformation", "", "cam");
    std::string reply;
    ASSERT_EQ(OnvifAction_GetDeviceInfo(&reply, req.detail(), req.body()), 0);
    {
        SoapReply r(reply);
        EXPECT_EQ(r.First("tds:HardwareId"), "HW-1");
        EXPECT_EQ(r.First("tds:Manufacturer"), "Maker");
    }
    SetIdentity("SoftwareModel", "SW-2");
    ASSERT_EQ(OnvifAction_GetDeviceInfo(&reply, req.detail(), req.body()), 0);
    SoapReply r(reply);
    EXPECT_EQ(r.First("tds:HardwareId"), "SW-2");
    EXPECT_TRUE(cam_.journal.empty());  // the cached identity only
}

TEST_F(DeviceInfoTest, HostileIdentityTextsComeBackEscapedAndWellFormed) {
    // Contains the closing tag of a reply element: unescaped, it would end an element early and
    // break the structure of the document.
    const std::string hostile = "A<b>&\"c'</tds:Model>";
    SetIdentity("Manufacturer", hostile.c_str());
    // The literal is split because a hex escape takes every hex digit that follows: written in one
    // piece, the c of ctl would become part of the escape. Both control characters are expected to
    // be dropped, leaving only the three letters.
    SetIdentity("SerialNumber",
                "\x01"
                "ctl\x7f");
    // The first three bytes are a complete UTF-8 character; the last byte starts another
    // three-byte character that never comes. Only the complete one may reach the reply.
    SetIdentity("DeviceModel", "\xe4\xb8\xad\xe6");  // one character and a cut one
    ParsedRequest req = Request("GetDeviceInformation", "", "cam");
    std::string reply;
    OnvifAction_GetDeviceInfo(&reply, req.detail(), req.body());
    SoapReply r(reply);
    // The reply is parsed before the comparison, so the references are already turned back into
    // characters. Getting the original text back shows that it was escaped exactly once.
    EXPECT_EQ(r.First("tds:Manufacturer"), hostile);
    EXPECT_EQ(r.First("tds:SerialNumber"), "ctl");
    EXPECT_EQ(r.First("tds:Model"), "\xe4\xb8\xad");

    // Scopes carry the device's current texts, read anew.
    cam_.coreVersion =
        "{\"DeviceName\":\"<n&m>\",\"Country\":\"\\\"q\\\"\",\"City\":\"a'b\",\"IsOfDome\":1}";
    ASSERT_EQ(OnvifAction_GetScopes(&reply, req.detail(), req.body()), 0);
    SoapReply s(reply);
    std::vector<std::string> items = s.All("tt:ScopeItem");
    // Four fixed scopes come first, then country, city, hardware and name, so the indices below
    // depend on that order.
    ASSERT_EQ(items.size(), 8u);
    EXPECT_EQ(items[0], "onvif://www.onvif.org/Profile/Streaming");
    // Location values are escaped for XML only, and parsing undoes that, so the quotes are back.
    // The name is percent-encoded as well, and that encoding is still visible after parsing: <n&m>
    // is shown as %3Cn%26m%3E.
    EXPECT_EQ(items[4], "onvif://www.onvif.org/location/country/\"q\"");
    EXPECT_EQ(items[5], "onvif://www.onvif.org/location/city/a'b");
    EXPECT_EQ(items[7], "onvif://www.onvif.org/name/%3Cn%26m%3E");
    // Reading the scopes also refreshes the cached record: this flag was in the camera's answer
    // and was never set through SetIdentity.
    EXPECT_EQ(OnvifMgr_CoreVersionSnapshot().IsOfDome, 1);
    // The single entry belongs to GetScopes. GetDeviceInformation above answered from the cache
    // and asked the camera nothing.
    ASSERT_EQ(cam_.journal.size(), 1u);
    EXPECT_EQ(cam_.journal[0], "get /Core/Version");
}

TEST_F(DeviceInfoTest, ServiceAddressesUseTheWholeHostAndTheWebPort) {
    // 47 characters, so an address cut to 31 would not match any of the expected texts below.
    const std::string host = "camera-with-a-rather-long-name.example.internal";  // > 31
    ASSERT_GT(host.size(), 31u);
    // Differs from the fixture's default of 8080, so the expected addresses hold only if the port
    // is the one the camera answered in this test.
    cam_.httpPort = 8081;
    const std::string base = "http://" + host + ":8081/onvif/";

    ParsedRequest caps = Request("GetCapabilities", "<tds:Category>All</tds:Category>", host);
    std::string reply;
    ASSERT_EQ(OnvifAction_GetCapabilities(&reply, caps.detail(), caps.body()), 0);
    {
        SoapReply r(reply);
        std::vector<std::string> x = r.All("tt:XAddr");
        // The addresses are compared by position and with their exact case: this reply says
        // Device_service, while GetServices below says device_service.
        ASSERT_EQ(x.size(), 6u);
        EXPECT_EQ(x[0], base + "Analytics_service");
        EXPECT_EQ(x[1], base + "Device_service");
        EXPECT_EQ(x[5], base + "ptz");
    }
    ParsedRequest svc =
        Request("GetServices", "<tds:IncludeCapability>false</tds:IncludeCapability>", host);
    ASSERT_EQ(OnvifAction_GetServices(&reply, svc.detail(), svc.body()), 0);
    {
        SoapReply r(reply);
        std::vector<std::string> x = r.All("tds:XAddr");
        ASSERT_EQ(x.size(), 7u);
        EXPECT_EQ(x[0], base + "device_service");
        EXPECT_EQ(x[2], base + "Media20");
        EXPECT_EQ(x[6], base + "Analytics");
        // PTZ is listed whatever the camera's kind, as in GetCapabilities.
        std::vector<std::string> ns = r.All("tds:Namespace");
        // Each service contributes one namespace and one address, so the same index in both lists
        // means the same service. Index 4 is PTZ in both.
        ASSERT_EQ(ns.size(), 7u);
        EXPECT_EQ(ns[4], "http://www.onvif.org/ver20/ptz/wsdl");
        EXPECT_EQ(x[4], base + "ptz");
    }
    // A host with markup in it stays inside its element.
    ParsedRequest odd = Request("GetServices", "", "h&<x>");
    ASSERT_EQ(OnvifAction_GetServices(&reply, odd.detail(), odd.body()), 0);
    SoapReply r(reply);
    // As with the identity texts, this is the value after parsing: the markup characters of the
    // host survive as text and do not open an element.
    EXPECT_EQ(r.First("tds:XAddr"), "http://h&<x>:8081/onvif/device_service");

    // An IPv6 literal gets the brackets a URL needs.
    ParsedRequest v6 = Request("GetServices", "", "fd00::1");
    // Without brackets the colon before the port could not be told from those inside the address:
    // fd00::1:8081 reads as a longer IPv6 address.
    ASSERT_EQ(OnvifAction_GetServices(&reply, v6.detail(), v6.body()), 0);
    EXPECT_EQ(SoapReply(reply).First("tds:XAddr"), "http://[fd00::1]:8081/onvif/device_service");

    // A failed port query gives port 0.
    camera_.SetResponder([](const CommonJson *, CommonJson **, int) {
        // Here the exchange itself fails and no reply is set, unlike Answer, which always returns
        // 0. This responder stays in place for the rest of the test.
        return static_cast<int>(ACCESS_ERR_TIMEOUT);
    });
    // The action still succeeds: a port that cannot be read spoils the addresses but does not turn
    // the reply into a fault.
    ASSERT_EQ(OnvifAction_GetServices(&reply, svc.detail(), svc.body()), 0);
    SoapReply failed(reply);
    EXPECT_EQ(failed.First("tds:XAddr"), "http://" + host + ":0/onvif/device_service");
}

// UrlDecode works in place on a terminated string. A plus becomes a space, and a percent sign with
// two hex digits of either case becomes one byte. An escape that is cut short or has a wrong digit
// stays as it is: %4g remains %4g, and abc%4 remains abc%4.
TEST(DeviceInfoUrlDecode, DecodesPlusAndPercentWithoutReadingPastTheEnd) {
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"My+Cam", "My Cam"},
        {"My%20Cam", "My Cam"},
        {"%41%62%7a", "Abz"},
        {"%4a%4A", "JJ"},
        {"50%25", "50%"},
        {"%", "%"},
        {"abc%4", "abc%4"},
        {"%4", "%4"},
        {"%zz", "%zz"},
        {"%4g", "%4g"},
        {"%e4%b8%ad", "\xe4\xb8\xad"},
        {"", ""},
        {"a%2", "a%2"},
        {"++", "  "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        // An exact-size heap copy, so a read past the end is caught by ASan.
        size_t n = strlen(c.in) + 1;
        // The size includes the terminator, so the last valid byte is the one that ends the
        // string.
        std::vector<char> *buf = new std::vector<char>(c.in, c.in + n);
        // Decoding in place fits in the same buffer, because three characters become one and
        // nothing ever grows.
        UrlDecode(buf->data());
        EXPECT_STREQ(buf->data(), c.out);
        delete buf;
    }
    // A null pointer must be accepted and ignored. There is nothing to compare; the test passes if
    // the call returns.
    UrlDecode(nullptr);
}

// XmlParser_SetScope finds the name scope in any Scopes element, whatever its prefix or depth, and
// splits the text at whitespace. The name comes back still percent-encoded, as Front%20Door shows;
// decoding is left to OnvifAction_SetScopes.
TEST_F(DeviceInfoTest, SetScopeFindsTheLastNameScopeWithOrWithoutPrefix) {
    const struct {
        const char *what;
        const char *inner;
        int result;
        const char *name;
    } cases[] = {
        {"one name scope", "<Scopes>onvif://www.onvif.org/name/Front%20Door</Scopes>", 0,
         "Front%20Door"},
        {"name first, location second",
         "<Scopes>onvif://www.onvif.org/name/First</Scopes>"
         "<Scopes>onvif://www.onvif.org/location/city/Paris</Scopes>",
         0, "First"},
        {"two name scopes: the last wins",
         "<Scopes>onvif://www.onvif.org/name/A</Scopes><Scopes>onvif://www.onvif.org/name/B</"
         "Scopes>",
         0, "B"},
        {"no name scope", "<Scopes>onvif://www.onvif.org/location/city/Paris</Scopes>", -1, ""},
        {"prefixed Scopes count as well", "<tds:Scopes>onvif://www.onvif.org/name/X</tds:Scopes>",
         0, "X"},
        {"mixed prefixes: the last name scope wins",
         "<tds:Scopes>onvif://www.onvif.org/name/X</tds:Scopes>"
         "<Scopes>onvif://www.onvif.org/name/Y</Scopes>",
         0, "Y"},
        {"nested deeper", "<Wrap><Scopes>onvif://www.onvif.org/name/Deep</Scopes></Wrap>", 0,
         "Deep"},
        {"no Scopes at all", "", -1, ""},
        {"pretty-printed: the URI on a line of its own",
         "\n      <tds:Scopes>\n          onvif://www.onvif.org/name/Lobby\n      </tds:Scopes>\n  "
         "  ",
         0, "Lobby"},
        {"two URIs in one Scopes element: only the name scope's URI",
         "<tds:Scopes>onvif://www.onvif.org/name/Lobby onvif://www.onvif.org/location/city/Oslo"
         "</tds:Scopes>",
         0, "Lobby"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ParsedRequest req = Request("SetScopes", c.inner, "cam");
        ASSERT_EQ(req.id(), ONVIF_ACTION_SetScopes);
        // Fresh for every row, so the empty name expected with a result of -1 shows that the
        // parser stored nothing.
        std::string name;
        EXPECT_EQ(XmlParser_SetScope(req.detail(), &name), c.result);
        EXPECT_EQ(name, c.name);
    }
}

TEST_F(DeviceInfoTest, SetScopesStoresTheDecodedNameAndSendsItToTheDevice) {
    cam_.coreVersion = "{\"DeviceName\":\"Old\"}";
    ParsedRequest req = Request(
        "SetScopes", "<Scopes>onvif://www.onvif.org/name/Gate%20%26+%3Cyard%3E</Scopes>", "cam");
    std::string reply;
    ASSERT_EQ(OnvifAction_SetScopes(&reply, req.detail(), req.body()), 0);
    EXPECT_NE(reply.find("<tds:SetScopesResponse/>"), std::string::npos);
    { SoapReply r(reply); }
    // Decoded step by step: %20 gives a space, %26 an ampersand, the plus a space, and %3C and %3E
    // the angle brackets around yard.
    EXPECT_EQ(CachedName(), "Gate & <yard>");
    // The read has to come first: the scopes in the request are checked against the record the
    // camera holds before the name is written.
    ASSERT_EQ(cam_.journal.size(), 2u);
    EXPECT_EQ(cam_.journal[0], "get /Core/Version");
    EXPECT_EQ(cam_.journal[1], "put /Core/DeviceName = {\"DeviceName\":\"Gate & <yard>\"}");

    // GetScopes shows the name through the identity record's 63 bytes: a
    // name that fills them is taken whole, a longer one (in bytes, as the
    // record counts) is refused with nothing written.
    auto nameOf = [](int letters, int twoByteChars, std::string *encoded) {
        std::string decoded(letters, 'n');
        *encoded = decoded;
        for (int i = 0; i < twoByteChars; ++i) {
            *encoded += "%C3%A9";
            decoded += "\xc3\xa9";
        }
        return decoded;
    };
    // The rows sit on both sides of the limit: 61 + 2 and 1 + 62 make 63 bytes and are taken,
    // while 62 + 2 and 0 + 64 make 64 and are refused, although 62 letters and one character are
    // only 63 characters.
    const struct {
        int letters, twoByteChars;
        bool taken;
    } lengths[] = {{63, 0, true},  {61, 1, true},  {1, 31, true},  {64, 0, false},
                   {62, 1, false}, {0, 32, false}, {200, 0, false}};
    for (const auto &l : lengths) {
        std::string encoded;
        const std::string decoded = nameOf(l.letters, l.twoByteChars, &encoded);
        SCOPED_TRACE(decoded.size());
        ParsedRequest longReq = Request(
            "SetScopes", "<Scopes>onvif://www.onvif.org/name/" + encoded + "</Scopes>", "cam");
        // Set again in each round, so that the read at the start of SetScopes puts Old back into
        // the cache after a name taken in the round before.
        cam_.coreVersion = "{\"DeviceName\":\"Old\"}";
        cam_.journal.clear();
        const int answered = OnvifAction_SetScopes(&reply, longReq.detail(), longReq.body());
        if (l.taken) {
            EXPECT_EQ(answered, 0);
            EXPECT_EQ(CachedName(), decoded);
            ASSERT_EQ(cam_.journal.size(), 2u);
            EXPECT_EQ(cam_.journal[1],
                      "put /Core/DeviceName = {\"DeviceName\":\"" + decoded + "\"}");
        } else {
            EXPECT_EQ(answered, -1);
            EXPECT_EQ(SoapFaultOf(reply), "400 SOAP-ENV:Sender ter:InvalidArgVal");
            // This is the name just read from the camera in this call; the refused one must not
            // have replaced it.
            EXPECT_EQ(CachedName(), "Old");
            EXPECT_EQ(cam_.journal, std::vector<std::string>{"get /Core/Version"});
        }
    }

    // Without a name scope nothing is sent and the reply is the same.
    cam_.coreVersion = "{\"City\":\"X\"}";
    cam_.journal.clear();
    // The city is the one the camera holds, so the scope passes as unchanged. A different city
    // would be refused even without a name.
    ParsedRequest none =
        Request("SetScopes", "<Scopes>onvif://www.onvif.org/location/city/X</Scopes>", "cam");
    OnvifAction_SetScopes(&reply, none.detail(), none.body());
    EXPECT_NE(reply.find("<tds:SetScopesResponse/>"), std::string::npos);
    ASSERT_EQ(cam_.journal.size(), 1u);
    EXPECT_EQ(cam_.journal[0], "get /Core/Version");
}

// Clients send the whole list of configurable scopes back with the name they
// change: the scopes the camera has pass, and a scope it cannot store (it
// keeps only its name) is refused before anything is written, the name too.
TEST_F(DeviceInfoTest, SetScopesTakesTheScopesTheCameraHasAndRefusesOthers) {
    const std::string kScope = "onvif://www.onvif.org/";
    // Puts each item into a Scopes element of its own. An item may hold several URIs separated by
    // a space, and it is not escaped, so it must not contain markup.
    auto scopes = [](std::initializer_list<std::string> items) {
        std::string out;
        for (const std::string &i : items) out += "<tds:Scopes>" + i + "</tds:Scopes>";
        return out;
    };
    // The table keeps pointers into this string, so it must be declared before the table and stay
    // unchanged while the table is in use.
    const std::string kOverwrite = "400 SOAP-ENV:Sender ter:OperationProhibited ter:ScopeOverwrite";
    const struct {
        const char *what;
        std::string inner;
        // For a refused row, the status, codes and subcodes as SoapFaultOf puts them together.
        const char *fault;  // null: taken, the name "New" sent
    } cases[] = {
        {"the configurable scopes as GetScopes shows them, with a new name",
         scopes({kScope + "location/country/China", kScope + "location/city/New York",
                 kScope + "hardware/IPC", kScope + "name/New"}),
         nullptr},
        {"a location sent percent-encoded",
         scopes({kScope + "location/city/New%20York", kScope + "name/New"}), nullptr},
        {"fixed scopes sent back unchanged",
         scopes({kScope + "Profile/Streaming", kScope + "type/video_encoder", kScope + "name/New"}),
         nullptr},
        {"several scopes in one element", scopes({kScope + "hardware/IPC " + kScope + "name/New"}),
         nullptr},
        {"another city", scopes({kScope + "name/New", kScope + "location/city/Paris"}),
         kOverwrite.c_str()},
        {"another city, no name", scopes({kScope + "location/city/Paris"}), kOverwrite.c_str()},
        {"a location the camera has no place for",
         scopes({kScope + "location/building/3", kScope + "name/New"}), kOverwrite.c_str()},
        {"a fixed scope changed", scopes({kScope + "type/NVS", kScope + "name/New"}),
         kOverwrite.c_str()},
        {"a scope of the client's own", scopes({"urn:vms:managed", kScope + "name/New"}),
         kOverwrite.c_str()},
        {"another city in the element of the name",
         scopes({kScope + "name/New " + kScope + "location/city/Paris"}), kOverwrite.c_str()},
        {"an empty name", scopes({kScope + "name/"}), "400 SOAP-ENV:Sender ter:InvalidArgVal"},
        {"a name of spaces", scopes({kScope + "name/%20+"}),
         "400 SOAP-ENV:Sender ter:InvalidArgVal"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The first row sends the city with a bare space, as GetScopes shows it, and the second
        // sends it as New%20York. Both have to match this one stored value, even though a space
        // otherwise separates two URIs.
        cam_.coreVersion = "{\"DeviceName\":\"Old\",\"Country\":\"China\",\"City\":\"New York\"}";
        cam_.journal.clear();
        ParsedRequest req = Request("SetScopes", c.inner, "cam");
        std::string reply;
        const int answered = OnvifAction_SetScopes(&reply, req.detail(), req.body());
        if (!c.fault) {
            EXPECT_EQ(answered, 0);
            EXPECT_NE(reply.find("<tds:SetScopesResponse/>"), std::string::npos);
            ASSERT_EQ(cam_.journal.size(), 2u);
            EXPECT_EQ(cam_.journal[1], "put /Core/DeviceName = {\"DeviceName\":\"New\"}");
            EXPECT_EQ(CachedName(), "New");
            continue;
        }
        EXPECT_EQ(answered, -1);
        EXPECT_EQ(SoapFaultOf(reply), c.fault);
        // Only the read took place. Several refused rows put the name before the scope that is
        // refused, so an action that wrote the name as soon as it met it would leave a second
        // entry here.
        ASSERT_EQ(cam_.journal.size(), 1u);
        EXPECT_EQ(cam_.journal[0], "get /Core/Version");
        EXPECT_EQ(CachedName(), "Old");
    }
}

// The whole GetScopes reply, byte for byte: every scope in its place and
// definition, the values escaped, the name percent-encoded, the length right.
TEST_F(DeviceInfoTest, GetScopesReplyBytes) {
    // Each value exercises a different rule: the country needs XML escaping, the city holds an
    // apostrophe that becomes a named reference, and the space in the name has to become %20.
    cam_.coreVersion = "{\"DeviceName\":\"Front Door\",\"Country\":\"<&>\",\"City\":\"a'b\"}";
    ParsedRequest get = Request("GetScopes", "", "cam");
    std::string reply;
    ASSERT_EQ(OnvifAction_GetScopes(&reply, get.detail(), get.body()), 0);
    const std::string fixed = "\t\t\t<tds:Scopes><tt:ScopeDef>Fixed</tt:ScopeDef><tt:ScopeItem>";
    const std::string conf =
        "\t\t\t<tds:Scopes><tt:ScopeDef>Configurable</tt:ScopeDef><tt:ScopeItem>";
    const std::string end = "</tt:ScopeItem></tds:Scopes>\n";
    // The header below takes its length from this text, so it must hold the escaped form and every
    // byte up to the final line break after the envelope.
    const std::string body =
        std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SOAP-ENV:Envelope ") +
        ONVIF_HTTP_XMLNS + "\n\t<SOAP-ENV:Body>\n\t\t<tds:GetScopesResponse>\n" + fixed +
        "onvif://www.onvif.org/Profile/Streaming" + end + fixed +
        "onvif://www.onvif.org/type/Network_Video_Transmitter" + end + fixed +
        "onvif://www.onvif.org/type/video_encoder" + end + fixed +
        "onvif://www.onvif.org/type/audio_encoder" + end + conf +
        "onvif://www.onvif.org/location/country/&lt;&amp;&gt;" + end + conf +
        "onvif://www.onvif.org/location/city/a&apos;b" + end + conf +
        "onvif://www.onvif.org/hardware/IPC" + end + conf +
        "onvif://www.onvif.org/name/Front%20Door" + end +
        "\t\t</tds:GetScopesResponse>\n\t</SOAP-ENV:Body>\n</SOAP-ENV:Envelope>\r\n";
    EXPECT_EQ(reply,
              "HTTP/1.1 200 OK\r\nServer: gSOAP/2.8\r\n"
              "Content-Type: application/soap+xml; charset=utf-8\r\n"
              "Content-Length: " +
                  std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
}

// What GetScopes shows is what SetScopes takes back: a client's round trip.
TEST_F(DeviceInfoTest, GetScopesListGoesBackThroughSetScopes) {
    // The city ends in a two-byte character, so the round trip also covers text outside ASCII in a
    // location, which GetScopes does not percent-encode.
    cam_.coreVersion = "{\"DeviceName\":\"Old\",\"Country\":\"Norway\",\"City\":\"Troms\xc3\xb8\"}";
    ParsedRequest get = Request("GetScopes", "", "cam");
    std::string reply;
    ASSERT_EQ(OnvifAction_GetScopes(&reply, get.detail(), get.body()), 0);
    std::string inner;
    for (const std::string &item : SoapReply(reply).All("tt:ScopeItem")) {
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test.
        const bool isName = item.rfind("onvif://www.onvif.org/name/", 0) == 0;
        // The items were unescaped by parsing and are pasted in without escaping. That works
        // because none of the values chosen above contains markup.
        inner += "<tds:Scopes>" +
                 (isName ? std::string("onvif://www.onvif.org/name/Renamed") : item) +
                 "</tds:Scopes>";
    }
    // The list includes the four fixed scopes as well, so SetScopes has to recognise them as
    // unchanged and not refuse them.
    ParsedRequest set = Request("SetScopes", inner, "cam");
    EXPECT_EQ(OnvifAction_SetScopes(&reply, set.detail(), set.body()), 0) << reply;
    EXPECT_EQ(CachedName(), "Renamed");
}

// The name scope is one URI: GetScopes percent-encodes the name (a space would
// split it into two scopes), and its text given back to SetScopes is the
// same name.
TEST_F(DeviceInfoTest, NameScopeIsPercentEncodedAndRoundTrips) {
    // A plus must be encoded because the decoder would read a bare one as a space: Gate+1 is sent
    // as Gate%2B1. The last row lists punctuation that is left as it is, while the apostrophe in
    // the third row is encoded.
    const struct {
        const char *name;
        const char *scope;  // after "onvif://www.onvif.org/name/"
    } cases[] = {
        {"Front Door", "Front%20Door"},
        {"50% & <up>", "50%25%20%26%20%3Cup%3E"},
        {"Gate+1/2 \"A\"'", "Gate%2B1%2F2%20%22A%22%27"},
        {"Troms\xc3\xb8 \xe5\x8c\x97", "Troms%C3%B8%20%E5%8C%97"},
        {"cam-01_a.b~(x)!$*,;=", "cam-01_a.b~(x)!$*,;="},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The record is built through the JSON library and not as text, because one of the names
        // contains double quotes. It has the same single member as the rename, so its text also
        // serves as the expected put data.
        JsonPtr identity(Common_Json_New());
        ASSERT_EQ(Common_Json_SetText(identity.get(), "DeviceName", c.name), 0);
        cam_.coreVersion = JsonText(identity.get());
        ParsedRequest get = Request("GetScopes", "", "cam");
        std::string reply;
        ASSERT_EQ(OnvifAction_GetScopes(&reply, get.detail(), get.body()), 0);
        // The name is the eighth and last scope. at() throws if the list is shorter, instead of
        // reading past its end.
        const std::string item = SoapReply(reply).All("tt:ScopeItem").at(7);
        EXPECT_EQ(item, std::string("onvif://www.onvif.org/name/") + c.scope);

        // GetScopes has just cached the name under test. With the camera answering Old from here
        // on, finding that name in the cache afterwards proves that SetScopes stored it.
        cam_.coreVersion = "{\"DeviceName\":\"Old\"}";
        cam_.journal.clear();
        ParsedRequest set =
            Request("SetScopes", "<tds:Scopes>" + XmlEscape(item).str() + "</tds:Scopes>", "cam");
        ASSERT_EQ(OnvifAction_SetScopes(&reply, set.detail(), set.body()), 0) << reply;
        EXPECT_EQ(CachedName(), c.name);
        ASSERT_EQ(cam_.journal.size(), 2u);
        EXPECT_EQ(cam_.journal[1], "put /Core/DeviceName = " + JsonText(identity.get()));
    }
}

// A name or a reboot the camera refuses is no success.
TEST_F(DeviceInfoTest, RefusedNameAndRebootAreTheReceiverFault) {
    cam_.coreVersion = "{\"DeviceName\":\"Old\"}";
    // Answer refuses only the puts to these two URIs. The read before the rename still works, so
    // the fault comes from the write.
    cam_.refused = {"/Core/DeviceName", "/Core/Power/Reboot"};
    ParsedRequest set =
        Request("SetScopes", "<Scopes>onvif://www.onvif.org/name/New</Scopes>", "cam");
    std::string reply;
    EXPECT_EQ(OnvifAction_SetScopes(&reply, set.detail(), set.body()), -1);
    ExpectReceiverFault(reply);
    // Old was cached by the read in the same call. The new name may replace it only once the
    // camera has accepted the put.
    EXPECT_EQ(CachedName(), "Old") << "a refused name is not cached";

    ParsedRequest reboot = Request("SystemReboot", "", "cam");
    EXPECT_EQ(OnvifAction_SystemReboot(&reply, reboot.detail(), reboot.body()), -1);
    ExpectReceiverFault(reply);
}

TEST_F(DeviceInfoTest, FixedRepliesAndRebootAfterTheReplyIsBuilt) {
    ParsedRequest req = Request("SystemReboot", "", "cam");
    std::string reply;
    ASSERT_EQ(OnvifAction_SystemReboot(&reply, req.detail(), req.body()), 0);
    {
        SoapReply r(reply);
        EXPECT_EQ(r.First("tds:Message"), "Rebooting");
    }
    // The entry ends with the URI, which means the reboot request carried no Data.
    ASSERT_EQ(cam_.journal.size(), 1u);
    EXPECT_EQ(cam_.journal[0], "put /Core/Power/Reboot");
}

// GetCapabilities and GetServiceCapabilities tell a client the same facts:
// the camera sends no Bye, takes no firmware upload and keeps no
// subscription policies (a client that believed the one answer would call
// what the other denies).
TEST_F(DeviceInfoTest, GetCapabilitiesAgreesWithTheServiceCapabilities) {
    ParsedRequest all = Request("GetCapabilities", "<tds:Category>All</tds:Category>", "cam");
    std::string reply;
    ASSERT_EQ(OnvifAction_GetCapabilities(&reply, all.detail(), all.body()), 0);
    SoapReply caps(reply);
    // Returns one attribute of a GetServiceCapabilities reply. The whole action element is passed
    // in because its prefix selects the service, while Request can only build tds elements.
    auto serviceAttr = [](const char *action, const char *element, const char *attr) {
        ParsedRequest req(action, "cam");
        std::string r;
        // An EXPECT and not an ASSERT, because gtest's fatal checks return without a value and
        // cannot be used in a function that returns a string.
        EXPECT_EQ(OnvifAction_GetServiceCapabilities(&r, req.detail(), req.body()), 0);
        SoapReply s(r);
        mxml_node_t *e =
            mxmlFindElement(s.Tree(), s.Tree(), element, nullptr, nullptr, MXML_DESCEND);
        const char *v = e ? mxmlElementGetAttr(e, attr) : nullptr;
        // A missing element or attribute gives a text that no capability has, so the comparison
        // fails with a readable message and never builds a string from a null pointer.
        return std::string(v ? v : "(missing)");
    };
    EXPECT_EQ(caps.First("tt:DiscoveryBye"),
              serviceAttr("<tds:GetServiceCapabilities/>", "tds:System", "DiscoveryBye"));
    // The two replies name the same fact differently: an element FirmwareUpgrade in one, an
    // attribute HttpFirmwareUpgrade in the other. Only the values are compared.
    EXPECT_EQ(caps.First("tt:FirmwareUpgrade"),
              serviceAttr("<tds:GetServiceCapabilities/>", "tds:System", "HttpFirmwareUpgrade"));
    EXPECT_EQ(caps.First("tt:WSSubscriptionPolicySupport"),
              serviceAttr("<tev:GetServiceCapabilities/>", "tev:Capabilities",
                          "WSSubscriptionPolicySupport"));
    EXPECT_EQ(
        caps.First("tt:WSPullPointSupport"),
        serviceAttr("<tev:GetServiceCapabilities/>", "tev:Capabilities", "WSPullPointSupport"));
}

// GetServiceCapabilities answers the capabilities of the service the request
// is for, as recognition decides it: the action element's namespace, else the
// media2 address; the device service when neither names one.
TEST_F(DeviceInfoTest, ServiceCapabilitiesAreThoseOfTheServiceAsked) {
    const char *tan = "xmlns:tan=\"http://www.onvif.org/ver20/analytics/wsdl\"";
    const struct {
        std::string action;
        // An empty text leaves the request's address as ParsedRequest set it.
        const char *url;
        const char *prefix;  // of the response and its Capabilities element
    } rows[] = {
        {"<tds:GetServiceCapabilities/>", "/onvif/device_service", "tds"},
        {"<trt:GetServiceCapabilities/>", "/onvif/Media", "trt"},
        {"<tr2:GetServiceCapabilities/>", "/onvif/Media20", "tr2"},
        {"<tev:GetServiceCapabilities/>", "/onvif/Events", "tev"},
        {"<timg:GetServiceCapabilities/>", "/onvif/Imaging", "timg"},
        {"<tptz:GetServiceCapabilities/>", "/onvif/ptz", "tptz"},
        {std::string("<tan:GetServiceCapabilities ") + tan + "/>", "/onvif/Analytics", "tan"},
        // The namespace names the service whatever the address.
        {"<tev:GetServiceCapabilities/>", "/onvif/device_service", "tev"},
        {"<tds:GetServiceCapabilities/>", "/onvif/Media20", "tds"},
        {"<GetServiceCapabilities xmlns=\"http://www.onvif.org/ver10/events/wsdl\"/>", "", "tev"},
        // Without a namespace of a service: media2 by its address, else the device service.
        {"<GetServiceCapabilities/>", "/onvif/Media2", "tr2"},
        {"<x:GetServiceCapabilities xmlns:x=\"urn:other\"/>", "/onvif/Media20", "tr2"},
        {"<GetServiceCapabilities/>", "/onvif/device_service", "tds"},
        {"<GetServiceCapabilities/>", "", "tds"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.action + " at " + r.url);
        ParsedRequest req(r.action, "cam");
        if (r.url[0] != '\0') req.SetUrl(r.url);
        std::string reply;
        ASSERT_EQ(OnvifAction_GetServiceCapabilities(&reply, req.detail(), req.body()), 0);
        SoapReply caps(reply);
        const std::string p = r.prefix;
        // The search goes by the full element name with its prefix, so a reply with the right
        // content under another service's prefix fails.
        EXPECT_NE(mxmlFindElement(caps.Tree(), caps.Tree(),
                                  (p + ":GetServiceCapabilitiesResponse").c_str(), nullptr, nullptr,
                                  MXML_DESCEND),
                  nullptr)
            << reply;
        // Exactly one element: the reply must not list the capabilities of several services
        // together.
        EXPECT_EQ(caps.All((p + ":Capabilities").c_str()).size(), 1u) << reply;
    }

    // What a client chooses by: pull points, and how many subscriptions the camera keeps.
    ParsedRequest events("<tev:GetServiceCapabilities/>", "cam");
    std::string reply;
    ASSERT_EQ(OnvifAction_GetServiceCapabilities(&reply, events.detail(), events.body()), 0);
    SoapReply caps(reply);
    mxml_node_t *c = mxmlFindElement(caps.Tree(), caps.Tree(), "tev:Capabilities", nullptr, nullptr,
                                     MXML_DESCEND);
    // Fatal, because the attribute checks below need the element.
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(mxmlElementGetAttr(c, "WSPullPointSupport"), "true");
    // Taken from the running settings and not written as a number, so the test still holds when
    // the configured limit changes. Both attributes have to report the same limit.
    const std::string records = std::to_string(Settings_Get().eventMaxRecords);
    EXPECT_EQ(mxmlElementGetAttr(c, "MaxPullPoints"), records);
    EXPECT_EQ(mxmlElementGetAttr(c, "MaxNotificationProducers"), records);
}

}  // namespace
