// WS-Discovery: the decision table of a received datagram, the ProbeMatches
// built from the probe's MessageID, and the Hello. Runs on the UDP server's
// thread (probes) and on the manager start's task thread (Hello).
#include "discovery/ws_discovery.h"

#include <stdio.h>
#include <string.h>

#include <memory>
#include <mutex>
#include <string>

#include <mxml.h>

#include "bridge/web_server.h"
#include "discovery/adaptive_ip.h"
#include "discovery/answer_rate.h"
#include "discovery/discovery_templates.h"
#include "platform/common_log.h"
#include "platform/common_sys.h"
#include "runtime/settings.h"
#include "services/device/device_info.h"
#include "soap/element_text.h"
#include "soap/envelope.h"
#include "soap/xml_escape.h"
#include "transport/net_utils.h"
#include "transport/udp_multicast.h"

namespace {

// Some recorders put this into their discovery datagrams; seeing it means a
// recorder manages the camera's address, so adaptive IP stays off.
constexpr const char *kRecorderMarker = "QPRMWKTHBYV";

struct MxmlDelete {
    void operator()(mxml_node_t *node) const {
        if (node) mxmlDelete(node);
    }
};
using MxmlTree = std::unique_ptr<mxml_node_t, MxmlDelete>;

// The answer-rate bounds (per sender, and the camera's whole budget) and the
// log gate are shared by every socket of the server; the lock covers servers
// of several tests in one process.
std::mutex s_answer_rate_lock;
AnswerRate s_answer_rate;
AnswerRate s_answer_budget{1};
ProbeCopies s_probe_copies;
LogGate s_log_gate;

// The datagram path's log lines: a recorder marker once per sender and
// episode (a minute without it), the rest once per sender and second, and
// no more than this many a second in all.
constexpr uint64_t kMarkerEpisodeMs = 60000;
constexpr uint64_t kLineIntervalMs = 1000;
constexpr int kLinesPerSecond = 20;

// Whether a line about `what` from `sender` is written now (the gate is asked
// before the line is made, so a flood costs no formatting either).
bool LogAllowed(const DiscoveryEnv &env, const char *sender, const char *what, LogGate::Rule rule) {
    LogGate::Verdict verdict;
    {
        std::lock_guard<std::mutex> lock(s_answer_rate_lock);
        verdict =
            s_log_gate.Take(std::string(what) + ' ' + sender, rule,
                            rule == LogGate::ONCE_PER_EPISODE ? kMarkerEpisodeMs : kLineIntervalMs,
                            kLinesPerSecond, env.nowMs);
    }
    if (verdict == LogGate::OVER_BUDGET)
        LOG_WARN("discovery log lines beyond %d a second are dropped\n", kLinesPerSecond);
    return verdict == LogGate::WRITE;
}

void XmlErrorToLog(const char *message) { LOG_DBG("xml: %s\n", message ? message : ""); }

// The debug dump of a probe that is not answered.
void PrintUnanswered(const char *datagram) {
    if (Common_File_IsExist(Settings_Get().debugFile.c_str()))
        printf("\33[0;34mnote match msg id and types or has relates id @%s@\n", datagram);
    printf("\33[0m");
    fflush(stdout);
}

int ReadNetInfo(const char *ifName, char *mac, char *addr) {
    return OnvifMgr_GetNetInfo(ifName, mac, addr, nullptr);
}

int ReadHttpPort(int *port) {
    WebServerPorts ports{};
    if (RestOnvif_RequestWebServer(&ports) != 0) return -1;
    *port = ports.httpPort;
    return 0;
}

// The rate bounds for the probe in `datagram` from `sender`, its own and the
// camera's budget (forged senders cannot draw more than that together);
// false when it is dropped. Its copies on the camera's other sockets share
// the verdict and take nothing from either.
bool AnswerAllowed(const DiscoveryEnv &env, const char *sender, const char *datagram) {
    AnswerRate::Verdict verdict, budget = AnswerRate::ANSWER;
    {
        std::lock_guard<std::mutex> lock(s_answer_rate_lock);
        const uint64_t key = ProbeCopies::Key(sender, datagram);
        const ProbeCopies::Seen seen = s_probe_copies.Find(key, env.sock, env.nowMs);
        if (seen != ProbeCopies::FIRST) return seen == ProbeCopies::ANSWERED;
        verdict = s_answer_rate.Take(sender, env.answersPerSecond, env.nowMs);
        if (verdict == AnswerRate::ANSWER)
            budget = s_answer_budget.Take("", env.answersPerSecondTotal, env.nowMs);
        s_probe_copies.Note(key, env.sock,
                            verdict == AnswerRate::ANSWER && budget == AnswerRate::ANSWER,
                            env.nowMs);
    }
    if (verdict == AnswerRate::DROP_FIRST)
        LOG_WARN("probe answers to %s dropped: more than %d a second\n", sender,
                 env.answersPerSecond);
    if (budget == AnswerRate::DROP_FIRST)
        LOG_WARN("probe answers dropped: more than %d a second in all\n",
                 env.answersPerSecondTotal);
    return verdict == AnswerRate::ANSWER && budget == AnswerRate::ANSWER;
}

}  // namespace

