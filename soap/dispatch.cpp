// Request dispatch: the receive callback of the Unix-domain server, in three
// steps. Route: the service state, the snapshot download and other methods
// aside, HTTP and SOAP parsed once into the request object. Classify: from
// the row's flags, whether it runs now, may wait or pauses first. Run: the
// authentication policy, the action's handler from the handler table, the
// reply, the row's apply slot.
#include "soap/dispatch.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <memory>
#include <utility>

#include "bridge/rest_channel.h"
#include "platform/common_log.h"
#include "platform/common_sys.h"
#include "runtime/log_text.h"
#include "runtime/manager_context.h"
#include "runtime/settings.h"
#include "soap/action_table.h"
#include "soap/auth.h"
#include "soap/envelope.h"
#include "soap/envelope_templates.h"
#include "soap/http_intake.h"
#include "soap/soap_fault.h"
#include "soap/xml_escape.h"
#include "transport/uds_server.h"

namespace {

constexpr char SNAPSHOT_PREFIX[] = "GET /onvif/GetSnapshot";
constexpr size_t SNAPSHOT_PREFIX_LEN = sizeof(SNAPSHOT_PREFIX) - 1;

constexpr char DISPATCH_HTTP_404[] =
    "HTTP/1.1 404 Not Found\r\n"
    "Server: gSOAP/2.8\r\n"
    "Content-Length: 0\r\n"
    "Connection: close\r\n"
    "\r\n";

// Every action is a POST; the snapshot GET is routed before this answer.
constexpr char DISPATCH_HTTP_405[] =
    "HTTP/1.1 405 Method Not Allowed\r\n"
    "Server: gSOAP/2.8\r\n"
    "Allow: POST\r\n"
    "Content-Length: 0\r\n"
    "Connection: close\r\n"
    "\r\n";

constexpr char POST_PREFIX[] = "POST ";
constexpr size_t POST_PREFIX_LEN = sizeof(POST_PREFIX) - 1;

// The request line's method and target as one log text: what the client
// asked for, escaped and bounded.
std::string RequestLineForLog(const char *data, int len) {
    const char *end = data + len;
    const char *eol = data;
    while (eol < end && *eol != '\r' && *eol != '\n') ++eol;
    const char *space =
        static_cast<const char *>(memchr(data, ' ', static_cast<size_t>(eol - data)));
    const char *target = space != nullptr ? space + 1 : eol;
    const char *targetEnd =
        static_cast<const char *>(memchr(target, ' ', static_cast<size_t>(eol - target)));
    if (targetEnd == nullptr) targetEnd = eol;
    const std::string method(data, static_cast<size_t>((space != nullptr ? space : eol) - data));
    const std::string path(target, static_cast<size_t>(targetEnd - target));
    return LogText(method, 16) + " " + LogText(path);
}

// The services above the dispatcher; set by the manager before the request
// server starts, read by the receive threads.
std::atomic<const OnvifServices *> s_services{nullptr};

OnvifActionHandler HandlerFor(int id) {
    const OnvifServices *services = s_services.load(std::memory_order_acquire);
    OnvifActionHandler handler = nullptr;
    if (services != nullptr && services->funMap != nullptr) {
        handler = services->funMap[id].handler;
    }
    return handler != nullptr ? handler : OnvifAction_NotImplemented;
}

// The apply slot of row `id` (null: none). The row's flag says whether it
// has one; the table's checks keep the two together.
OnvifAfterReply AfterReplyFor(int id) {
    const OnvifServices *services = s_services.load(std::memory_order_acquire);
    return services != nullptr && services->funMap != nullptr ? services->funMap[id].afterReply
                                                              : nullptr;
}

// The debug file is looked up anew for every request, so dumps can be
// switched on and off while the daemon runs; one look-up serves all the
// dumps of a request.
bool DebugDumpOn() { return Common_File_IsExist(Settings_Get().debugFile.c_str()) == 1; }

void DumpText(bool dump, const char *format, const std::string &text) {
    if (!dump) {
        return;
    }
    printf(format, text.c_str());
    printf("\33[0m");
    fflush(stdout);
}

void SendReply(UdsServer *server, int conn, const std::string &reply) {
    if (reply.empty()) {
        return;
    }
    if (Utils_UdsSendData(server, conn, reply.data(), reply.size()) != 0) {
        LOG_WARN("reply of %d bytes not written\n", static_cast<int>(reply.size()));
    }
}

void UdsRspHandle401(UdsServer *server, int conn, bool stale, bool dump) {
    LOG_DBG("send 401\n");
    std::string reply;
    if (stale) {
        HttpRsp_Unauth401Stale(&reply);
    } else {
        HttpRsp_Unauth401(&reply);
    }
    DumpText(dump, "\33[0;32msend @%s@\n", reply);
    SendReply(server, conn, reply);
}

void SendBadRequest(UdsServer *server, int conn, bool dump) {
    std::string reply;
    HttpRsp_BadReq400(&reply);
    DumpText(dump, "\33[0;32msend @%s@\n", reply);
    SendReply(server, conn, reply);
}

bool ContainsNoCase(const char *text, size_t len, const char *part) {
    const size_t partLen = strlen(part);
    for (size_t i = 0; i + partLen <= len; ++i) {
        size_t k = 0;
        while (k < partLen && tolower(static_cast<unsigned char>(text[i + k])) == part[k]) {
            ++k;
        }
        if (k == partLen) {
            return true;
        }
    }
    return false;
}

// End of the head: the first empty line (CR LF or bare LF line ends).
size_t HeadEnd(const std::string &text) {
    const size_t crlf = text.find("\r\n\r\n");
    const size_t lf = text.find("\n\n");
    const size_t end = crlf < lf ? crlf : lf;
    return end == std::string::npos ? text.size() : end;
}

// Masks the value of each header line whose name contains "authorization".
void MaskHeaders(std::string *text) {
    const size_t headEnd = HeadEnd(*text);
    std::string out;
    out.reserve(text->size());
    size_t pos = 0;
    while (pos < headEnd) {
        size_t eol = text->find('\n', pos);
        if (eol == std::string::npos || eol > headEnd) {
            eol = headEnd;
        }
        const size_t colon = text->find(':', pos);
        if (colon != std::string::npos && colon < eol &&
            ContainsNoCase(text->data() + pos, colon - pos, "authorization")) {
            out.append(*text, pos, colon + 1 - pos);
            out += " ***";
            if (eol > colon && (*text)[eol - 1] == '\r') {
                out += '\r';
            }
        } else {
            out.append(*text, pos, eol - pos);
        }
        if (eol < headEnd) {
            out += '\n';
        }
        pos = eol + 1;
    }
    out.append(*text, headEnd, std::string::npos);
    *text = std::move(out);
}

// Masks the content of every element whose name contains "Password" or
// "Nonce" (the UsernameToken's secret parts), as the body walk names them.
void MaskElements(std::string *text) {
    size_t pos = 0;
    while ((pos = text->find('<', pos)) != std::string::npos) {
        size_t nameStart = pos + 1;
        if (nameStart >= text->size() || strchr("/!?", (*text)[nameStart]) != nullptr) {
            pos = nameStart;
            continue;
        }
        size_t nameEnd = nameStart;
        while (nameEnd < text->size() && strchr(" \t\r\n/>", (*text)[nameEnd]) == nullptr) {
            ++nameEnd;
        }
        const std::string name = text->substr(nameStart, nameEnd - nameStart);
        // End of the start tag; attribute values may hold '>' inside quotes.
        size_t tagEnd = nameEnd;
        char quote = 0;
        while (tagEnd < text->size()) {
            const char c = (*text)[tagEnd];
            if (quote != 0) {
                if (c == quote) {
                    quote = 0;
                }
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            }
            ++tagEnd;
        }
        if (tagEnd >= text->size()) {
            return;
        }
        const bool selfClosing = (*text)[tagEnd - 1] == '/';
        if (!selfClosing && (name.find("Password") != std::string::npos ||
                             name.find("Nonce") != std::string::npos)) {
            const size_t contentStart = tagEnd + 1;
            size_t contentEnd = text->find('<', contentStart);
            if (contentEnd == std::string::npos) {
                contentEnd = text->size();
            }
            text->replace(contentStart, contentEnd - contentStart, "***");
            pos = contentStart + 3;
        } else {
            pos = tagEnd + 1;
        }
    }
}

}  // namespace

