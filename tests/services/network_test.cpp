// The network actions against a fake configuration service: what the read
// actions show, what SetNetworkInterfaces and SetNetworkDefaultGateway send
// and when, the fixed answers and the ports of GetNetworkProtocols.
#include "services/device/network.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "soap/action_table.h"
#include "tests/support/fake_camera.h"
#include "tests/support/json_text.h"
#include "tests/support/log_capture.h"
#include "tests/support/main_loop.h"
#include "tests/support/soap_client.h"
#include "tests/support/soap_request.h"

namespace {

// The fake keeps a separate object for each of the two spellings of the Ethernet path. SetUpCamera
// stores different masks under them, so a value in a reply or a write shows which of the two
// objects an action worked from.
constexpr const char *kEthRead = "/NetWork/NetAttr/Eth/0";
constexpr const char *kDnsRead = "/NetWork/NetAttr/DNS";
// Both changing actions read their current settings from this path and write them back to it, so a
// put recorded here is a change of the camera's address settings.
constexpr const char *kEthChange = "/Network/NetAttr/Eth/0";

void SetUpCamera(FakeCamera *camera, const char *mask = "255.255.255.0") {
    // The mask is pasted between JSON quotes as it is, so callers must pass text without quotes or
    // backslashes. An empty string gives an empty member, not a missing one.
    camera->Set(kEthRead, (std::string("{\"EthName\":\"eth0\",\"EnableDhcp\":0,"
                                       "\"IpAddrV4\":\"192.168.1.64\",\"IpMaskV4\":\"") +
                           mask +
                           "\",\"GatewayV4\":\"192.168.1.1\",\"MacAddr\":\"00:12:ab:34:cd:56\","
                           "\"IpAddrV6\":\"fe80::1\",\"IpMaskV6\":\"64\",\"GatewayV6\":\"\"}")
                              .c_str());
    camera->Set(kDnsRead, "{\"AutoDNS\":1,\"Dns1V4\":\"8.8.8.8\",\"Dns2V4\":\"1.1.1.1\"}");
    // The member Other is here to be left out of the write. Because the stored object has six
    // members, a put of five shows that the handler builds its own object instead of echoing what
    // it read.
    camera->Set(kEthChange,
                "{\"EthName\":\"eth0\",\"EnableDhcp\":0,\"IpAddrV4\":\"192.168.1.64\","
                "\"IpMaskV4\":\"255.255.240.0\",\"GatewayV4\":\"192.168.1.1\","
                "\"Other\":7}");
}

// Parses the request, calls the handler directly and returns the reply's body. It fits successful
// answers only, since it expects the handler to return 0; the tests for faults build their own
// ParsedRequest and check for -1.
std::string RunAction(int (*handler)(std::string *, XmlDetail *, const char *),
                      const std::string &xml, int expectedId) {
    ParsedRequest req(xml);
    // Checks that the action table maps this XML to the action under test, so that a handler is
    // not exercised with a request it would never be given. A mismatch is recorded and the run
    // goes on, because an ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(req.id(), expectedId) << xml;
    std::string reply;
    EXPECT_EQ(handler(&reply, req.detail(), req.body()), 0);
    return SoapReplyBody(reply);
}

// The dispatcher's two calls: the answer, then the row's apply slot.
std::string RunSetInterfaces(const std::string &inner, FakeCamera *camera,
                             std::vector<std::string> *journalAfterReply) {
    // The inner XML uses the tds and tt prefixes without declaring them, so it relies on
    // ParsedRequest to supply those declarations. Other prefixes have to be declared inside the
    // fragment, as the cases with x and ns0 do.
    ParsedRequest req("<tds:SetNetworkInterfaces>" + inner + "</tds:SetNetworkInterfaces>");
    EXPECT_EQ(req.id(), ONVIF_ACTION_SetNetworkInterfaces);
    std::string reply;
    OnvifAction_SetNetworkInterfaces(&reply, req.detail(), req.body());
    // The copy is taken between the two calls, which is the only moment when the requests made for
    // the answer can be told from those made by the apply step. A null pointer skips it.
    if (journalAfterReply) *journalAfterReply = camera->Journal();
    // The apply call gets the same parsed request but no reply string, so it has no way to tell
    // the client about a failure. That is why the answer has to check everything first.
    OnvifAction_SetNetworkInterfacesApply(req.detail(), req.body());
    return SoapReplyBody(reply);
}

}  // namespace

