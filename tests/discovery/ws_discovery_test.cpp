// WS-Discovery: the ProbeMatches and Hello texts, the refusal of probes that
// cannot be answered faithfully, and the decision table of a datagram (with
// the environment of the datagram handler faked).
#include "discovery/ws_discovery.h"

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <mxml.h>

#include "discovery/adaptive_ip.h"
#include "platform/common_log.h"
#include "tests/support/log_capture.h"
#include "tests/support/wsd_net.h"

namespace {

// These twelve digits end the endpoint address in the answers,
// urn:uuid:2419d68a-2dd2-21b2-a205-0012ab34cd56.
constexpr const char *kMac = "0012ab34cd56";
constexpr const char *kIp = "192.168.1.188";
constexpr const char *kPtz = "onvif://www.onvif.org/type/ptz";

// Deleting the root frees the whole tree, so a Message needs no other cleanup.
struct MxmlDelete {
    void operator()(mxml_node_t *n) const {
        if (n) mxmlDelete(n);
    }
};
using MxmlTree = std::unique_ptr<mxml_node_t, MxmlDelete>;

// A sent message as a recorder reads it: element texts by qualified name.
class Message {
public:
    // The opaque callback keeps element text as one string with its white space, which the checks
    // on the spaces in the scope list rely on. Text that cannot be parsed leaves the tree null,
    // and ok() tells.
    explicit Message(const std::string &text)
        : tree_(mxmlLoadString(nullptr, text.c_str(), MXML_OPAQUE_CALLBACK)) {}
    bool ok() const { return tree_ != nullptr; }
    // Returns the text of the first element with that name. The prefix is compared as part of the
    // name and not resolved to a namespace. An absent element gives "(missing)", so it can be told
    // from an empty one.
    std::string Text(const char *name) const {
        mxml_node_t *e =
            mxmlFindElement(tree_.get(), tree_.get(), name, nullptr, nullptr, MXML_DESCEND);
        if (!e) return "(missing)";
        const char *t = mxmlGetOpaque(e);
        return t ? t : "";
    }

private:
    MxmlTree tree_;
};

// Probe text in a buffer of the server's size.
std::vector<char> Buffer(const std::string &datagram, size_t capacity = 8192) {
    std::vector<char> buf(capacity, '\0');
    // At most capacity - 1 bytes are copied into the zeroed buffer, so the text stays terminated
    // even when the datagram is cut.
    memcpy(buf.data(), datagram.data(), std::min(datagram.size(), capacity - 1));
    return buf;
}

// XmlParser_UdpDiscovery works in place: the buffer holds the probe on entry and the answer when
// it returns 0. A refusal comes back as an empty string, with the code in rc if the caller wants
// it.
std::string Answer(const std::string &probe, DeviceKind kind = {0, 0}, int *rc = nullptr) {
    std::vector<char> buf = Buffer(probe);
    int r = XmlParser_UdpDiscovery(buf.data(), static_cast<int>(buf.size()), kMac, kIp, 80, kind);
    if (rc) *rc = r;
    return r == 0 ? std::string(buf.data()) : std::string();
}

int ScopeItems(const std::string &scopes) {
    int n = 0;
    for (size_t p = 0; (p = scopes.find("onvif://", p)) != std::string::npos; p++) n++;
    return n;
}

}  // namespace