const char *Discovery_PtzScope(const DeviceKind &kind) {
    return (kind.IsOfDome > 0 || kind.LensSupport == 1) ? ONVIF_WSD_PTZ_SCOPE : "";
}

XmlText Discovery_NameScope(const char *name) { return XmlEscape(UrlEncode(name ? name : "")); }

std::string Discovery_HelloText(const char *mac, const char *ip, int httpPort,
                                const DeviceKind &kind, const char *name) {
    const XmlText m = XmlEscape(mac);
    return XmlFormat<ONVIF_HELLO_REQ>(m, m, XmlText::Trusted(Discovery_PtzScope(kind)),
                                      Discovery_NameScope(name), XmlEscape(ip), httpPort)
        .str();
}

int Discovery_SendHello(const char *ifName, const char *mac, const char *ip, int httpPort,
                        const DeviceKind &kind, const char *name) {
    const std::string hello = Discovery_HelloText(mac, ip, httpPort, kind, name);
    return Utils_SendtoMulticast(hello.data(), hello.size(), ifName);
}

int XmlParser_UdpDiscovery(char *buffer, int capacity, const char *mac, const char *ip,
                           int httpPort, const DeviceKind &kind, const char *cameraName) {
    if (!buffer || capacity <= 0) return -1;
    mxmlSetErrorCallback(XmlErrorToLog);
    MxmlTree doc(mxmlNewXML("1.0"));
    if (!doc) {
        LOG_ERR("new node is null\n");
        return -1;
    }
    if (!XmlParser_Loadable(buffer) || !mxmlLoadString(doc.get(), buffer, MXML_NO_CALLBACK)) {
        LOG_ERR("parser xml string failed\n");
        return -1;
    }

    std::string messageId, types;
    for (mxml_node_t *n = mxmlGetFirstChild(doc.get()); n;
         n = mxmlWalkNext(n, doc.get(), MXML_DESCEND)) {
        if (mxmlGetType(n) != MXML_ELEMENT) continue;
        const char *name = mxmlGetElement(n);
        if (!name) continue;
        // Prefixes do not matter: the names are matched as substrings, and a
        // later element overwrites an earlier one.
        std::string *field = strstr(name, "MessageID") ? &messageId
                             : strstr(name, "Types")   ? &types
                                                       : nullptr;
        if (!field) continue;
        *field = XmlParser_ElementText(n);
    }
    // Only whether the Types text is empty matters (it is matched against
    // nothing), so a probe for several device kinds is answered whatever its
    // length. A MessageID is bounded: the answer relates to it whole or not at all.
    if (messageId.size() > DISCOVERY_PROBE_TEXT_MAX) {
        LOG_WARN("probe MessageID longer than %zu characters: not answered\n",
                 DISCOVERY_PROBE_TEXT_MAX);
        return -1;
    }
    // A MessageID with what XML cannot carry would come back as another one.
    if (XmlCleanText(messageId.c_str()) != messageId) {
        LOG_WARN("probe MessageID with characters XML cannot carry: not answered\n");
        return -1;
    }
    if (messageId.empty() || types.empty()) {
        // An empty probe matches every device in WS-Discovery, but the camera
        // answers only probes that name what they look for.
        PrintUnanswered(buffer);
        return -1;
    }

    char suffix[16];
    snprintf(suffix, sizeof(suffix), "%04x%02x", static_cast<unsigned>(Common_Rand32()),
             static_cast<unsigned>(Common_Rand16()));
    const XmlText m = XmlEscape(mac);
    const XmlText answer = XmlFormat<ONVIF_SCAN_RSP>(
        XmlEscape(suffix), XmlEscape(messageId), m, XmlText::Trusted(Discovery_PtzScope(kind)),
        Discovery_NameScope(cameraName), XmlEscape(ip), httpPort);
    // An answer that does not fit is not sent at all: a cut one is no XML.
    if (answer.empty() || answer.size() > static_cast<size_t>(capacity) - 1) {
        LOG_ERR("probe answer of %zu bytes does not fit %d\n", answer.size(), capacity);
        return -1;
    }
    memset(buffer, 0, static_cast<size_t>(capacity));
    memcpy(buffer, answer.data(), answer.size());
    return 0;
}

