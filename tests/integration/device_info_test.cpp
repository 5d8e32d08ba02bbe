// Device identity through the real daemon against camsim: scopes and the
// rename with URL decoding, hostile names, HardwareId choice, service
// addresses for a long HostAddr with the web server's port, and reboot.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/daemon_process.h"
#include "tests/support/soap_client.h"

namespace {

// The inner text goes into the envelope unescaped, so callers pass ready-made XML with any special
// characters already encoded. The empty second argument of SoapPost means that no Authorization
// header value is given, which works here because the suite stores AuthEnable 0.
std::string Post(const std::string &action, const std::string &inner, const std::string &host) {
    const std::string body = "<tds:" + action + ">" + inner + "</tds:" + action + ">";
    return SoapPost(SoapEnvelope(body), "", host);
}

const char kNameScope[] = "onvif://www.onvif.org/name/";

// One daemon and one camsim serve the whole suite, so what a test changes stays changed for the
// tests after it. The rename test expects the name IPCamera at its start, so a test that renames
// the camera must not run before it.
class DeviceInfoDaemon : public ::testing::Test {
protected:
    // A static set-up cannot lean on a test body to report trouble, so the outcome is kept in
    // started_ and SetUp asserts it. The chain stops at the first step that fails, and the
    // configuration is stored before the daemon starts.
    static void SetUpTestSuite() {
        cam_ = new DaemonProcess;
        // The address tests expect this port in the URLs the daemon hands out, so the two must
        // change together.
        cam_->SetCamsimEnv("CAMSIM_HTTP_PORT", "8099");
        // Identity tests: authentication is off, so every action is answered.
        started_ = cam_->StoreOnvifConfig(R"({"AuthEnable":0})") && cam_->StartCamsim() &&
                   cam_->StartDaemon() && cam_->WaitForLog("ONVIF_MSG_MGR_START_DONE", 30000);
    }
    static void TearDownTestSuite() {
        delete cam_;
        cam_ = nullptr;
    }
    void SetUp() override {
        // A fatal failure here makes gtest skip the test body, so no request goes to a daemon that
        // did not come up.
        ASSERT_TRUE(started_) << cam_->Log();
        // The rename test must not see another test's journal.
        cam_->Camsim().Journal(true);
    }
    // Returns the raw HTTP reply; the host argument matters only to tests that look at the
    // addresses built from it.
    std::string Send(const std::string &action, const std::string &inner = "",
                     const std::string &host = "127.0.0.1") {
        return cam_->Request(Post(action, inner, host));
    }