TEST(GetNetworkInterfaces, ShowsTheInterfaceWithPrefixLengthFromTheMask) {
    const struct {
        const char *mask;
        const char *prefix;
    } cases[] = {
        {"255.255.255.0", "24"},   {"255.255.0.0", "16"}, {"255.255.240.0", "20"}, {"", "24"},
        {"255.255.255.255", "32"}, {"0.0.0.0", "24"},     {"garbage", "24"},
    };
    for (const auto &c : cases) {
        // A new fake for each mask keeps the journal to the requests of one call, so it can be
        // compared as a whole at the end of the loop.
        FakeCamera camera;
        SetUpCamera(&camera, c.mask);
        std::string body =
            RunAction(OnvifAction_GetNetworkInterfaces, "<tds:GetNetworkInterfaces/>",
                      ONVIF_ACTION_GetNetworkInterfaces);
        EXPECT_EQ(SoapBodyText(body, "tt:PrefixLength"), c.prefix) << c.mask;
        EXPECT_EQ(SoapBodyText(body, "tt:Name"), "eth0");
        EXPECT_EQ(SoapBodyText(body, "tt:HwAddress"), "00:12:ab:34:cd:56");
        EXPECT_EQ(SoapBodyText(body, "tt:Address"), "192.168.1.64");
        EXPECT_EQ(SoapBodyText(body, "tt:DHCP"), "false");
        // The stored objects hold no MTU, so 1500 is a fixed value of the answer. This matches
        // SetNetworkInterfaces, which refuses a request for an MTU of 1400.
        EXPECT_EQ(SoapBodyText(body, "tt:MTU"), "1500");
        // The token a client later sends back as InterfaceToken is the device's EthName. If the
        // two differed, a client could not change the interface it was just shown.
        EXPECT_NE(body.find("<tds:NetworkInterfaces token=\"eth0\">"), std::string::npos);
        // The read path is spelled with a capital W.
        EXPECT_EQ(camera.Journal(), (std::vector<std::string>{std::string("get ") + kEthRead,
                                                              std::string("get ") + kDnsRead}));
    }
}

TEST(GetNetworkInterfaces, DeviceTextsAreEscaped) {
    FakeCamera camera;
    // The JSON escape for code 1 is followed by a plain digit 0, so the name is e"t<h>& and then
    // the control byte and 0. Dropping the byte must leave that 0 in place. The DNS object is not
    // set at all, and the handler is still expected to return 0.
    camera.Set(kEthRead,
               "{\"EthName\":\"e\\\"t<h>&\\u00010\",\"EnableDhcp\":1,"
               "\"MacAddr\":\"<mac>\",\"IpAddrV4\":\"1&2\"}");
    std::string body = RunAction(OnvifAction_GetNetworkInterfaces, "<tds:GetNetworkInterfaces/>",
                                 ONVIF_ACTION_GetNetworkInterfaces);
    // Well-formed (the control byte, which XML cannot carry, dropped), and the
    // parser gives the device's texts back.
    EXPECT_EQ(SoapBodyText(body, "tt:Name"), "e\"t<h>&0");
    // This looks at the raw reply, because a parser would turn the references back into
    // characters. The quote matters most here: unescaped, it would end the attribute early.
    EXPECT_NE(body.find("token=\"e&quot;t&lt;h&gt;&amp;0\""), std::string::npos);
    EXPECT_EQ(SoapBodyText(body, "tt:HwAddress"), "<mac>");
    EXPECT_EQ(SoapBodyText(body, "tt:Address"), "1&2");
    EXPECT_EQ(SoapBodyText(body, "tt:DHCP"), "true");
}

// The handlers take no camera argument, so each block scopes its own fake and the settings of the
// first cannot reach the second.
TEST(NetworkReads, DnsAndGatewayAndFailedReads) {
    {
        FakeCamera camera;
        SetUpCamera(&camera);
        std::string dns = RunAction(OnvifAction_GetDNS, "<tds:GetDNS/>", ONVIF_ACTION_GetDNS);
        // The two servers must come in the order Dns1V4, Dns2V4. The list comparison also fails if
        // a server is missing or repeated.
        EXPECT_EQ(SoapBodyTexts(dns, "tt:IPv4Address"),
                  (std::vector<std::string>{"8.8.8.8", "1.1.1.1"}));
        EXPECT_EQ(SoapBodyText(dns, "tt:FromDHCP"), "false");
        std::string gw =
            RunAction(OnvifAction_GetNetworkDefaultGateway, "<tds:GetNetworkDefaultGateway/>",
                      ONVIF_ACTION_GetNetworkDefaultGateway);
        EXPECT_EQ(SoapBodyText(gw, "tt:IPv4Address"), "192.168.1.1");
    }
    {
        // A failed read still answers, with empty values.
        LogCapture log;
        FakeCamera camera;
        // The stored settings are never set in this block, and the read itself answers with an
        // error code. RunAction still expects 0 from the handler, so the read action turns the
        // failure into an empty address and not into a fault.
        camera.Fail(kEthRead, -1);
        std::string gw =
            RunAction(OnvifAction_GetNetworkDefaultGateway, "<tds:GetNetworkDefaultGateway/>",
                      ONVIF_ACTION_GetNetworkDefaultGateway);
        EXPECT_EQ(SoapBodyText(gw, "tt:IPv4Address"), "");
        // The log is the only place where this failure shows, as the client sees a normal answer.
        // It must be there once, not once per member that could not be read.
        EXPECT_EQ(log.Count("error\n", 0), 1);
    }
}