int Discovery_HandleDatagram(const DiscoveryEnv &env, const char *ifName, char *buffer,
                             int capacity, const char *senderIp) {
    if (!buffer || capacity <= 0 || !ifName || !senderIp) return -1;
    // Every line below passes the log gate first: datagrams cost nothing to
    // send, and each of them could otherwise write a line.
    if (env.state != ONVIF_MGR_STARTED) {
        if (LogAllowed(env, senderIp, "state", LogGate::ONCE_PER_INTERVAL))
            LOG_WARN("state error\n");
        return -1;
    }
    if (env.silenceFile && Common_File_IsExist(env.silenceFile)) {
        if (LogAllowed(env, senderIp, "silence", LogGate::ONCE_PER_INTERVAL))
            LOG_WARN("Onvif Discovery No Response!\n");
        return -1;
    }
    if (strstr(buffer, kRecorderMarker)) {
        if (LogAllowed(env, senderIp, "marker", LogGate::ONCE_PER_EPISODE))
            LOG_WARN("Is Vorn Nvr!!\n");
        AdaptiveIp_SetFixedFlag();
    }
    if (!strstr(buffer, "discovery") || !strstr(buffer, "Probe") || strstr(buffer, "ProbeMatch"))
        return -1;
    if (!AnswerAllowed(env, senderIp, buffer)) return -1;

    if (LogAllowed(env, senderIp, "probe", LogGate::ONCE_PER_INTERVAL))
        LOG_ERR("recv discover from %s dev %s\n", senderIp, ifName);
    LOG_DBG("cfg auth mode %d ipadaptive %d\n", env.cfg.authEnable, env.cfg.adaptiveIp);
    LOG_DBG("fixedip:[%d]t[%d]\n", env.cfg.fixedIp, AdaptiveIp_FixedFlag());
    if (env.adaptiveIp && AdaptiveIp_Armed(env.cfg, ifName)) env.adaptiveIp(ifName, senderIp);

    char mac[NET_INFO_TEXT_LEN] = {0};
    char addr[NET_INFO_TEXT_LEN] = {0};
    if (env.netInfo) env.netInfo(ifName, mac, addr);
    int port = 0;
    if (env.httpPort && env.httpPort(&port) != 0) port = 0;
    LOG_DBG("\n------------------IP:[%s] maca:[%s] httpport:[%d]\n", addr, mac, port);
    return XmlParser_UdpDiscovery(buffer, capacity, mac, addr, port, env.kind, env.name);
}

int Discovery_AnswerDelayMs(int maxDelayMs, bool toGroup, uint32_t random) {
    if (maxDelayMs <= 0 || !toGroup) return 0;
    return static_cast<int>(random % (static_cast<uint32_t>(maxDelayMs) + 1));
}

int UdpMultiServerCallBack(UdpMultiServerCtx *server, int sock, const char *ifName, char *buffer,
                           int bufferLength, const char *senderIp, void *userData) {
    OnvifMgrCt *ct = static_cast<OnvifMgrCt *>(userData);
    if (!ct) return -1;
    const OnvifSettings &settings = Settings_Get();
    DiscoveryEnv env{};
    env.state = ct->state.load();
    env.cfg = OnvifMgr_CfgSnapshot();
    env.kind = OnvifMgr_DeviceKind();
    const CoreVersionInfo identity = OnvifMgr_CoreVersionSnapshot();
    env.name = identity.DeviceName;
    env.silenceFile = settings.discoverySilence.c_str();
    env.answersPerSecond = settings.discoveryAnswerRate;
    env.answersPerSecondTotal = settings.discoveryAnswerBudget;
    env.netInfo = ReadNetInfo;
    env.httpPort = ReadHttpPort;
    env.adaptiveIp = AdaptiveIpCheck;
    env.nowMs = Common_GetSystemCount64();
    env.sock = sock;
    const int rc = Discovery_HandleDatagram(env, ifName, buffer, bufferLength, senderIp);
    // The answer waits on the server's queue; the thread takes the next
    // probe meanwhile.
    if (rc == 0)
        Utils_UdpMultiServerDeferReply(
            server,
            Discovery_AnswerDelayMs(settings.discoveryMaxDelayMs,
                                    Utils_UdpMultiServerToGroup(server) == 1, Common_Rand32()));
    return rc;
}

void Discovery_ResetAnswerRateForTest(void) {
    std::lock_guard<std::mutex> lock(s_answer_rate_lock);
    s_answer_rate.Clear();
    s_answer_budget.Clear();
    s_probe_copies.Clear();
    s_log_gate.Clear();
}