TEST(ProbeMatches, RelatesToTheProbeAndNamesTheInterface) {
    std::string text = Answer(Wsd_Probe("uuid:0a6dc791-2e26-4fb4-8e86-bcb74b2bc3e1"));
    ASSERT_FALSE(text.empty());
    // One line after the declaration, closed by CR LF.
    EXPECT_EQ(text.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SOAP-ENV:Envelope "), 0u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    // The second line feed of the text is its last character, so no other one stands between the
    // declaration and the closing CR LF.
    EXPECT_EQ(text.find('\n', text.find('\n') + 1), text.size() - 1);

    Message m(text);
    ASSERT_TRUE(m.ok());
    EXPECT_EQ(m.Text("wa:RelatesTo"), "uuid:0a6dc791-2e26-4fb4-8e86-bcb74b2bc3e1");
    const std::string id = m.Text("wa:MessageID");
    const std::string prefix = "uuid:2419d68a-2dd2-21b2-a205-";
    // The MessageID shares its first four groups with the endpoint address. The remainder is
    // checked only for its form, 6 to 12 lower-case hex digits, because it changes from answer to
    // answer.
    ASSERT_EQ(id.compare(0, prefix.size(), prefix), 0) << id;
    const std::string suffix = id.substr(prefix.size());
    EXPECT_GE(suffix.size(), 6u) << id;
    EXPECT_LE(suffix.size(), 12u) << id;
    EXPECT_EQ(suffix.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    EXPECT_EQ(m.Text("wa:To"), "http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous");
    EXPECT_EQ(m.Text("wa:Action"), "http://schemas.xmlsoap.org/ws/2005/04/discovery/ProbeMatches");
    EXPECT_EQ(m.Text("wa:Address"), "urn:uuid:2419d68a-2dd2-21b2-a205-0012ab34cd56");
    EXPECT_EQ(m.Text("wd:Types"), "dn:NetworkVideoTransmitter tds:Device");
    EXPECT_EQ(m.Text("wd:XAddrs"), "http://192.168.1.188:80/onvif/device_service");
    EXPECT_EQ(m.Text("wd:MetadataVersion"), "1");
    // These two look at the raw text because Message shows neither attributes nor the blanks
    // between elements.
    EXPECT_NE(text.find("<wd:ProbeMatch> <wa:EndpointReference>"), std::string::npos);
    EXPECT_NE(text.find("<wa:To SOAP-ENV:mustUnderstand=\"true\">"), std::string::npos);
}

// A recorder knows the device by its endpoint address, which must stay the same from answer to
// answer, while the MessageID names a single message and must not repeat.
TEST(ProbeMatches, TwoProbesShareTheEndpointButNotTheMessageId) {
    Message a(Answer(Wsd_Probe("uuid:first")));
    Message b(Answer(Wsd_Probe("uuid:second")));
    EXPECT_EQ(a.Text("wa:Address"), b.Text("wa:Address"));
    EXPECT_NE(a.Text("wa:MessageID"), b.Text("wa:MessageID"));
    EXPECT_EQ(a.Text("wa:RelatesTo"), "uuid:first");
    EXPECT_EQ(b.Text("wa:RelatesTo"), "uuid:second");
}

// Only a probe to the group waits, for 0 to the whole delay (both ends
// reachable); without a delay set every answer goes at once.
TEST(WsDiscovery, AnswerDelayIsARandomPartOfTheSettingForGroupProbes) {
    struct {
        int maxMs;
        bool toGroup;
        uint32_t random;
        int want;
    } cases[] = {
        {0, true, 12345, 0},
        {500, false, 12345, 0},
        {500, true, 0, 0},
        {500, true, 500, 500},
        {500, true, 501, 0},
        {500, true, 1234, 1234 % 501},
        {500, true, 0xFFFFFFFFu, static_cast<int>(0xFFFFFFFFu % 501)},
        {-5, true, 7, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Discovery_AnswerDelayMs(c.maxMs, c.toGroup, c.random), c.want)
            << c.maxMs << " " << c.toGroup << " " << c.random;
}

TEST(WsDiscovery, PtzScopeItemFollowsTheDeviceKind) {
    const struct {
        DeviceKind kind;
        // The rows fix the edges: IsOfDome counts from 1 upwards and not at -1, while LensSupport
        // counts at 1 but not at 2.
        bool ptz;
    } cases[] = {
        {{0, 0}, false}, {{1, 0}, true},  {{2, 0}, true},
        {{0, 1}, true},  {{0, 2}, false}, {{-1, 0}, false},
    };
    for (const auto &c : cases) {
        // The qualified name picks the stream class of googletest. Plain Message would be the
        // class defined above.
        SCOPED_TRACE(testing::Message()
                     << "IsOfDome " << c.kind.IsOfDome << " LensSupport " << c.kind.LensSupport);
        // The answer to a probe and the Hello are both checked, so their scope lists cannot drift
        // apart.
        for (const std::string &text :
             {Answer(Wsd_Probe("uuid:x"), c.kind), Discovery_HelloText(kMac, kIp, 80, c.kind)}) {
            Message m(text);
            std::string scopes = m.Text("wd:Scopes");
            // Five items are always expected, and the PTZ one makes six.
            EXPECT_EQ(ScopeItems(scopes), c.ptz ? 6 : 5);
            EXPECT_EQ(scopes.find(kPtz) != std::string::npos, c.ptz);
            // The empty item leaves two spaces; the list ends in one.
            EXPECT_EQ(scopes.find("Network_Video_Transmitter  onvif://") != std::string::npos,
                      !c.ptz);
            EXPECT_EQ(scopes.back(), ' ');
        }
    }
}

// The name scope says what GetScopes says (URL-encoded, escaped); it was
// always empty, and recorders listed every camera without its name.
TEST(WsDiscovery, HelloAndProbeMatchesNameTheCamera) {
    DeviceKind fixed{0, 0};
    std::vector<char> buf = Buffer(Wsd_Probe("uuid:n"));
    ASSERT_EQ(XmlParser_UdpDiscovery(buf.data(), static_cast<int>(buf.size()), kMac, kIp, 80, fixed,
                                     "Camera 7 & <gate>"),
              0);
    for (const std::string &text :
         {std::string(buf.data()),
          Discovery_HelloText(kMac, kIp, 80, fixed, "Camera 7 & <gate>")}) {
        const std::string scopes = Message(text).Text("wd:Scopes");
        EXPECT_NE(scopes.find(" onvif://www.onvif.org/name/Camera%207%20%26%20%3Cgate%3E "),
                  std::string::npos)
            << scopes;
    }
}

TEST(WsDiscovery, HelloAnnouncesTheCameraOnItsInterface) {
    std::string text = Discovery_HelloText(kMac, "10.1.2.3", 8080, DeviceKind{0, 0});
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    Message m(text);
    ASSERT_TRUE(m.ok());
    // Unlike in ProbeMatches, the MessageID of a Hello is the endpoint's own UUID, ending in the
    // full MAC.
    EXPECT_EQ(m.Text("wa:MessageID"), "uuid:2419d68a-2dd2-21b2-a205-0012ab34cd56");
    EXPECT_EQ(m.Text("wa:RelatesTo"),
              "http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous");
    EXPECT_EQ(m.Text("wa:To"), "urn:schemas-xmlsoap-org:ws:2005:04:discovery");
    EXPECT_EQ(m.Text("wa:Action"), "http://schemas.xmlsoap.org/ws/2005/04/discovery/Hello");
    EXPECT_EQ(m.Text("wa:Address"), "urn:uuid:2419d68a-2dd2-21b2-a205-0012ab34cd56");
    EXPECT_EQ(m.Text("wd:XAddrs"), "http://10.1.2.3:8080/onvif/device_service");
}

TEST(ProbeMatches, MessageIdIsEscapedAndNeverCut) {
    // The recorder's MessageID comes back exactly, markup characters escaped.
    std::string text = Answer(Wsd_Probe("urn:a&amp;b&lt;c&gt;&quot;'"));
    ASSERT_FALSE(text.empty());
    // The parser of the probe turns the entities into plain characters, so the answer has to
    // escape them again. If it did not, the bare & and < would break the XML of the answer.
    EXPECT_EQ(Message(text).Text("wa:RelatesTo"), "urn:a&b<c>\"'");
    // An & directly followed by b would be the unescaped form. The correct text has &amp; there.
    EXPECT_EQ(text.find("<wa:RelatesTo>urn:a&b"), std::string::npos);

    // The five characters of "uuid:" and 58 letters make 63, the longest id accepted. One letter
    // more is refused with -1, since a shortened RelatesTo would not match what the recorder sent.
    std::string id63 = "uuid:" + std::string(58, 'a');
    EXPECT_EQ(Message(Answer(Wsd_Probe(id63))).Text("wa:RelatesTo"), id63);
    LogCapture log;
    int rc = 0;
    EXPECT_EQ(Answer(Wsd_Probe(id63 + "b"), {0, 0}, &rc), "");
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(log.CountContaining("probe MessageID longer than 63 characters"), 1);
    // Types are matched against nothing: a probe for several device kinds is
    // answered however long its list.
    std::string longTypes = Wsd_Probe("uuid:x");
    // 26 is the length of "dn:NetworkVideoTransmitter", so exactly that one type is exchanged for
    // the list of three.
    longTypes.replace(longTypes.find("dn:NetworkVideoTransmitter"), 26,
                      "dn:NetworkVideoTransmitter dn:NetworkVideoStorage dn:NetworkVideoDisplay");
    EXPECT_EQ(Message(Answer(longTypes, {0, 0}, &rc)).Text("wa:RelatesTo"), "uuid:x");
    EXPECT_EQ(rc, 0);
    // Bytes that are not UTF-8 would be dropped from RelatesTo: not answered either.
    EXPECT_EQ(Answer(Wsd_Probe("uuid:\xff\xfe-1"), {0, 0}, &rc), "");
    EXPECT_EQ(rc, -1);
}

TEST(ProbeMatches, DatagramsWithoutWhatTheAnswerNeedsAreNotAnswered) {
    const std::string probe = Wsd_Probe("uuid:x");
    auto without = [&](const std::string &from, const std::string &to) {
        std::string p = probe;
        p.replace(p.find(from), from.size(), to);
        return p;
    };
    const struct {
        const char *what;
        std::string datagram;
    } cases[] = {
        {"not XML", "<discovery Probe"},
        {"no Types (an empty probe)", without("<d:Types>dn:NetworkVideoTransmitter</d:Types>", "")},
        {"empty Types", without("dn:NetworkVideoTransmitter", "")},
        {"no MessageID", without("<a:MessageID>uuid:x</a:MessageID>", "")},
        {"blank MessageID", without("uuid:x", "  ")},
        // Mini-XML would read it as UTF-16 from FF FE on, past the datagram.
        {"byte order mark bytes", without("uuid:x", "uuid:\xff\xfex")},
    };
    for (const auto &c : cases) {
        std::vector<char> buf = Buffer(c.datagram);
        EXPECT_EQ(XmlParser_UdpDiscovery(buf.data(), static_cast<int>(buf.size()), kMac, kIp, 80,
                                         DeviceKind{0, 0}),
                  -1)
            << c.what;
        EXPECT_EQ(std::string(buf.data()), c.datagram.substr(0, buf.size() - 1)) << c.what;
    }
    // Types are not matched: a probe for another kind of device is answered too.
    EXPECT_FALSE(Answer(without("dn:NetworkVideoTransmitter", "tp:Printer")).empty());
    // A prefix-less probe counts as well: names are matched as substrings.
    EXPECT_FALSE(Answer("<Envelope><MessageID>m</MessageID><Types>t</Types></Envelope>").empty());
}

TEST(ProbeMatches, AnswerThatDoesNotFitTheBufferIsNotSent) {
    std::string probe = Wsd_Probe("uuid:x");
    // Just enough room for the probe and its terminator. The answer is longer, so it must be
    // refused and not sent cut off.
    std::vector<char> buf = Buffer(probe, probe.size() + 1);
    EXPECT_EQ(XmlParser_UdpDiscovery(buf.data(), static_cast<int>(buf.size()), kMac, kIp, 80,
                                     DeviceKind{0, 0}),
              -1);
}

// The decision table, with the daemon's surroundings replaced.
class DatagramDecision : public ::testing::Test {
protected:
    // The environment takes plain function pointers, so the fake can count its calls only in a
    // static member, which SetUp clears.
    static int s_adaptive_calls;
    // Three kinds of interface: bad0 fails and writes nothing, the alias eth0:1 has an address of
    // its own, and other names get kIp.
    static int FakeNetInfo(const char *ifName, char *mac, char *addr) {
        if (strcmp(ifName, "bad0") == 0) return -1;
        strcpy(mac, kMac);
        strcpy(addr, strcmp(ifName, "eth0:1") == 0 ? "172.30.0.5" : kIp);
        return 0;
    }
    static int FakeHttpPort(int *port) {
        *port = 8080;
        return 0;
    }
    static int FailingHttpPort(int *) { return -1; }
    static void FakeAdaptive(const char *, const char *) { s_adaptive_calls++; }

    void SetUp() override {
        char tmpl[] = "/tmp/onvif_wsd_silenceXXXXXX";
        int fd = mkstemp(tmpl);
        ASSERT_GE(fd, 0);
        close(fd);
        silence_ = tmpl;
        unlink(silence_.c_str());
        env_.state = ONVIF_MGR_STARTED;
        env_.cfg = OnvifCfgStruct{};
        env_.cfg.adaptiveIp = 1;
        env_.kind = DeviceKind{0, 0};
        env_.silenceFile = silence_.c_str();
        env_.answersPerSecond = 0;
        env_.netInfo = FakeNetInfo;
        env_.httpPort = FakeHttpPort;
        env_.adaptiveIp = FakeAdaptive;
        env_.nowMs = 1000000;
        s_adaptive_calls = 0;
        AdaptiveIp_ResetFixedFlag();
        Discovery_ResetAnswerRateForTest();
    }
    void TearDown() override {
        unlink(silence_.c_str());
        AdaptiveIp_ResetFixedFlag();
        Discovery_ResetAnswerRateForTest();
    }
    int Handle(const std::string &datagram, const char *ifName = "eth0",
               const char *sender = "192.168.1.20", std::string *answer = nullptr) {
        std::vector<char> buf = Buffer(datagram);
        int rc = Discovery_HandleDatagram(env_, ifName, buf.data(), static_cast<int>(buf.size()),
                                          sender);
        if (answer) *answer = rc == 0 ? std::string(buf.data()) : std::string();
        return rc;
    }

    DiscoveryEnv env_{};
    std::string silence_;
};
int DatagramDecision::s_adaptive_calls = 0;

TEST_F(DatagramDecision, RowsThatGiveNoAnswer) {
    LogCapture log;
    const std::string probe = Wsd_Probe("uuid:x");
    // All rows return -1, so the log line tells which rule stopped the datagram. The probe itself
    // is valid, and a state other than started is enough to refuse it.
    env_.state = ONVIF_MGR_INITIALISED;
    EXPECT_EQ(Handle(probe), -1);
    EXPECT_EQ(log.Count("state error\n", COMMON_LOG_WARN), 1);
    env_.state = ONVIF_MGR_STARTED;

    // An empty file will do, as its content plays no part.
    FILE *f = fopen(silence_.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_EQ(Handle(probe), -1);
    EXPECT_EQ(log.Count("Onvif Discovery No Response!\n", COMMON_LOG_WARN), 1);
    unlink(silence_.c_str());

    // Another device's answer contains "Probe" and "discovery" too.
    std::string matches = Answer(probe);
    EXPECT_EQ(Handle(matches), -1);
    // A datagram needs both words: this one has Probe without discovery, the next one discovery
    // without Probe.
    EXPECT_EQ(Handle("<Envelope>Probe only, no namespace</Envelope>"), -1);
    EXPECT_EQ(Handle("discovery Hello"), -1);
    // None of the rows got as far as adaptive IP or the line that logs the sender, so refused
    // datagrams leave the camera where it is.
    EXPECT_EQ(s_adaptive_calls, 0);
    EXPECT_EQ(log.CountContaining("recv discover from"), 0);
}

TEST_F(DatagramDecision, RecorderMarkerStopsAdaptiveIpEvenWithoutAProbe) {
    LogCapture log;
    // The marker is looked for before the test for a probe: the datagram gets no answer, but the
    // fixed flag is set all the same.
    EXPECT_EQ(Handle("<hello>QPRMWKTHBYV</hello>"), -1);
    EXPECT_EQ(log.Count("Is Vorn Nvr!!\n", COMMON_LOG_WARN), 1);
    EXPECT_EQ(AdaptiveIp_FixedFlag(), 1);
    std::string answer;
    // The flag outlasts the datagram. This probe would start adaptive IP with the settings from
    // SetUp, yet now it is merely answered.
    EXPECT_EQ(Handle(Wsd_Probe("uuid:x"), "eth0", "192.168.1.20", &answer), 0);
    EXPECT_EQ(s_adaptive_calls, 0);
    EXPECT_FALSE(answer.empty());
}

TEST_F(DatagramDecision, AdaptiveIpRunsOnlyWhenArmedAndOnEth0) {
    const struct {
        // The three settings are read together: fixedIp 1 blocks even with adaptiveIp 1, and
        // authEnable arms at 2 but not at 1. The last two rows are armed and fail on the interface
        // name alone.
        int fixedIp, adaptiveIp, authEnable;
        const char *ifName;
        bool runs;
    } cases[] = {
        {0, 1, 0, "eth0", true},    {0, 0, 2, "eth0", true},  // authEnable 2 arms it too
        {0, 0, 1, "eth0", false},   {1, 1, 0, "eth0", false},
        {0, 1, 0, "eth0:1", false}, {0, 1, 0, "eth1", false},
    };
    for (const auto &c : cases) {
        s_adaptive_calls = 0;
        env_.cfg.fixedIp = c.fixedIp;
        env_.cfg.adaptiveIp = c.adaptiveIp;
        env_.cfg.authEnable = c.authEnable;
        std::string answer;
        // The probe is answered in each row, so adaptive IP comes on top of the answer and does
        // not replace it.
        EXPECT_EQ(Handle(Wsd_Probe("uuid:x"), c.ifName, "192.168.1.20", &answer), 0);
        EXPECT_EQ(s_adaptive_calls, c.runs ? 1 : 0)
            << c.fixedIp << c.adaptiveIp << c.authEnable << " " << c.ifName;
    }
}

TEST_F(DatagramDecision, AnswerCarriesTheReceivingInterfaceOrEmptyFields) {
    std::string answer;
    ASSERT_EQ(Handle(Wsd_Probe("uuid:x"), "eth0:1", "192.168.1.20", &answer), 0);
    EXPECT_EQ(Message(answer).Text("wd:XAddrs"), "http://172.30.0.5:8080/onvif/device_service");
    // Failed queries leave the host empty and the port 0; the answer still goes.
    env_.httpPort = FailingHttpPort;
    ASSERT_EQ(Handle(Wsd_Probe("uuid:x"), "bad0", "192.168.1.20", &answer), 0);
    Message m(answer);
    EXPECT_EQ(m.Text("wd:XAddrs"), "http://:0/onvif/device_service");
    // Without a MAC the endpoint ends after its last hyphen, but the answer remains well-formed
    // XML.
    EXPECT_EQ(m.Text("wa:Address"), "urn:uuid:2419d68a-2dd2-21b2-a205-");
}

TEST_F(DatagramDecision, AnswerRateIsBoundPerSenderAndLoggedOnce) {
    LogCapture log;
    env_.answersPerSecond = 3;
    const std::string probe = Wsd_Probe("uuid:x");
    // The clock does not move here, so the three answers come out of the full allowance and the
    // fourth probe finds it empty.
    for (int i = 0; i < 3; i++) EXPECT_EQ(Handle(probe, "eth0", "10.0.0.66"), 0) << i;
    EXPECT_EQ(Handle(probe, "eth0", "10.0.0.66"), -1);
    EXPECT_EQ(Handle(probe, "eth0", "10.0.0.66"), -1);
    EXPECT_EQ(
        log.Count("probe answers to 10.0.0.66 dropped: more than 3 a second\n", COMMON_LOG_WARN),
        1);
    // Other senders are not held back, and a dropped probe starts no adaptive IP.
    EXPECT_EQ(Handle(probe, "eth0", "10.0.0.67"), 0);
    // Three answered probes from the first sender and one from the second. The two dropped ones
    // did not add a call.
    EXPECT_EQ(s_adaptive_calls, 4);
    // A third of a second buys one answer; a second refills the bucket.
    env_.nowMs += 334;
    EXPECT_EQ(Handle(probe, "eth0", "10.0.0.66"), 0);
    EXPECT_EQ(Handle(probe, "eth0", "10.0.0.66"), -1);
    // Two drops in a row share one log line, but a drop after a new answer is logged again.
    EXPECT_EQ(log.CountContaining("probe answers to 10.0.0.66 dropped"), 2);
    // A full second would add three to the small remainder, and the loop uses exactly three.
    env_.nowMs += 1000;
    for (int i = 0; i < 3; i++) EXPECT_EQ(Handle(probe, "eth0", "10.0.0.66"), 0) << i;
}

// A probe sent to the group reaches a socket per address of the camera (an
// alias is one more): it counts once against the sender's bound and the
// camera's budget, however many of them answer. Each socket's answer used to
// take a token, so a camera with an alias refused a recorder's probes at half
// the rate. A repeat of the same probe is the sender's next one.
TEST_F(DatagramDecision, ProbeReachingSeveralSocketsCountsOnce) {
    env_.answersPerSecond = 1;
    env_.answersPerSecondTotal = 1;
    const std::string first = Wsd_Probe("uuid:first"), second = Wsd_Probe("uuid:second");
    auto on = [&](int sock, const std::string &probe, const char *ifName,
                  const char *sender = "10.0.0.66") {
        env_.sock = sock;
        return Handle(probe, ifName, sender);
    };
    EXPECT_EQ(on(7, first, "eth0"), 0);
    EXPECT_EQ(on(8, first, "eth0:1"), 0) << "the alias's copy of the same probe";
    EXPECT_EQ(on(9, first, "eth0:2"), 0);
    // The sender's (and the camera's) one answer a second is spent: its
    // next probe goes unanswered on every socket, and so does a repeat.
    EXPECT_EQ(on(7, second, "eth0"), -1);
    EXPECT_EQ(on(8, second, "eth0:1"), -1);
    EXPECT_EQ(on(7, first, "eth0"), -1) << "a repeat is a probe of its own";
    EXPECT_EQ(on(8, first, "eth0:1"), -1);
    // Another sender's identical datagram is not a copy.
    env_.answersPerSecond = 5;
    env_.answersPerSecondTotal = 0;
    EXPECT_EQ(on(7, second, "eth0", "10.0.0.67"), 0);
    env_.nowMs += 1000;
    EXPECT_EQ(on(7, second, "eth0"), 0);
    EXPECT_EQ(on(8, second, "eth0:1"), 0);
}

// Datagrams cost nothing to send: whatever arrives, the log takes a bounded
// number of lines (one sender's recorder marker once per episode, its probes
// once a second, all senders together 20 lines a second).
TEST_F(DatagramDecision, FloodsOfDatagramsWriteBoundedLogLines) {
    LogCapture log;
    const std::string marker = "QPRMWKTHBYV";
    for (int i = 0; i < 1000; i++) Handle(marker, "eth0", "10.0.0.5");
    EXPECT_EQ(log.Count("Is Vorn Nvr!!\n", COMMON_LOG_WARN), 1);
    EXPECT_EQ(AdaptiveIp_FixedFlag(), 1);
    // The episode lasts while the marker keeps coming; a minute of quiet ends it.
    env_.nowMs += 30000;
    Handle(marker, "eth0", "10.0.0.5");
    EXPECT_EQ(log.Count("Is Vorn Nvr!!\n", COMMON_LOG_WARN), 1);
    env_.nowMs += 60000;
    Handle(marker, "eth0", "10.0.0.5");
    EXPECT_EQ(log.Count("Is Vorn Nvr!!\n", COMMON_LOG_WARN), 2);

    const std::string probe = Wsd_Probe("uuid:x");
    for (int i = 0; i < 100; i++) EXPECT_EQ(Handle(probe, "eth0", "10.0.0.5"), 0);
    EXPECT_EQ(log.CountContaining("recv discover from 10.0.0.5"), 1);
    env_.nowMs += 1000;
    for (int i = 0; i < 100; i++) Handle(probe, "eth0", "10.0.0.5");
    EXPECT_EQ(log.CountContaining("recv discover from 10.0.0.5"), 2);

    // A crowd of (forged) senders within one second.
    env_.nowMs += 1000;
    const int before = log.Count("Is Vorn Nvr!!\n", COMMON_LOG_WARN);
    for (int i = 0; i < 1000; i++)
        Handle(marker, "eth0",
               ("10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250)).c_str());
    EXPECT_LE(log.Count("Is Vorn Nvr!!\n", COMMON_LOG_WARN) - before, 20);
    EXPECT_EQ(log.Count("discovery log lines beyond 20 a second are dropped\n", COMMON_LOG_WARN),
              1);
    // The state and silence lines have the same bound.
    env_.state = ONVIF_MGR_INITIALISED;
    env_.nowMs += 1000;
    for (int i = 0; i < 500; i++) Handle(probe, "eth0", "10.0.0.6");
    EXPECT_EQ(log.Count("state error\n", COMMON_LOG_WARN), 1);
}

// Each sender has its bound, and the camera one for all of them: forged
// sources cannot draw more answers than the budget.
TEST_F(DatagramDecision, AnswersOfAllSendersTogetherStayWithinTheBudget) {
    LogCapture log;
    env_.answersPerSecond = 10;
    env_.answersPerSecondTotal = 5;
    const std::string probe = Wsd_Probe("uuid:x");
    int answered = 0;
    for (int i = 0; i < 40; i++)
        answered += Handle(probe, "eth0", ("10.2.0." + std::to_string(i + 1)).c_str()) == 0;
    EXPECT_EQ(answered, 5);
    EXPECT_EQ(log.Count("probe answers dropped: more than 5 a second in all\n", COMMON_LOG_WARN),
              1);
    env_.nowMs += 1000;
    EXPECT_EQ(Handle(probe, "eth0", "10.2.0.77"), 0);
    env_.answersPerSecondTotal = 0;  // no budget
    for (int i = 0; i < 40; i++)
        EXPECT_EQ(Handle(probe, "eth0", ("10.3.0." + std::to_string(i + 1)).c_str()), 0);
}