TEST(SetNetworkInterfaces, SendsTheRequestedSettingsOverTheCurrentOnes) {
    const struct {
        const char *what;
        std::string inner;
        const char *eth, *addr, *mask;
        // The expected EnableDhcp. The stored value is 0, so a 1 can only come from the request,
        // while a 0 stands both for a DHCP element of false and for one that is absent or in a
        // foreign namespace.
        int dhcp;
    } cases[] = {
        {"prefix 24, DHCP false",
         "<tds:InterfaceToken>eth0</tds:InterfaceToken><tds:NetworkInterface><tt:Enabled>true"
         "</tt:Enabled><tt:IPv4><tt:Enabled>true</tt:Enabled><tt:Manual><tt:Address>10.1.2.3"
         "</tt:Address><tt:PrefixLength>24</tt:PrefixLength></tt:Manual><tt:DHCP>false</tt:DHCP>"
         "</tt:IPv4></tds:NetworkInterface>",
         "eth0", "10.1.2.3", "255.255.255.0", 0},
        {"prefix 16 and 8 are known too",
         "<tds:NetworkInterface><tt:IPv4><tt:Manual><tt:PrefixLength>8</tt:PrefixLength>"
         "</tt:Manual></tt:IPv4></tds:NetworkInterface>",
         "eth0", "192.168.1.64", "255.0.0.0", 0},
        {"prefix 23 gives its mask",
         "<tds:NetworkInterface><tt:IPv4><tt:Manual><tt:Address>10.1.2.3</tt:Address>"
         "<tt:PrefixLength>23</tt:PrefixLength></tt:Manual></tt:IPv4></tds:NetworkInterface>",
         "eth0", "10.1.2.3", "255.255.254.0", 0},
        {"prefix 1",
         "<tds:NetworkInterface><tt:IPv4><tt:Manual><tt:PrefixLength>1</tt:PrefixLength>"
         "</tt:Manual></tt:IPv4></tds:NetworkInterface>",
         "eth0", "192.168.1.64", "128.0.0.0", 0},
        {"without InterfaceToken the device's name is sent",
         "<tds:NetworkInterface><tt:IPv4><tt:DHCP>true</tt:DHCP></tt:IPv4>"
         "</tds:NetworkInterface>",
         "eth0", "192.168.1.64", "255.255.240.0", 1},
        {"DHCP 1 is xs:boolean true",
         "<tds:NetworkInterface><tt:IPv4><tt:DHCP>1</tt:DHCP></tt:IPv4></tds:NetworkInterface>",
         "eth0", "192.168.1.64", "255.255.240.0", 1},
        {"elements of other namespaces are not read",
         "<x:InterfaceToken xmlns:x=\"urn:x\">eth9</x:InterfaceToken>"
         "<tds:NetworkInterface><x:IPv4 xmlns:x=\"urn:x\"><x:Manual><x:Address>10.9.9.9"
         "</x:Address><x:PrefixLength>8</x:PrefixLength></x:Manual><x:DHCP>true</x:DHCP>"
         "</x:IPv4></tds:NetworkInterface>",
         "eth0", "192.168.1.64", "255.255.240.0", 0},
        {"a client's own prefixes and a default namespace",
         "<ns0:InterfaceToken "
         "xmlns:ns0=\"http://www.onvif.org/ver10/device/wsdl\">eth0</ns0:InterfaceToken>"
         "<ns0:NetworkInterface xmlns:ns0=\"http://www.onvif.org/ver10/device/wsdl\">"
         "<IPv4 xmlns=\"http://www.onvif.org/ver10/schema\"><Manual><Address>10.3.3.3</Address>"
         "<PrefixLength>8</PrefixLength></Manual><DHCP>true</DHCP></IPv4></ns0:NetworkInterface>",
         "eth0", "10.3.3.3", "255.0.0.0", 1},
        {"layout whitespace around texts is not part of them",
         "<tds:InterfaceToken>\n  eth0 </tds:InterfaceToken><tds:NetworkInterface><tt:IPv4>"
         "<tt:Manual><tt:Address>\n\t10.1.2.4\n</tt:Address><tt:PrefixLength> 16 "
         "</tt:PrefixLength></tt:Manual></tt:IPv4></tds:NetworkInterface>",
         "eth0", "10.1.2.4", "255.255.0.0", 0},
        {"prefix 32",
         "<tds:NetworkInterface><tt:IPv4><tt:Manual><tt:PrefixLength>32</tt:PrefixLength>"
         "</tt:Manual></tt:IPv4></tds:NetworkInterface>",
         "eth0", "192.168.1.64", "255.255.255.255", 0},
        // Network and broadcast addresses are judged with the mask the address
        // will have: these are host addresses of theirs.
        {"the last address of a /24 inside a /16",
         "<tds:NetworkInterface><tt:IPv4><tt:Manual><tt:Address>10.1.2.255</tt:Address>"
         "<tt:PrefixLength>16</tt:PrefixLength></tt:Manual></tt:IPv4></tds:NetworkInterface>",
         "eth0", "10.1.2.255", "255.255.0.0", 0},
        {"without a prefix the current mask (/20) decides, not /24",
         "<tds:NetworkInterface><tt:IPv4><tt:Manual><tt:Address>192.168.1.0</tt:Address>"
         "</tt:Manual></tt:IPv4></tds:NetworkInterface>",
         "eth0", "192.168.1.0", "255.255.240.0", 0},
        {"a /31 has no network or broadcast address",
         "<tds:NetworkInterface><tt:IPv4><tt:Manual><tt:Address>10.0.0.4</tt:Address>"
         "<tt:PrefixLength>31</tt:PrefixLength></tt:Manual></tt:IPv4></tds:NetworkInterface>",
         "eth0", "10.0.0.4", "255.255.255.254", 0},
        {"loopback is kept (the virtual camera's interface)",
         "<tds:NetworkInterface><tt:IPv4><tt:Manual><tt:Address>127.0.0.5</tt:Address>"
         "<tt:PrefixLength>8</tt:PrefixLength></tt:Manual></tt:IPv4></tds:NetworkInterface>",
         "eth0", "127.0.0.5", "255.0.0.0", 0},
    };
    for (const auto &c : cases) {
        FakeCamera camera;
        SetUpCamera(&camera);
        std::vector<std::string> afterReply;
        // The result code of the handler is not looked at inside this helper. What proves the
        // success is the RebootNeeded text in the body together with the single put below.
        std::string body = RunSetInterfaces(c.inner, &camera, &afterReply);
        EXPECT_EQ(SoapBodyText(body, "tds:RebootNeeded"), "false") << c.what;
        // The answer is made before anything is changed: it only checks that
        // the settings can be read.
        EXPECT_EQ(afterReply, std::vector<std::string>{std::string("get ") + kEthChange}) << c.what;
        // The first get belongs to the answer and the second to the apply call, which reads the
        // settings again and does not reuse what the answer saw. Any further request, such as a
        // second put, breaks the comparison.
        EXPECT_EQ(camera.Journal(), (std::vector<std::string>{std::string("get ") + kEthChange,
                                                              std::string("get ") + kEthChange,
                                                              std::string("put ") + kEthChange}))
            << c.what;
        std::vector<JsonPtr> puts = camera.Puts(kEthChange);
        // This has to stop the test, since the next line takes element 0. It ends the whole test
        // and not just this row, so later rows stay unchecked after a failure here.
        ASSERT_EQ(puts.size(), 1u) << c.what;
        // A borrowed pointer into puts, valid as long as that vector lives.
        const CommonJson *put = puts[0].get();
        EXPECT_EQ(JsonString(put, "EthName"), c.eth) << c.what;
        EXPECT_EQ(JsonString(put, "IpAddrV4"), c.addr) << c.what;
        EXPECT_EQ(JsonString(put, "IpMaskV4"), c.mask) << c.what;
        EXPECT_EQ(JsonInt(put, "EnableDhcp"), c.dhcp) << c.what;
        // No row asks for a gateway, yet it must be in the write. A put without it would lose the
        // camera's route when only the address was meant to change.
        EXPECT_EQ(JsonString(put, "GatewayV4"), "192.168.1.1") << c.what;
        EXPECT_EQ(Common_Json_Size(put), 5) << c.what;  // only the five members
    }
}