std::string Dispatch_MaskRequest(const char *data, size_t len) {
    if (data == nullptr) {
        return std::string();
    }
    std::string text(data, strnlen(data, len));
    MaskHeaders(&text);
    MaskElements(&text);
    return text;
}

void Dispatch_SetServices(const OnvifServices *services) {
    s_services.store(services, std::memory_order_release);
}

int OnvifAction_NotImplemented(std::string *reply, XmlDetail *detail, const char *) {
    const char *name = detail != nullptr && detail->actionName != nullptr ? detail->actionName : "";
    LOG_WARN("action %s is not supported\n", name[0] != '\0' ? name : "?");
    return HttpRsp_ActionNotSupported(reply, XmlEscape(name));
}

void Dispatch_SnapshotNotAvailable(UdsServer *server, int conn, const char *, int) {
    LOG_WARN("snapshot download is not available\n");
    const std::string reply(DISPATCH_HTTP_404);
    SendReply(server, conn, reply);
}

int UdsRspHandle400(UdsServer *server, int conn) {
    SendBadRequest(server, conn, DebugDumpOn());
    return 0;
}

namespace {

// The request line's target, which a Digest answer's uri must name.
std::string RequestTarget(const HttpRequest &request) {
    return request.url ? std::string(request.url, static_cast<size_t>(request.urlLen)) : "";
}

// The client's address as the web server forwards it (RemoteAddr); "" without it.
std::string RequestClient(const HttpRequest &request) {
    return request.remoteAddr && request.remoteAddrSize > 1
               ? std::string(request.remoteAddr, static_cast<size_t>(request.remoteAddrSize - 1))
               : "";
}

// One request, parsed once: it owns its bytes (the receive buffer is the
// worker's), the HTTP fields pointing into them, its credentials and its
// XML tree, and carries its deadline and whether the configuration service
// answered it. Neither copied nor moved itself: a std::unique_ptr to it is
// the request that moves, from the receive worker to the wait lane or the
// park and on to the thread that runs it.
struct SoapRequest {
    std::string bytes;
    HttpRequest http{};
    AuthResult auth{};
    OnvifActionEntry entry{};
    XmlDetail detail{};
    // Handlers read the body as text: a zero-terminated copy of it.
    std::string body;
    int id = ONVIF_ACTION_NONE;
    int authEnable = 0;  // the setting when the request arrived
    DeviceBudget budget;

