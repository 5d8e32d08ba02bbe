// SOAP action recognition: the authentication flags of the action table, the
// body walk that finds the action element, its prefix and media2 flag, and
// UsernameToken credentials.
#include <gtest/gtest.h>

#include <string.h>

#include <ostream>
#include <set>
#include <string>

#include "soap/action_table.h"
#include "soap/auth.h"
#include "soap/element_text.h"
#include "soap/http_intake.h"
#include "tests/support/log_capture.h"

namespace {

// The actions a client may call without credentials while authentication is on.
TEST(ActionTable, OpenActions) {
    // A set of names: an action with two rows in the table, as SetSynchronizationPoint has,
    // appears once, whichever of its rows is open.
    std::set<std::string> open;
    for (const OnvifActionEntry &entry : s_onvif_action_table) {
        if (entry.needAuth == 0) {
            open.insert(entry.name);
        }
    }
    // Compared as a whole, so a row newly opened fails this test just as a row newly closed does.
    const std::set<std::string> expected = {
        "GetDeviceInformation",        "GetDNS",       "GetScopes",
        "GetSystemDateAndTime",        "PullMessages", "SetSynchronizationPoint",
        "GetVideoSourceConfigurations"};
    EXPECT_EQ(expected, open);
}

// Declares only the prefixes s and tds. Cases that write trt: here leave it undeclared, so no
// namespace is known for them and the action's own service applies.
std::string Envelope(const std::string &header, const std::string &body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
           "xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\">\n"
           "  <s:Header>" +
           header +
           "</s:Header>\n"
           "  <s:Body>\n    " +
           body + "\n  </s:Body>\n</s:Envelope>\n";
}

// One parse with everything it fills in. The destructor releases what the detail and the
// credentials hold, so a test may leave early through a failed ASSERT.
struct Recognised {
    int id = -1;
    OnvifActionEntry entry{};
    XmlDetail detail{};
    AuthResult auth{};