// A request the camera cannot take is the client's error: refused before
// anything is written, and never followed by the apply call. A token that is
// not the camera's interface never becomes its interface's name.
TEST(SetNetworkInterfaces, RefusesWhatTheCameraCannotTake) {
    // The expected faults are compared as whole strings, so the first subcode, the second one and
    // their order are all fixed. A bad prefix has only the first subcode, which is why kPrefix is
    // the start of the other three and must not be matched as a substring.
    const std::string kToken = "ter:InvalidArgVal ter:InvalidNetworkInterface";
    const std::string kAddress = "ter:InvalidArgVal ter:InvalidIPv4Address";
    const std::string kPrefix = "ter:InvalidArgVal";
    const std::string kFixed = "ter:InvalidArgVal ter:ConfigModify";
    // Wraps the given elements in a request with the right token, so that a refusal can only come
    // from what is inside Manual.
    auto manual = [](const std::string &inside) {
        return "<tds:InterfaceToken>eth0</tds:InterfaceToken><tds:NetworkInterface><tt:IPv4>"
               "<tt:Manual>" +
               inside + "</tt:Manual></tt:IPv4></tds:NetworkInterface>";
    };
    auto address = [&manual](const char *a) {
        return manual(std::string("<tt:Address>") + a +
                      "</tt:Address><tt:PrefixLength>24</tt:PrefixLength>");
    };
    auto prefixed = [&manual](const char *a, const char *p) {
        return manual(std::string("<tt:Address>") + a + "</tt:Address><tt:PrefixLength>" + p +
                      "</tt:PrefixLength>");
    };
    auto prefix = [&manual](const char *p) {
        return manual(std::string("<tt:Address>10.1.2.3</tt:Address><tt:PrefixLength>") + p +
                      "</tt:PrefixLength>");
    };
    const struct {
        const char *what;
        std::string inner;
        // Refers to one of the four strings above, which live as long as the table.
        const std::string &fault;
    } cases[] = {
        {"a token of another interface",
         "<tds:InterfaceToken>bogus</tds:InterfaceToken><tds:NetworkInterface><tt:IPv4>"
         "<tt:DHCP>true</tt:DHCP></tt:IPv4></tds:NetworkInterface>",
         kToken},
        {"a token longer than any interface name",
         "<tds:InterfaceToken>an-interface-name-too-long</tds:InterfaceToken>", kToken},
        {"an empty token", "<tds:InterfaceToken></tds:InterfaceToken>", kToken},
        {"a token in another letter case", "<tds:InterfaceToken>ETH0</tds:InterfaceToken>", kToken},
        {"an octet past 255", address("300.0.0.1"), kAddress},
        {"three octets", address("1.2.3"), kAddress},
        {"five octets", address("192.168.100.2001"), kAddress},
        {"an IPv6 address", address("::1"), kAddress},
        {"a word", address("abc"), kAddress},
        {"an empty address", address(""), kAddress},
        {"0.0.0.0", address("0.0.0.0"), kAddress},
        {"a multicast address", address("224.0.0.1"), kAddress},
        {"the broadcast address", address("255.255.255.255"), kAddress},
        {"in 0.0.0.0/8", prefixed("0.1.2.3", "8"), kAddress},
        {"the network address of the prefix", address("192.168.1.0"), kAddress},
        {"the broadcast address of the prefix", address("192.168.1.255"), kAddress},
        {"the network address of a /30", prefixed("10.0.0.4", "30"), kAddress},
        {"the broadcast address of a /30", prefixed("10.0.0.7", "30"), kAddress},
        {"the network address of a /1", prefixed("128.0.0.0", "1"), kAddress},
        // The camera's mask is 255.255.240.0: 192.168.0.0 .. 192.168.15.255.
        {"the broadcast address of the current mask",
         manual("<tt:Address>192.168.15.255</tt:Address>"), kAddress},
        {"a prefix alone that makes the current address the network address",
         manual("<tt:PrefixLength>26</tt:PrefixLength>"), kAddress},
        {"prefix 0", prefix("0"), kPrefix},
        {"prefix 33", prefix("33"), kPrefix},
        {"prefix -1", prefix("-1"), kPrefix},
        {"prefix abc", prefix("abc"), kPrefix},
        {"prefix 24abc", prefix("24abc"), kPrefix},
        {"prefix 2.5", prefix("2.5"), kPrefix},
        {"an empty prefix", prefix(""), kPrefix},
        {"DHCP text that only contains true",
         "<tds:NetworkInterface><tt:IPv4><tt:DHCP>untrue</tt:DHCP></tt:IPv4>"
         "</tds:NetworkInterface>",
         kFixed},
        {"MTU 1400", "<tds:NetworkInterface><tt:MTU>1400</tt:MTU></tds:NetworkInterface>", kFixed},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FakeCamera camera;
        SetUpCamera(&camera);
        // The request is built here and not through RunSetInterfaces, because that helper drops
        // the handler's return value and this test depends on it.
        ParsedRequest req("<tds:SetNetworkInterfaces>" + c.inner + "</tds:SetNetworkInterfaces>");
        std::string reply;
        EXPECT_EQ(OnvifAction_SetNetworkInterfaces(&reply, req.detail(), req.body()), -1);
        EXPECT_EQ(SoapFaultOf(reply), "400 SOAP-ENV:Sender " + c.fault);
        // The dispatcher would not make this call after a -1. It is made here to show that the
        // apply step checks the request by itself and does not rely on the answer having refused
        // it.
        OnvifAction_SetNetworkInterfacesApply(req.detail(), req.body());
        EXPECT_TRUE(camera.Puts(kEthChange).empty());
    }
}