    SoapRequest(const char *data, int len, uint64_t deadlineMs)
        : bytes(data, static_cast<size_t>(len)) {
        budget.deadlineMs = deadlineMs;
        authEnable = OnvifMgr_CfgSnapshot().authEnable;
        HttpParser_Post(bytes.data(), static_cast<int>(bytes.size()), &http, &auth);
        if (http.bodyLen < 1) return;
        detail.request = &http;
        body.assign(http.body, static_cast<size_t>(http.bodyLen));
        id = XmlParserActionAndDetail(body.c_str(), static_cast<int>(body.size()), &auth, &entry,
                                      &detail);
    }
    ~SoapRequest() {
        FreeAuthResult(&auth);
        XmlParser_FreeDetail(&detail);
    }
    SoapRequest(const SoapRequest &) = delete;
    SoapRequest &operator=(const SoapRequest &) = delete;

    bool HasBody() const { return http.bodyLen >= 1; }
    bool Recognised() const { return id >= 0 && id < ONVIF_ACTION_COUNT; }
    // Whether the policy would verify credentials or test the default
    // password with a device request.
    bool AuthCalls() const {
        return Auth_NeedsDeviceCall(authEnable, HasBody() ? entry.needAuth : 1, &auth);
    }
};
using Request = std::unique_ptr<SoapRequest>;

// Makes no device request by its row, or is not built yet (its
// ActionNotSupported answer needs nothing).
bool IsQuick(const OnvifServices *services, const OnvifActionEntry &entry) {
    if (services == nullptr) return true;  // every action answers ActionNotSupported
    if (services->funMap != nullptr &&
        services->funMap[entry.id].handler == OnvifAction_NotImplemented)
        return true;
    return (entry.flags & ONVIF_ACTION_CALLS_DEVICE) == 0;
}

void SendNotReady(UdsServer *server, int conn, bool dump) {
    std::string reply;
    HttpRsp_Fault(&reply, FAULT_NOT_READY);
    DumpText(dump, "\33[0;32msend @%s@\n", reply);
    SendReply(server, conn, reply);
}

// How long the row pauses before it runs (0: it does not).
uint32_t PauseFor(const OnvifServices *services, const OnvifActionEntry &entry) {
    if ((entry.flags & ONVIF_ACTION_PAUSES) == 0 || services == nullptr ||
        services->pauseMs == nullptr)
        return 0;
    return services->pauseMs();
}

// Refusals for want of room come in waves (a thousand pollers at once): the
// first of an episode is logged, and its end with the count, never each
// one. The episode ends at the first admission a second after the last
// refusal (admissions and refusals of one wave cross on the workers).
class RefusalEpisode {
public:
    explicit RefusalEpisode(const char *what) : what_(what) {}
    void Refused() {
        lastMs_.store(Common_GetSystemCount64());
        if (count_.fetch_add(1) == 0) LOG_WARN("%s: requests refused\n", what_);
    }
    void Admitted() {
        if (count_.load() == 0 || Common_GetSystemCount64() - lastMs_.load() < kQuietMs) return;
        const long refused = count_.exchange(0);
        if (refused > 0) LOG_WARN("%s no more: %ld requests refused\n", what_, refused);
    }

private:
    static constexpr uint64_t kQuietMs = 1000;
    const char *what_;
    std::atomic<long> count_{0};
    std::atomic<uint64_t> lastMs_{0};
};

RefusalEpisode s_park_full("too many paused requests");
RefusalEpisode s_lane_full("wait lane full");

// ---- run: authentication, the handler, the reply ----------------------------

// The rest of a request that has no body: a Digest client's probe learns the
// challenge.
void RunWithoutBody(UdsServer *server, int conn, SoapRequest &request) {
    const std::string line =
        RequestLineForLog(request.bytes.data(), static_cast<int>(request.bytes.size()));
    LOG_ERR("%s without a body\n", line.c_str());
    // HTTP clients doing Digest (curl --digest among them) first send the
    // POST without its body to learn the challenge: answer it with the 401
    // when the camera demands credentials, instead of closing silently.
    if (request.auth.present) return;
    if (Auth_Decide(request.authEnable, 1, &request.auth, RequestTarget(request.http)) ==
        AUTH_CHALLENGE)
        UdsRspHandle401(server, conn, false, DebugDumpOn());
}

void Run(UdsServer *server, int conn, SoapRequest &request) {
    DeviceBudgetScope budget(&request.budget);
    if (!request.HasBody()) {
        RunWithoutBody(server, conn, request);
        return;
    }
    const bool dump = DebugDumpOn();
    // Masked once: an unknown action prints the request a second time.
    const std::string masked =
        dump ? Dispatch_MaskRequest(request.bytes.data(), request.bytes.size()) : "";
    DumpText(dump, "\33[0;34m\nrecv\n@%s@\n", masked);

    if (!request.Recognised()) {
        // Answered before any credentials are looked at, as before: that a
        // camera lacks an action, or cannot read a body, is no secret. It is
        // never the fault of refused credentials, which a client would take
        // for a wrong password.
        DumpText(dump, "\33[0;33m@%s@\n", masked);
        std::string reply;
        if (request.id == ONVIF_ACTION_NOT_XML) {
            HttpRsp_Fault(&reply, FAULT_NOT_WELL_FORMED);
        } else if (request.id == ONVIF_ACTION_LONG_PREFIX) {
            // The action is known; the request's spelling of it is not usable.
            HttpRsp_Fault(&reply, FAULT_NAMESPACE_PREFIX_TOO_LONG);
        } else {
            const std::string name = XmlParser_BodyElementName(&request.detail);
            LOG_WARN("action %s is not supported\n",
                     name.empty() ? "?" : LogText(name, 64).c_str());
            HttpRsp_ActionNotSupported(&reply, XmlEscape(XmlCleanText(name.c_str(), 64)));
        }
        DumpText(dump, "\33[0;32msend @%s@\n", reply);
        SendReply(server, conn, reply);
        return;
    }

    const OnvifActionEntry &entry = request.entry;
    const AuthOutcome outcome =
        Auth_Decide(request.authEnable, entry.needAuth, &request.auth, RequestTarget(request.http),
                    RequestClient(request.http));
    if (outcome == AUTH_CHALLENGE) {
        LOG_ERR("request auth\n");
        UdsRspHandle401(server, conn, request.auth.nonceStale != 0, dump);
        return;
    }
    if (outcome == AUTH_REFUSE) {
        LOG_ERR("auth failed\n");
        SendBadRequest(server, conn, dump);
        return;
    }
    if (outcome == AUTH_UNAVAILABLE) {
        LOG_ERR("auth not checked: the configuration service does not answer\n");
        SendNotReady(server, conn, dump);
        return;
    }
    std::string reply;
    const int answered = HandlerFor(entry.id)(&reply, &request.detail, request.body.c_str());
    // Whatever the handler made of it, a request the configuration service
    // left unanswered gets the "not ready" fault: neither zeros for a read
    // nor success for a write it may not have made.
    if (request.budget.unreachable) {
        LOG_WARN("the configuration service did not answer: camera not ready\n");
        reply.clear();
        HttpRsp_Fault(&reply, FAULT_NOT_READY);
    }
    SendReply(server, conn, reply);
    DumpText(dump, "\33[0;32m@%s@\n", reply);
    // A row that applies after its reply (SetNetworkInterfaces) does so once
    // the answer has been written, on both paths, and only after an answer
    // that is no fault.
    OnvifAfterReply apply =
        (entry.flags & ONVIF_ACTION_APPLIES_AFTER) != 0 ? AfterReplyFor(entry.id) : nullptr;
    if (apply != nullptr && answered == 0) {
        if (outcome == AUTH_HANDLE_UNCHECKED)
            LOG_WARN("1|ONVIF_XML_ACTION_%s_ID %s !\n", entry.name, entry.name);
        apply(&request.detail, request.body.c_str());
    }
}

// ---- continuations handed to the request server -----------------------------

void DropRequest(void *arg) { delete static_cast<SoapRequest *>(arg); }

// The first step of every request that may wait (a SOAP request, a
// snapshot download), in place or on the wait lane: an admission that may
// end a wave of refusals, and the rule that a request whose deadline passed
// while it waited for a thread is answered without any device work (the
// service is stalled; its device requests would fail at once). False: the
// caller answers that the camera is not ready.
bool AdmitWaiting(const DeviceBudget &budget) {
    s_lane_full.Admitted();
    if (Common_GetSystemCount64() < budget.deadlineMs) return true;
    LOG_WARN("request waited past its deadline for the wait lane\n");
    return false;
}

// A request that may wait, in place or on the wait lane.
void RunWaiting(UdsServer *server, int conn, void *arg) {
    Request request(static_cast<SoapRequest *>(arg));
    if (!AdmitWaiting(request->budget)) {
        SendNotReady(server, conn, DebugDumpOn());
        return;
    }
    Run(server, conn, *request);
}

// A paused request once its pause is over, on the wait lane.
void RunAfterPause(UdsServer *server, int conn, void *arg) {
    s_park_full.Admitted();
    RunWaiting(server, conn, arg);
}

// Counts a refusal in its wave; false when the server stops (nothing can
// be written).
bool NoteRefusal(UdsRefusal why) {
    if (why == UDS_PARK_FULL) {
        s_park_full.Refused();
        return true;
    }
    if (why == UDS_LANE_FULL) {
        s_lane_full.Refused();
        return true;
    }
    return false;
}

void RefuseRequest(UdsServer *server, int conn, void *, UdsRefusal why) {
    if (!NoteRefusal(why)) return;
    std::string reply;
    // A full park is not the "not ready" fault: the configuration service is fine.
    HttpRsp_Fault(&reply, why == UDS_PARK_FULL ? FAULT_TOO_MANY_WAITING : FAULT_NOT_READY);
    DumpText(DebugDumpOn(), "\33[0;32msend @%s@\n", reply);
    SendReply(server, conn, reply);
}

// A snapshot download, which takes a picture through the configuration
// service: on the wait lane, with its own bytes and deadline.
struct SnapshotRequest {
    std::string bytes;
    DeviceBudget budget;
};

// A download is an HTTP GET of a picture: whatever keeps it from one is
// told in HTTP (503 with Retry-After), never in a SOAP envelope.
void SendSnapshotUnavailable(UdsServer *server, int conn) {
    SendReply(server, conn, std::string(ONVIF_HTTP_SNAPSHOT_503));
}

void RunSnapshot(UdsServer *server, int conn, void *arg) {
    std::unique_ptr<SnapshotRequest> request(static_cast<SnapshotRequest *>(arg));
    if (!AdmitWaiting(request->budget)) {
        SendSnapshotUnavailable(server, conn);
        return;
    }
    DeviceBudgetScope budget(&request->budget);
    const OnvifServices *services = s_services.load(std::memory_order_acquire);
    OnvifSnapshotDownload *download = services != nullptr && services->snapshotDownload != nullptr
                                          ? services->snapshotDownload
                                          : Dispatch_SnapshotNotAvailable;
    download(server, conn, request->bytes.data(), static_cast<int>(request->bytes.size()));
}

void DropSnapshot(void *arg) { delete static_cast<SnapshotRequest *>(arg); }

void RefuseSnapshot(UdsServer *server, int conn, void *, UdsRefusal why) {
    if (NoteRefusal(why)) SendSnapshotUnavailable(server, conn);
}

// ---- classify: where the rest of a parsed request runs ----------------------

enum Where { RUN_NOW, RUN_WAITING, RUN_PAUSED };

// From the row's flags and the authentication it needs: now on the worker
// (nothing in it waits), where waiting is allowed (a device request, its
// own or the credential check's), or after its pause.
Where Classify(const SoapRequest &request, const OnvifServices *services) {
    if (!request.HasBody())
        return !request.auth.present && request.AuthCalls() ? RUN_WAITING : RUN_NOW;
    if (!request.Recognised()) return RUN_NOW;
    if (PauseFor(services, request.entry) > 0) return RUN_PAUSED;
    return !IsQuick(services, request.entry) || request.AuthCalls() ? RUN_WAITING : RUN_NOW;
}

// ---- route: from the bytes to where they run --------------------------------

UdsNext Waiting(void *arg, UdsRunFn run, UdsDropFn drop, UdsRefuseFn refuse) {
    return UdsNext{UDS_WAIT, run, drop, refuse, arg, 0};
}

UdsNext Route(UdsServer *server, int conn, const char *data, int len, uint64_t deadlineMs) {
    const OnvifServices *services = s_services.load(std::memory_order_acquire);
    if (static_cast<size_t>(len) >= SNAPSHOT_PREFIX_LEN &&
        memcmp(data, SNAPSHOT_PREFIX, SNAPSHOT_PREFIX_LEN) == 0) {
        auto *snapshot = new SnapshotRequest{std::string(data, static_cast<size_t>(len)), {}};
        snapshot->budget.deadlineMs = deadlineMs;
        return Waiting(snapshot, RunSnapshot, DropSnapshot, RefuseSnapshot);
    }
    if (static_cast<size_t>(len) < POST_PREFIX_LEN ||
        memcmp(data, POST_PREFIX, POST_PREFIX_LEN) != 0) {
        // A browser, a probe or a client's OPTIONS: told what the camera takes.
        LOG_ERR("%s refused: only POST is served\n", RequestLineForLog(data, len).c_str());
        const std::string reply(DISPATCH_HTTP_405);
        DumpText(DebugDumpOn(), "\33[0;32msend @%s@\n", reply);
        SendReply(server, conn, reply);
        return UdsNext_Done();
    }

    Request request(new SoapRequest(data, len, deadlineMs));
    switch (Classify(*request, services)) {
    case RUN_NOW: Run(server, conn, *request); return UdsNext_Done();
    case RUN_WAITING: return Waiting(request.release(), RunWaiting, DropRequest, RefuseRequest);
    case RUN_PAUSED: break;
    }
    // What can be answered before the pause is answered at once: a row open
    // to everyone may check its request first (PullMessages: a pull point
    // that does not exist). One that demands credentials is checked after
    // them, once its pause is over.
    OnvifActionHandler check = services != nullptr && services->funMap != nullptr
                                   ? services->funMap[request->id].beforePause
                                   : nullptr;
    if (check != nullptr && request->entry.needAuth == 0) {
        std::string early;
        check(&early, &request->detail, request->body.c_str());
        if (!early.empty()) {
            DumpText(DebugDumpOn(), "\33[0;32m@%s@\n", early);
            SendReply(server, conn, early);
            return UdsNext_Done();
        }
    }
    // The deadline of its device requests starts once the pause is over.
    const uint32_t pauseMs = PauseFor(services, request->entry);
    request->budget.deadlineMs += pauseMs;
    return UdsNext{UDS_PARK, RunAfterPause, DropRequest, RefuseRequest, request.release(), pauseMs};
}

}  // namespace

UdsNext UdsRecvCb(UdsServer *server, int conn, const char *data, int len, void *userData) {
    if (userData == nullptr) {
        LOG_ERR("userData was null\n");
        return UdsNext_Done();
    }
    const OnvifMgrCt *mgr = static_cast<const OnvifMgrCt *>(userData);
    if (mgr->state.load() != ONVIF_MGR_STARTED) {
        LOG_WARN("state error\n");
        return UdsNext_Done();
    }
    if (data == nullptr || len <= 0) {
        return UdsNext_Done();
    }
    const uint64_t deadlineMs =
        Common_GetSystemCount64() + static_cast<uint64_t>(Settings_Get().deviceTimeoutMs);
    return Route(server, conn, data, len, deadlineMs);
}