    // The body may be a temporary that is gone after this call, so whatever the tests read later
    // must be held by detail and auth rather than point into the text. No request is set in
    // detail, hence no address helps to choose the service.
    explicit Recognised(const std::string &body) {
        id = XmlParserActionAndDetail(body.c_str(), static_cast<int>(body.size()), &auth, &entry,
                                      &detail);
    }
    ~Recognised() {
        XmlParser_FreeDetail(&detail);
        FreeAuthResult(&auth);
    }
};

struct ActionCase {
    // Also becomes the test's name in GoogleTest, so it must be unique and made of letters and
    // digits.
    const char *name;
    std::string body;
    int id;
    // Only a pointer: it must refer to text that lives as long as the tests run, such as a literal
    // or the file-level kPrefix63.
    const char *actionNs;
    OnvifService service;
};

// GoogleTest finds this by its name and prints the case's name rather than the raw bytes of the
// struct.
void PrintTo(const ActionCase &c, std::ostream *os) { *os << c.name; }

class ActionCases : public ::testing::TestWithParam<ActionCase> {};

TEST_P(ActionCases, FindsActionPrefixAndService) {
    const ActionCase &c = GetParam();
    Recognised r(c.body);
    EXPECT_EQ(c.id, r.id);
    // Where no action is found the prefix must read as an empty string and not as null, since the
    // table gives "" for those cases.
    EXPECT_STREQ(c.actionNs, r.detail.actionNs);
    EXPECT_EQ(c.service, r.detail.service);
    // The remaining fields are checked only for a found action; for the other results nothing is
    // required of them.
    if (c.id >= 0) {
        EXPECT_EQ(c.id, r.entry.id);
        EXPECT_EQ(c.id, r.detail.actionId);
        EXPECT_STREQ(r.entry.name, r.detail.actionName);
        // Has to stop the test on null, since the next line makes a std::string from the node's
        // name.
        ASSERT_NE(nullptr, r.detail.actionNode);
        const std::string element = mxmlGetElement(r.detail.actionNode);
        // The element's name still carries its prefix, as in "tds:GetDNS", so the action's name is
        // searched for within it.
        EXPECT_NE(std::string::npos, element.find(r.entry.name));
        EXPECT_NE(nullptr, r.detail.xmlTree);
    }
}

// The two sides of the limit: 63 characters are the longest prefix accepted, and 64 is one too
// many.
const std::string kPrefix64(64, 'p');
const std::string kPrefix63(63, 'q');

// The ids are the table's own numbers, written out: 0 GetDeviceInformation, 1 GetDNS, 3 GetScopes,
// 5 GetSystemDateAndTime, 7 GetProfiles. Renumbering the actions breaks these cases. Three results
// are kept apart when no action is found: -1 for a readable document without a known action, one
// for a prefix that is too long and one for text that does not parse.
INSTANTIATE_TEST_SUITE_P(
    Bodies, ActionCases,
    ::testing::Values(
        ActionCase{"DevicePrefix", Envelope("", "<tds:GetDeviceInformation/>"), 0, "tds",
                   ONVIF_SERVICE_DEVICE},
        ActionCase{"Media2ByXmlns",
                   Envelope("", "<GetProfiles xmlns=\"http://www.onvif.org/ver20/media/wsdl\"/>"),
                   7, "", ONVIF_SERVICE_MEDIA2},
        ActionCase{"Media1ByXmlns",
                   Envelope("", "<GetProfiles xmlns=\"http://www.onvif.org/ver10/media/wsdl\"/>"),
                   7, "", ONVIF_SERVICE_MEDIA},
        // One name is the other's prefix: the lookup compares whole names.
        ActionCase{"AudioEncoderConfiguration", Envelope("", "<trt:GetAudioEncoderConfiguration/>"),
                   30, "trt", ONVIF_SERVICE_MEDIA},
        ActionCase{"AudioEncoderConfigurationOptions",
                   Envelope("", "<trt:GetAudioEncoderConfigurationOptions/>"), 29, "trt",
                   ONVIF_SERVICE_MEDIA},
        ActionCase{"UnknownAction", Envelope("", "<tds:GetUsers/>"), -1, "", ONVIF_SERVICE_NONE},
        // The Body element's child that is an action wins over later ones.
        ActionCase{"FirstActionWins", Envelope("", "<tds:GetDNS><tds:GetHostname/></tds:GetDNS>"),
                   1, "tds", ONVIF_SERVICE_DEVICE},
        ActionCase{"PrefixTooLong",
                   Envelope("", "<" + kPrefix64 + ":GetScopes xmlns:" + kPrefix64 + "=\"u\"/>"),
                   ONVIF_ACTION_LONG_PREFIX, "", ONVIF_SERVICE_NONE},
        // A usable spelling of an action later in the Body still counts.
        ActionCase{"PrefixTooLongThenAnAction",
                   Envelope("", "<" + kPrefix64 + ":GetScopes xmlns:" + kPrefix64 +
                                    "=\"u\"/><tds:GetDNS/>"),
                   1, "tds", ONVIF_SERVICE_DEVICE},
        // The request is the Body's: an action in the Header is not run.
        ActionCase{"ActionInTheHeader",
                   Envelope("<tds:SetScopes><tds:Scopes>onvif://www.onvif.org/name/X</tds:Scopes>"
                            "</tds:SetScopes>",
                            "<tds:GetSystemDateAndTime/>"),
                   5, "tds", ONVIF_SERVICE_DEVICE},
        ActionCase{"OnlyTheHeaderNamesAnAction", Envelope("<tds:SetScopes/>", "<tds:GetUsers/>"),
                   -1, "", ONVIF_SERVICE_NONE},
        ActionCase{"ActionBelowAnotherBodyElement",
                   Envelope("", "<tds:GetUsers><tds:GetScopes/></tds:GetUsers>"), -1, "",
                   ONVIF_SERVICE_NONE},
        ActionCase{"EnvelopeWithoutBody",
                   "<s:Envelope xmlns:s=\"e\"><s:Header><tds:GetDNS xmlns:tds=\"d\"/></s:Header>"
                   "</s:Envelope>",
                   -1, "", ONVIF_SERVICE_NONE},
        // Without an envelope the document is the request.
        ActionCase{"BareRequest", "<tds:GetScopes xmlns:tds=\"d\"/>", 3, "tds",
                   ONVIF_SERVICE_DEVICE},
        ActionCase{"LongestPrefix",
                   Envelope("", "<" + kPrefix63 + ":GetScopes xmlns:" + kPrefix63 + "=\"u\"/>"), 3,
                   kPrefix63.c_str(), ONVIF_SERVICE_DEVICE},
        ActionCase{"NotXml", "just some text, no markup", ONVIF_ACTION_NOT_XML, "",
                   ONVIF_SERVICE_NONE},
        ActionCase{"Malformed", Envelope("", "<tds:GetDNS>"), ONVIF_ACTION_NOT_XML, "",
                   ONVIF_SERVICE_NONE},
        // FF FE would switch Mini-XML to UTF-16 and past the body's end.
        ActionCase{"ByteOrderMarkInside", Envelope("", "<tds:GetDNS>\xff\xfe</tds:GetDNS>"),
                   ONVIF_ACTION_NOT_XML, "", ONVIF_SERVICE_NONE}),
    [](const ::testing::TestParamInfo<ActionCase> &p) { return std::string(p.param.name); });

TEST(ActionRecognition, LongPrefixAndMalformedBodyAreLogged) {
    {
        // The capture is made before the parse so that it sees the message. Each half has a block
        // of its own, which keeps the two counts apart.
        LogCapture log;
        Recognised r(Envelope("", "<" + kPrefix64 + ":GetScopes xmlns:" + kPrefix64 + "=\"u\"/>"));
        // The number in the message is the prefix's length.
        EXPECT_EQ(1, log.Count("name space is too big 64\n"));
    }
    {
        LogCapture log;
        Recognised r("<a><b></a>");
        EXPECT_EQ(ONVIF_ACTION_NOT_XML, r.id);
        EXPECT_EQ(1, log.Count("parser xml string failed\n"));
        // A failed parse leaves no tree behind for the caller to use or free.
        EXPECT_EQ(nullptr, r.detail.xmlTree);
    }
}

// The receive buffer is not terminated when a request fills it: only
// bodyLen bytes may be read.
TEST(ActionRecognition, ReadsOnlyBodyLenBytes) {
    // The first 27 bytes are a complete request; the "<broken" behind them would make the document
    // malformed. Getting GetDNS, id 1, therefore shows that the parser stopped at the length it
    // was given.
    const std::string buffer = "<tds:GetDNS xmlns:tds=\"u\"/><broken";
    const int len = static_cast<int>(std::string("<tds:GetDNS xmlns:tds=\"u\"/>").size());
    OnvifActionEntry entry{};
    XmlDetail detail{};
    AuthResult auth{};
    EXPECT_EQ(1, XmlParserActionAndDetail(buffer.data(), len, &auth, &entry, &detail));
    XmlParser_FreeDetail(&detail);
    // Freeing also clears the pointer, so the detail no longer refers to the released tree.
    EXPECT_EQ(nullptr, detail.xmlTree);
    // A null detail is accepted and does nothing the test could notice.
    XmlParser_FreeDetail(nullptr);
}

// Wraps the parts in a Security header that declares its own prefixes. The result goes into the
// Envelope's Header, ahead of the action.
std::string Token(const std::string &parts) {
    return "<wsse:Security xmlns:wsse=\"w\" xmlns:wsu=\"u\">\n"
           "      <wsse:UsernameToken>\n" +
           parts +
           "      </wsse:UsernameToken>\n"
           "    </wsse:Security>";
}

TEST(ActionRecognition, UsernameTokenNeedsUserNonceAndPassword) {
    const std::string user = "        <wsse:Username>site operator</wsse:Username>\n";
    // The tests compare this only as text; none of them works out whether the digest fits a
    // password.
    const std::string password =
        "        <wsse:Password "
        "Type=\"...#PasswordDigest\">tuPHnTkVsKCkmge1NLPppEcEAAD=</wsse:Password>\n";
    const std::string nonce = "        <wsse:Nonce>LKcI3S/PgrHPNiW2alOIhk==</wsse:Nonce>\n";
    const std::string created = "        <wsu:Created>2026-01-01T00:00:00Z</wsu:Created>\n";
    // What a client that pretty-prints its XML sends: each value on a line
    // of its own.
    const std::string laidOut =
        "        <wsse:Username>\n          site   operator\n        </wsse:Username>\n"
        "        <wsse:Password Type=\"...#PasswordDigest\">\n"
        "          tuPHnTkVsKCkmge1NLPppEcEAAD=\n        </wsse:Password>\n"
        "        <wsse:Nonce>\n\t\tLKcI3S/PgrHPNiW2alOIhk==\r\n        </wsse:Nonce>\n"
        "        <wsu:Created>\n          2026-01-01T00:00:00Z\n        </wsu:Created>\n";
    // Credentials count as present with a user name, a nonce and a password; Created may be
    // missing. A nonce that is empty or holds nothing but layout is treated like one that is
    // absent.
    struct Case {
        const char *name;
        std::string parts;
        int present;
    } cases[] = {
        {"all four", user + password + nonce + created, 1},
        {"no Created", user + password + nonce, 1},
        {"no Nonce", user + password + created, 0},
        {"no Password", user + nonce + created, 0},
        {"empty Nonce", user + password + "<wsse:Nonce></wsse:Nonce>" + created, 0},
        {"layout Nonce only", user + password + "<wsse:Nonce>\n   \n</wsse:Nonce>" + created, 0},
        {"values on lines of their own", laidOut, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Recognised r(Envelope(Token(c.parts), "<tds:GetProfiles/>"));
        // The action is found whether or not the credentials are complete; refusing the request is
        // not the parser's part.
        EXPECT_EQ(7, r.id);
        EXPECT_EQ(c.present, r.auth.present);
        // An incomplete token leaves the method at none, so the method and present have to agree.
        EXPECT_EQ(c.present ? AUTH_METHOD_USERNAME_TOKEN : AUTH_METHOD_NONE, r.auth.method);
        // The element text is taken whole, its inner space included; the
        // layout whitespace around values is no part of them.
        ASSERT_NE(nullptr, r.auth.userName);
        // In laidOut the name has three spaces between its words and still reads with one:
        // whitespace at the ends is dropped, and a run of it inside becomes a single space.
        EXPECT_STREQ("site operator", r.auth.userName);
        if (c.present) {
            EXPECT_STREQ("tuPHnTkVsKCkmge1NLPppEcEAAD=", r.auth.tokenPasswordDigest);
            EXPECT_STREQ("LKcI3S/PgrHPNiW2alOIhk==", r.auth.tokenNonce);
            // Created is optional, so it is compared only where the case sent one.
            if (r.auth.tokenCreated != nullptr) {
                EXPECT_STREQ("2026-01-01T00:00:00Z", r.auth.tokenCreated);
            }
        }
    }
}

TEST(ActionRecognition, TokenUserNameReplacesDigestUserName) {
    AuthResult auth{};
    // Sets up what HTTP Digest would have left in auth before the body is parsed; the token in the
    // body must then take its place completely.
    AuthResult_SetText(&auth.userName, "digest-user", -1);
    auth.present = 1;
    auth.method = AUTH_METHOD_DIGEST;
    const std::string body =
        Envelope(Token("<wsse:Username>token-user</wsse:Username><wsse:Password>p</wsse:Password>"
                       "<wsse:Nonce>n</wsse:Nonce>"),
                 "<tds:GetScopes/>");
    OnvifActionEntry entry{};
    XmlDetail detail{};
    LogCapture log;
    EXPECT_EQ(3, XmlParserActionAndDetail(body.c_str(), static_cast<int>(body.size()), &auth,
                                          &entry, &detail));
    // Both the name and the method change hands. Keeping either one would pair the token's
    // password with the wrong user or the wrong check.
    EXPECT_STREQ("token-user", auth.userName);
    EXPECT_EQ(AUTH_METHOD_USERNAME_TOKEN, auth.method);
    // The replaced name is released and logged, so exactly one such line is expected.
    EXPECT_EQ(1, log.Count("free username [digest-user]\n"));
    XmlParser_FreeDetail(&detail);
    FreeAuthResult(&auth);
}

// A user name is the client's text: in the log it stays on its own line,
// with its line feed shown as an escape, however it is sent.
TEST(ActionRecognition, UserNameWithALineFeedCannotForgeALogLine) {
    AuthResult auth{};
    const std::string forged = "2026-01-01 00:00:00.000 Onvif [ERROR] main:1 forged";
    // XML turns "&#10;" into a real line feed inside the name. The second Username is there
    // because a name is logged when another replaces it; with one alone this message would not be
    // written.
    const std::string body = Envelope(Token("<wsse:Username>x&#10;" + forged +
                                            "</wsse:Username>"
                                            "<wsse:Username>second</wsse:Username>"),
                                      "<tds:GetScopes/>");
    OnvifActionEntry entry{};
    XmlDetail detail{};
    LogCapture log;
    XmlParserActionAndDetail(body.c_str(), static_cast<int>(body.size()), &auth, &entry, &detail);
    // The backslash and n are two characters here: the captured line holds the escape, and the
    // forged text stays inside the brackets on that same line.
    EXPECT_EQ(1, log.Count("free username [x\\n" + forged + "]\n"));
    XmlParser_FreeDetail(&detail);
    FreeAuthResult(&auth);
}

// Credentials count only before the action element (the Header precedes the Body).
TEST(ActionRecognition, CredentialsAfterTheActionAreIgnored) {
    // Written out by hand because Envelope puts the Header first. Here the walk meets the action
    // before the token and takes no credentials from what follows.
    const std::string body =
        "<s:Envelope xmlns:s=\"e\"><s:Body><tds:GetProfiles xmlns:tds=\"d\"/></s:Body>"
        "<s:Header>" +
        Token(
            "<wsse:Username>u</wsse:Username><wsse:Password>p</wsse:Password>"
            "<wsse:Nonce>n</wsse:Nonce>") +
        "</s:Header></s:Envelope>";
    Recognised r(body);
    EXPECT_EQ(7, r.id);
    EXPECT_EQ(0, r.auth.present);
    // Not even the name is taken, unlike a token before the action with parts missing, whose name
    // is kept.
    EXPECT_EQ(nullptr, r.auth.userName);
}

// The service is decided once, at recognition: the action element's
// namespace (whatever its prefix) when the action is one of that service,
// else the address for the media actions (media2 at "/onvif/Media2..."),
// else the action's own; of the rows that share a name, the service's row.
TEST(ActionRecognition, TheServiceComesFromTheNamespaceElseTheAddress) {
    // All cases use the same prefix m for different services, so only the namespace behind it can
    // decide.
    const std::string trt = "xmlns:m=\"http://www.onvif.org/ver10/media/wsdl\"";
    const std::string tr2 = "xmlns:m=\"http://www.onvif.org/ver20/media/wsdl\"";
    const std::string tev = "xmlns:m=\"http://www.onvif.org/ver10/events/wsdl\"";
    const std::string timg = "xmlns:m=\"http://www.onvif.org/ver20/imaging/wsdl\"";
    const std::string tptz = "xmlns:m=\"http://www.onvif.org/ver20/ptz/wsdl\"";
    const std::string tds = "xmlns:m=\"http://www.onvif.org/ver10/device/wsdl\"";
    // Take Stop: with the imaging namespace it is ImagingStop even at /onvif/PTZ, and without a
    // namespace it is the PTZ one even at /onvif/Imaging, because the address decides only for
    // media actions. The GetOSDs case has a slash at the end of its namespace and still means
    // media2.
    const struct {
        std::string action;
        const char *url;
        int id;
        OnvifService service;
    } cases[] = {
        {"<m:GetProfiles " + tr2 + "/>", "/onvif/device_service", ONVIF_ACTION_GetProfiles,
         ONVIF_SERVICE_MEDIA2},
        {"<m:GetProfiles " + tr2 + "/>", "/onvif/Media", ONVIF_ACTION_GetProfiles,
         ONVIF_SERVICE_MEDIA2},
        {"<m:GetProfiles " + trt + "/>", "/onvif/Media20", ONVIF_ACTION_GetProfiles,
         ONVIF_SERVICE_MEDIA},
        {"<GetProfiles/>", "/onvif/Media20", ONVIF_ACTION_GetProfiles, ONVIF_SERVICE_MEDIA2},
        {"<GetProfiles/>", "/onvif/Media", ONVIF_ACTION_GetProfiles, ONVIF_SERVICE_MEDIA},
        {"<GetProfiles/>", "/onvif/device_service", ONVIF_ACTION_GetProfiles, ONVIF_SERVICE_MEDIA},
        // A namespace the action is not in, or no service's, leaves it to the address.
        {"<m:GetProfiles " + tds + "/>", "/onvif/Media20", ONVIF_ACTION_GetProfiles,
         ONVIF_SERVICE_MEDIA2},
        {"<m:GetProfiles xmlns:m=\"urn:other\"/>", "/onvif/Media", ONVIF_ACTION_GetProfiles,
         ONVIF_SERVICE_MEDIA},
        {"<GetOSDs xmlns=\"http://www.onvif.org/ver20/media/wsdl/\"/>", "/onvif/Media",
         ONVIF_ACTION_GetOSDs, ONVIF_SERVICE_MEDIA2},
        // The address says media2 for the media actions only.
        {"<GetDeviceInformation/>", "/onvif/Media20", ONVIF_ACTION_GetDeviceInformation,
         ONVIF_SERVICE_DEVICE},
        // Names two services share: the row of the request's service.
        {"<m:SetSynchronizationPoint " + tev + "/>", "/onvif/Events",
         ONVIF_ACTION_PullPointSetSynchronizationPoint, ONVIF_SERVICE_EVENTS},
        {"<m:SetSynchronizationPoint " + tr2 + "/>", "/onvif/Events",
         ONVIF_ACTION_SetSynchronizationPoint, ONVIF_SERVICE_MEDIA2},
        {"<SetSynchronizationPoint/>", "/onvif/Media20", ONVIF_ACTION_SetSynchronizationPoint,
         ONVIF_SERVICE_MEDIA2},
        {"<m:Stop " + timg + "/>", "/onvif/PTZ", ONVIF_ACTION_ImagingStop, ONVIF_SERVICE_IMAGING},
        {"<m:Stop " + tptz + "/>", "/onvif/Imaging", ONVIF_ACTION_Stop, ONVIF_SERVICE_PTZ},
        {"<Stop/>", "/onvif/Imaging", ONVIF_ACTION_Stop, ONVIF_SERVICE_PTZ},
        // An ONVIF service the camera does not have is no action of another
        // service of the same name (it got a device or media reply).
        {"<m:GetServiceCapabilities xmlns:m=\"http://www.onvif.org/ver10/deviceIO/wsdl\"/>",
         "/onvif/DeviceIO", ONVIF_ACTION_NONE, ONVIF_SERVICE_NONE},
        {"<m:GetVideoSources xmlns:m=\"http://www.onvif.org/ver10/deviceIO/wsdl\"/>",
         "/onvif/DeviceIO", ONVIF_ACTION_NONE, ONVIF_SERVICE_NONE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.action + " to " + c.url);
        const std::string body = Envelope("", c.action);
        HttpRequest http{};
        // The address is handed over as a pointer with a length, so both must be set.
        http.url = c.url;
        http.urlLen = static_cast<int32_t>(strlen(c.url));
        OnvifActionEntry entry{};
        XmlDetail detail{};
        AuthResult auth{};
        // Must be set before the parse: the address is reached through the detail, and without it
        // a media action with no namespace could not be told to be media2.
        detail.request = &http;
        EXPECT_EQ(c.id, XmlParserActionAndDetail(body.c_str(), static_cast<int>(body.size()), &auth,
                                                 &entry, &detail));
        EXPECT_EQ(c.service, detail.service);
        // The two cases for a service the camera lacks find no action, so there is no row to
        // compare.
        if (c.id >= 0) {
            EXPECT_EQ(c.id, entry.id);
        }
        XmlParser_FreeDetail(&detail);
        FreeAuthResult(&auth);
    }
}

TEST(ActionRecognition, HandlersReadParametersBelowTheActionNode) {
    Recognised r(Envelope(
        "", "<trt:GetOSDs xmlns:trt=\"m\"><trt:OSDToken> OSD 1 </trt:OSDToken></trt:GetOSDs>"));
    // 13 is GetOSDs. The test ends here if it was not found, since the lines below need its node.
    ASSERT_EQ(13, r.id);
    std::string text;
    // A parameter is looked up under the prefix the client itself used, here "trt:OSDToken", with
    // the bare name passed beside it. A fixed prefix would miss clients that choose another one.
    const std::string name = std::string(r.detail.actionNs) + ":OSDToken";
    ASSERT_EQ(0, XmlParser_GetElementText(r.detail.actionNode, name.c_str(), "OSDToken", &text));
    // The spaces around the value are dropped and the one inside it stays: " OSD 1 " reads as "OSD
    // 1".
    EXPECT_EQ("OSD 1", text);
}

}  // namespace