// Settings that cannot be read (the read fails, or answers without the five
// members) are never sent back, which would clear the camera's address; the
// client hears that nothing was changed.
const struct {
    const char *what;
    int readCode;        // reply code of the read; 1: the stored settings
    // When this is null nothing is stored and readCode decides the answer. The third row stores
    // four of the five members, so it shows that a single missing member is enough to treat the
    // settings as unreadable.
    const char *stored;  // what a read answers
} kUnreadable[] = {
    {"the read fails", -1, nullptr},
    {"the read answers success without Data", 0, nullptr},
    {"the read lacks the mask", 1,
     "{\"EthName\":\"eth0\",\"EnableDhcp\":0,\"IpAddrV4\":\"192.168.1.64\",\"GatewayV4\":\"192.168."
     "1.1\"}"},
};

TEST(SetNetworkInterfaces, UnreadableSettingsAreTheReceiverFault) {
    for (const auto &c : kUnreadable) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        FakeCamera camera;
        // Only the path used for changes is prepared. SetUpCamera is not called, as it would store
        // a complete object there.
        if (c.stored) camera.Set(kEthChange, c.stored);
        // The value 1 is a marker of this table and is never passed on as a reply code. The
        // failure is limited to get, so that a put attempted by mistake would be an ordinary one
        // and would be recorded.
        if (c.readCode != 1) camera.Fail(kEthChange, c.readCode, "get");
        ParsedRequest req(
            "<tds:SetNetworkInterfaces><tds:NetworkInterface><tt:IPv4><tt:DHCP>true</tt:DHCP>"
            "</tt:IPv4></tds:NetworkInterface></tds:SetNetworkInterfaces>");
        std::string reply;
        // -1: the dispatcher makes no apply call after this answer.
        EXPECT_EQ(OnvifAction_SetNetworkInterfaces(&reply, req.detail(), req.body()), -1);
        ExpectReceiverFault(reply);
        // An apply all the same changes nothing.
        OnvifAction_SetNetworkInterfacesApply(req.detail(), req.body());
        EXPECT_TRUE(camera.Puts(kEthChange).empty());
        // One message comes from the answer and one from the apply call, so both of them read the
        // settings and both give up.
        EXPECT_EQ(log.CountContaining("network settings unreadable, nothing changed"), 2);
    }
}