    static DaemonProcess *cam_;
    static bool started_;
};
DaemonProcess *DeviceInfoDaemon::cam_ = nullptr;
bool DeviceInfoDaemon::started_ = false;

TEST_F(DeviceInfoDaemon, SetScopesRenamesTheCameraWithUrlDecoding) {
    {
        SoapReply before(Send("GetScopes"));
        std::vector<std::string> items = before.All("tt:ScopeItem");
        // Fatal, because the fixed positions read below would be out of range in a shorter list.
        ASSERT_EQ(items.size(), 8u);
        EXPECT_EQ(items[7], std::string(kNameScope) + "IPCamera");
        EXPECT_EQ(items[4], "onvif://www.onvif.org/location/country/China");
    }
    // Drops what the GetScopes above left in the journal, so the entries counted below come from
    // SetScopes alone.
    cam_->Camsim().Journal(true);
    // The configurable scopes sent back with a new name, as clients do.
    std::string reply = Send("SetScopes",
                             "<Scopes>onvif://www.onvif.org/name/Front%20Door+2</Scopes>"
                             "<Scopes>onvif://www.onvif.org/location/city/Shenzhen</Scopes>");
    ASSERT_TRUE(reply.find("<tds:SetScopesResponse/>") != std::string::npos ||
                reply.find("<tds:SetScopesResponse></tds:SetScopesResponse>") != std::string::npos)
        << reply;
    std::vector<CamsimJournalEntry> j = cam_->Camsim().Journal(true);
    // Exactly one read and one write: the location scope sent along causes no request of its own.
    ASSERT_EQ(j.size(), 2u);
    EXPECT_EQ(j[0].uri, "/Core/Version");
    EXPECT_EQ(j[1].method, "put");
    EXPECT_EQ(j[1].uri, "/Core/DeviceName");
    // Both spellings of a space are decoded: Front%20Door+2 is stored as Front Door 2.
    EXPECT_EQ(j[1].data, "{\"DeviceName\":\"Front Door 2\"}");

    SoapReply after(Send("GetScopes"));
    std::vector<std::string> items = after.All("tt:ScopeItem");
    ASSERT_EQ(items.size(), 8u);
    // The stored name is encoded afresh, not echoed, so the space sent as + comes back as %20.
    EXPECT_EQ(items[7], std::string(kNameScope) + "Front%20Door%202");    // one URI
    EXPECT_EQ(items[5], "onvif://www.onvif.org/location/city/Shenzhen");  // only the name is stored

    // A hostile name is stored as given and still comes back well-formed.
    Send("SetScopes", "<Scopes>onvif://www.onvif.org/name/%3C%2Fx%3E%26%22%27</Scopes>");
    // The name decodes to </x>&"', which would break the reply's XML if it were written out raw.
    SoapReply hostile(Send("GetScopes"));
    EXPECT_EQ(hostile.All("tt:ScopeItem").at(7), std::string(kNameScope) + "%3C%2Fx%3E%26%22%27");
}

TEST_F(DeviceInfoDaemon, HardwareIdFollowsSoftwareModel) {
    // This changes camsim's state behind the daemon's back, so the daemon learns of it only when
    // it reads the identity again. With an empty SoftwareModel the Hardware value is the one
    // reported.
    ASSERT_EQ(cam_->Camsim().Ctl({"state", "put", "/Core/Version",
                                  "{\"SoftwareModel\":\"\",\"Hardware\":\"HW-7\"}"}),
              0);
    Send("GetScopes");  // re-reads the identity
    EXPECT_EQ(SoapReply(Send("GetDeviceInformation")).First("tds:HardwareId"), "HW-7");
    ASSERT_EQ(cam_->Camsim().Ctl({"state", "put", "/Core/Version", "{\"SoftwareModel\":\"SW-9\"}"}),
              0);
    // Without this read, GetDeviceInformation could still answer from the identity read earlier.
    Send("GetScopes");
    SoapReply r(Send("GetDeviceInformation"));
    EXPECT_EQ(r.First("tds:HardwareId"), "SW-9");
    EXPECT_EQ(r.First("tds:Manufacturer"), "Camsim");
}

TEST_F(DeviceInfoDaemon, ServiceAddressesNameTheWholeHostAndTheWebPort) {
    const std::string host = "recorder-facing-name.camera.site-42.example";
    // The name has 43 characters; the check below keeps a later edit from making it too short to
    // test a long host.
    ASSERT_GT(host.size(), 31u);
    const std::string base = "http://" + host + ":8099/onvif/";

    SoapReply caps(Send("GetCapabilities", "<tds:Category>All</tds:Category>", host));
    std::vector<std::string> x = caps.All("tt:XAddr");
    ASSERT_EQ(x.size(), 6u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    for (const std::string &a : x) EXPECT_EQ(a.rfind(base, 0), 0u) << a;
    // The comparison is case-sensitive: GetCapabilities writes Device_service, while GetServices
    // below writes device_service.
    EXPECT_EQ(x[1], base + "Device_service");

    SoapReply svc(Send("GetServices", "<tds:IncludeCapability>true</tds:IncludeCapability>", host));
    std::vector<std::string> s = svc.All("tds:XAddr");
    ASSERT_EQ(s.size(), 7u);
    EXPECT_EQ(s[0], base + "device_service");
    EXPECT_EQ(s[4], base + "ptz");
    EXPECT_EQ(s[5], base + "Events");
}

// A client takes the services from either answer and then calls them at the
// address given: every service GetCapabilities names is one GetServices
// lists, and an action of it is answered at that address (none names a
// service whose actions the camera does not serve).
TEST_F(DeviceInfoDaemon, EveryServiceGetCapabilitiesNamesIsListedAndAnswered) {
    // A lookup table from capability block to namespace, not a list of what must appear: it has
    // seven rows, while six addresses are expected.
    const struct {
        const char *capability;
        const char *ns;
    } services[] = {
        {"tt:Analytics", "http://www.onvif.org/ver20/analytics/wsdl"},
        {"tt:Device", "http://www.onvif.org/ver10/device/wsdl"},
        {"tt:Events", "http://www.onvif.org/ver10/events/wsdl"},
        {"tt:Imaging", "http://www.onvif.org/ver20/imaging/wsdl"},
        {"tt:Media", "http://www.onvif.org/ver10/media/wsdl"},
        {"tt:PTZ", "http://www.onvif.org/ver20/ptz/wsdl"},
        {"tt:DeviceIO", "http://www.onvif.org/ver10/deviceIO/wsdl"},
    };
    const std::string base = "http://127.0.0.1:8099";
    SoapReply caps(Send("GetCapabilities", "<tds:Category>All</tds:Category>"));
    SoapReply svc(Send("GetServices", "<tds:IncludeCapability>false</tds:IncludeCapability>"));
    const std::vector<std::string> listed = svc.All("tds:Namespace");
    int named = 0;
    // Each search resumes from the node found last, with the whole tree as its limit, so the
    // addresses are visited in document order at whatever depth they sit.
    for (mxml_node_t *x =
             mxmlFindElement(caps.Tree(), caps.Tree(), "tt:XAddr", nullptr, nullptr, MXML_DESCEND);
         x; x = mxmlFindElement(x, caps.Tree(), "tt:XAddr", nullptr, nullptr, MXML_DESCEND)) {
        const std::string block = mxmlGetElement(mxmlGetParent(x));
        const std::string addr = XmlElementTexts(mxmlGetParent(x), "tt:XAddr").front();
        SCOPED_TRACE(block + " at " + addr);
        const char *ns = nullptr;
        for (const auto &s : services) {
            if (block == s.capability) ns = s.ns;
        }
        // Fatal, because ns is joined to a string below and must not be null.
        ASSERT_NE(ns, nullptr) << "a capability block this test does not know";
        ++named;
        EXPECT_NE(std::find(listed.begin(), listed.end(), ns), listed.end());
        ASSERT_EQ(addr.rfind(base, 0), 0u);
        // The prefix m is bound to the service's own namespace, so the same action name is put to
        // a different service on each round.
        const std::string reply = cam_->Request(SoapPostTo(
            addr.substr(base.size()),
            SoapEnvelope(std::string("<m:GetServiceCapabilities xmlns:m=\"") + ns + "\"/>")));
        EXPECT_EQ(reply.rfind("HTTP/1.1 200 OK", 0), 0u) << reply;
    }
    // Without this count, a reply with no addresses would pass, as the loop would never run.
    EXPECT_EQ(named, 6);
}

TEST_F(DeviceInfoDaemon, SystemRebootAnswersAndAsksTheCameraToReboot) {
    cam_->Camsim().Journal(true);
    std::string reply = Send("SystemReboot");
    SoapReply r(reply);
    EXPECT_EQ(r.First("tds:Message"), "Rebooting");
    std::vector<CamsimJournalEntry> j = cam_->Camsim().Journal(true);
    // The reboot request is the only thing sent to the camera; no identity read goes with it.
    ASSERT_EQ(j.size(), 1u);
    EXPECT_EQ(j[0].method, "put");
    EXPECT_EQ(j[0].uri, "/Core/Power/Reboot");

    // The daemon goes on answering after it has passed the reboot on.
    SoapReply caps(Send("GetServiceCapabilities"));
    EXPECT_EQ(caps.All("tds:Capabilities").size(), 1u);
}

}  // namespace