// Unlike SetNetworkInterfaces this action has no apply step: the handler itself reads the
// settings, changes the gateway and writes them, all before it returns.
TEST(SetNetworkDefaultGateway, ResendsCurrentSettingsWithTheNewGateway) {
    const struct {
        const char *inner;
        const char *gateway;
    } cases[] = {
        {"", "192.168.1.1"},  // no address: the current settings go back unchanged
        {"<tds:IPv4Address>192.168.1.254</tds:IPv4Address>", "192.168.1.254"},
        {"<ns0:IPv4Address "
         "xmlns:ns0=\"http://www.onvif.org/ver10/device/wsdl\">10.0.0.9</ns0:IPv4Address>",
         "10.0.0.9"},
        {"<x:IPv4Address xmlns:x=\"urn:x\">10.0.0.8</x:IPv4Address>", "192.168.1.1"},
        {"<tds:IPv4Address>10.0.0.7</tds:IPv4Address><tds:IPv4Address>10.0.0.7</tds:IPv4Address>"
         "<tds:IPv6Address>fe80::1</tds:IPv6Address>",
         "10.0.0.7"},
    };
    for (const auto &c : cases) {
        FakeCamera camera;
        SetUpCamera(&camera);
        std::string body = RunAction(OnvifAction_SetNetworkDefaultGateway,
                                     std::string("<tds:SetNetworkDefaultGateway>") + c.inner +
                                         "</tds:SetNetworkDefaultGateway>",
                                     ONVIF_ACTION_SetNetworkDefaultGateway);
        // An empty element, well-formed, without whitespace inside.
        EXPECT_EQ(SoapBodyTexts(body, "tds:SetNetworkDefaultGatewayResponse"),
                  (std::vector<std::string>{""}));
        // Checked in the raw text, because a parser gives the same result for an empty element in
        // its short form and in its long form.
        EXPECT_NE(
            body.find(
                "<tds:SetNetworkDefaultGatewayResponse></tds:SetNetworkDefaultGatewayResponse>"),
            std::string::npos);
        std::vector<JsonPtr> puts = camera.Puts(kEthChange);
        ASSERT_EQ(puts.size(), 1u) << c.inner;
        EXPECT_EQ(JsonString(puts[0].get(), "GatewayV4"), c.gateway) << c.inner;
        EXPECT_EQ(JsonString(puts[0].get(), "IpAddrV4"), "192.168.1.64");
        EXPECT_EQ(JsonString(puts[0].get(), "IpMaskV4"), "255.255.240.0");
        EXPECT_EQ(JsonString(puts[0].get(), "EthName"), "eth0");
    }
}

TEST(SetNetworkDefaultGateway, RefusesAGatewayTheCameraCannotUse) {
    std::vector<std::string> requests;
    // The text must be a complete IPv4 address and nothing more, so 1.2.3.4.5 and an address
    // followed by another word are refused, not cut to their valid part. An element that is
    // present but empty is refused as well, while a request without the element is accepted.
    const char *gateways[] = {"abc",     "999.1.1.1", "::1",           "1.2.3",    "",
                              "0.0.0.0", "224.0.0.1", "192.168.1.1 x", "1.2.3.4.5"};
    for (const char *gw : gateways)
        requests.push_back(std::string("<tds:IPv4Address>") + gw + "</tds:IPv4Address>");
    // What the camera cannot keep is refused, not dropped with a success:
    // its own address, a second gateway, an IPv6 gateway alone.
    requests.push_back("<tds:IPv4Address>192.168.1.64</tds:IPv4Address>");
    // Two different addresses cannot both be kept. The accepted request with a repeated address
    // differs from this one only in that its two texts are equal.
    requests.push_back(
        "<tds:IPv4Address>10.1.1.1</tds:IPv4Address><tds:IPv4Address>10.2.2.2</tds:IPv4Address>");
    requests.push_back("<tds:IPv6Address>fe80::1</tds:IPv6Address>");
    for (const std::string &inner : requests) {
        SCOPED_TRACE(inner);
        FakeCamera camera;
        SetUpCamera(&camera);
        ParsedRequest req("<tds:SetNetworkDefaultGateway>" + inner +
                          "</tds:SetNetworkDefaultGateway>");
        std::string reply;
        // This is checked directly, since RunAction would report the -1 as a failure.
        EXPECT_EQ(OnvifAction_SetNetworkDefaultGateway(&reply, req.detail(), req.body()), -1);
        EXPECT_EQ(SoapFaultOf(reply),
                  "400 SOAP-ENV:Sender ter:InvalidArgVal ter:InvalidGatewayAddress");
        EXPECT_TRUE(camera.Puts(kEthChange).empty());
    }
}

TEST(SetNetworkDefaultGateway, NothingWrittenIsTheReceiverFault) {
    const std::string request =
        "<tds:SetNetworkDefaultGateway><tds:IPv4Address>10.0.0.1</tds:IPv4Address>"
        "</tds:SetNetworkDefaultGateway>";
    // Shares the table with SetNetworkInterfaces, so both changing actions have to agree on what
    // counts as unreadable settings.
    for (const auto &c : kUnreadable) {
        SCOPED_TRACE(c.what);
        FakeCamera camera;
        if (c.stored) camera.Set(kEthChange, c.stored);
        if (c.readCode != 1) camera.Fail(kEthChange, c.readCode, "get");
        ParsedRequest req(request);
        ExpectReceiverFault(RunHandler(OnvifAction_SetNetworkDefaultGateway, &req));
        EXPECT_TRUE(camera.Puts(kEthChange).empty());
    }
    // The write itself fails.
    FakeCamera camera;
    SetUpCamera(&camera);
    // Only the put fails, so the read succeeds and the handler gets as far as writing.
    camera.Fail(kEthChange, -1, "put");
    ParsedRequest req(request);
    ExpectReceiverFault(RunHandler(OnvifAction_SetNetworkDefaultGateway, &req));
    // The refused write is in the journal too, and there is just one, so the handler does not try
    // again before it reports the fault.
    EXPECT_EQ(camera.Puts(kEthChange).size(), 1u);
}

TEST(NetworkFixedAnswers, NeedNoDeviceRequest) {
    // Nothing is stored in this fake. The check at the end covers the three actions together: none
    // of them may have asked the camera for anything.
    FakeCamera camera;
    std::string host =
        RunAction(OnvifAction_GetHostname, "<tds:GetHostname/>", ONVIF_ACTION_GetHostname);
    EXPECT_EQ(SoapBodyText(host, "tt:Name"), "IPC");
    std::string ntp = RunAction(OnvifAction_GetNTP, "<tds:GetNTP/>", ONVIF_ACTION_GetNTP);
    EXPECT_EQ(SoapBodyText(ntp, "tt:Type"), "IPv4");
    std::string mode = RunAction(OnvifAction_GetDiscoveryMode, "<tds:GetDiscoveryMode/>",
                                 ONVIF_ACTION_GetDiscoveryMode);
    EXPECT_EQ(SoapBodyText(mode, "tds:DiscoveryMode"), "Discoverable");
    EXPECT_TRUE(camera.Journal().empty());
}

// The ports a recorder reads here are the ones the camera's addresses carry:
// the web server's and the RTSP server's; unreadable, the usual ones.
TEST(NetworkProtocols, ShowTheCamerasPorts) {
    FakeCamera camera;
    camera.Set("/Webserver/Port", "{\"httpPort\":8080,\"httpsPort\":8443}");
    // The RTSP object holds other ports besides RtspPort, among them 40000 for multicast. The
    // expected 8554 shows that the right member is taken.
    camera.Set("/MediaServer/Rtsp/Attribute",
               "{\"Rtsp\":{\"RtspPort\":8554,\"HttpPort\":8080,\"Auth\":1,\"MultiCast\":"
               "{\"Enable\":0,\"MainVideo\":{\"IP\":\"239.0.0.10\",\"Port\":40000,"
               "\"TTL\":64}}}}");
    const char *request = "<tds:GetNetworkProtocols/>";
    std::string protocols =
        RunAction(OnvifAction_GetNetworkProtocols, request, ONVIF_ACTION_GetNetworkProtocols);
    EXPECT_EQ(SoapBodyTexts(protocols, "tt:Name"),
              (std::vector<std::string>{"HTTP", "HTTPS", "RTSP"}));
    // Names and ports are two lists that belong together by position, so both are compared in
    // full: HTTP with 8080, HTTPS with 8443 and RTSP with 8554.
    EXPECT_EQ(SoapBodyTexts(protocols, "tt:Port"),
              (std::vector<std::string>{"8080", "8443", "8554"}));

    // A failure set after Set wins over the stored object, so the second call sees no ports
    // although both objects are still there.
    camera.Fail("/Webserver/Port", -1);
    camera.Fail("/MediaServer/Rtsp/Attribute", -1);
    protocols =
        RunAction(OnvifAction_GetNetworkProtocols, request, ONVIF_ACTION_GetNetworkProtocols);
    EXPECT_EQ(SoapBodyTexts(protocols, "tt:Port"), (std::vector<std::string>{"80", "443", "554"}));
}

TEST(NetworkPrefixConversions, BothWays) {
    const struct {
        int len;
        const char *mask;
    } cases[] = {
        {1, "128.0.0.0"},        {7, "254.0.0.0"},        {8, "255.0.0.0"},
        {16, "255.255.0.0"},     {20, "255.255.240.0"},   {23, "255.255.254.0"},
        {24, "255.255.255.0"},   {25, "255.255.255.128"}, {31, "255.255.255.254"},
        {32, "255.255.255.255"},
    };
    for (const auto &c : cases) EXPECT_EQ(Network_MaskForPrefixLen(c.len), c.mask) << c.len;
    // Lengths outside 1 to 32 give an empty string and not a mask, so a caller has to test for it
    // before sending the result to the camera.
    for (int other : {0, 33, -24}) EXPECT_EQ(Network_MaskForPrefixLen(other), "") << other;
    for (int len = 1; len <= 31; ++len)
        EXPECT_EQ(Network_PrefixLenForMask(Network_MaskForPrefixLen(len).c_str()), len);
    // A null mask is treated like an unusable text and gives the same 24.
    EXPECT_EQ(Network_PrefixLenForMask(nullptr), 24);
}
