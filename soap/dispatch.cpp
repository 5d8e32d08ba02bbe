// Request dispatch: the receive callback of the Unix-domain server. Checks the
// service state, parses HTTP and SOAP, applies the authentication policy, runs
// the action's handler from the handler table and writes the reply.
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
    if (reply == nullptr) {
        return 0;
    }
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

// A request handed to the wait lane: its bytes (the receive buffer is the
// worker's) and its deadline (from its arrival, or from the end of its pause).
struct LaneRequest {
    std::string data;
    uint64_t deadlineMs;
};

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

void HandleRequest(UdsServer *server, int conn, const char *data, int len, bool onLane,
                   uint64_t deadlineMs);

void RunOnLane(UdsServer *server, int conn, void *arg) {
    std::unique_ptr<LaneRequest> request(static_cast<LaneRequest *>(arg));
    if (Common_GetSystemCount64() >= request->deadlineMs) {
        // It waited its whole time for a lane thread: the service is stalled.
        LOG_WARN("request waited past its deadline for the wait lane\n");
        SendNotReady(server, conn, DebugDumpOn());
        return;
    }
    HandleRequest(server, conn, request->data.data(), static_cast<int>(request->data.size()), true,
                  request->deadlineMs);
}

// On a receive worker: hands the request to the wait lane. False when the
// lane is full; the request has been answered with the "not ready" fault then.
bool Defer(UdsServer *server, int conn, const char *data, int len, uint64_t deadlineMs) {
    auto *request = new LaneRequest{std::string(data, static_cast<size_t>(len)), deadlineMs};
    if (Utils_UdsDefer(server, conn, RunOnLane, request) == 0) return true;
    delete request;
    LOG_WARN("wait lane full: request refused\n");
    SendNotReady(server, conn, DebugDumpOn());
    return false;
}

void DropLaneRequest(void *arg) { delete static_cast<LaneRequest *>(arg); }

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

// On a receive worker: parks the request for its pause, after which it runs
// on the wait lane. The deadline for its device requests starts once the
// pause is over. When the park is full the request is answered at once with
// a fault that says so.
void DeferAfterPause(UdsServer *server, int conn, const char *data, int len, uint64_t deadlineMs,
                     uint32_t pauseMs) {
    auto *request =
        new LaneRequest{std::string(data, static_cast<size_t>(len)), deadlineMs + pauseMs};
    if (Utils_UdsDeferAfter(server, conn, pauseMs, RunOnLane, DropLaneRequest, request) == 0) {
        s_park_full.Admitted();
        return;
    }
    delete request;
    s_park_full.Refused();
    std::string reply;
    // Not the "not ready" fault: the configuration service is fine.
    HttpRsp_Fault(&reply, FAULT_TOO_MANY_WAITING);
    DumpText(DebugDumpOn(), "\33[0;32msend @%s@\n", reply);
    SendReply(server, conn, reply);
}

void HandleRequest(UdsServer *server, int conn, const char *data, int len, bool onLane,
                   uint64_t deadlineMs) {
    DeviceDeadline deadline(deadlineMs);
    const OnvifServices *services = s_services.load(std::memory_order_acquire);
    if (static_cast<size_t>(len) >= SNAPSHOT_PREFIX_LEN &&
        memcmp(data, SNAPSHOT_PREFIX, SNAPSHOT_PREFIX_LEN) == 0) {
        // The download takes a picture through the configuration service.
        if (!onLane) {
            Defer(server, conn, data, len, deadlineMs);
            return;
        }
        OnvifSnapshotDownload *download =
            services != nullptr && services->snapshotDownload != nullptr
                ? services->snapshotDownload
                : Dispatch_SnapshotNotAvailable;
        download(server, conn, data, len);
        return;
    }

    if (static_cast<size_t>(len) < POST_PREFIX_LEN ||
        memcmp(data, POST_PREFIX, POST_PREFIX_LEN) != 0) {
        // A browser, a probe or a client's OPTIONS: told what the camera takes.
        LOG_ERR("%s refused: only POST is served\n", RequestLineForLog(data, len).c_str());
        const std::string reply(DISPATCH_HTTP_405);
        DumpText(DebugDumpOn(), "\33[0;32msend @%s@\n", reply);
        SendReply(server, conn, reply);
        return;
    }

    AuthResult auth{};
    HttpRequest request{};
    HttpParser_Post(data, len, &request, &auth);
    const OnvifCfgStruct cfg = OnvifMgr_CfgSnapshot();
    if (request.bodyLen < 1) {
        // HTTP clients doing Digest (curl --digest among them) first send the
        // POST without its body to learn the challenge: answer it with the 401
        // when the camera demands credentials, instead of closing silently.
        if (!auth.present) {
            if (!onLane && Auth_NeedsDeviceCall(cfg.authEnable, 1, &auth) &&
                !Utils_UdsRunInPlace(server, conn)) {
                FreeAuthResult(&auth);
                Defer(server, conn, data, len, deadlineMs);
                return;
            }
            LOG_ERR("%s without a body\n", RequestLineForLog(data, len).c_str());
            if (Auth_Decide(cfg.authEnable, 1, &auth, RequestTarget(request)) == AUTH_CHALLENGE) {
                UdsRspHandle401(server, conn, false, DebugDumpOn());
            }
        } else {
            LOG_ERR("%s without a body\n", RequestLineForLog(data, len).c_str());
        }
        FreeAuthResult(&auth);
        return;
    }

    OnvifActionEntry entry{};
    XmlDetail detail{};
    detail.request = &request;
    // Handlers read the body as text: hand them a zero-terminated copy, as the
    // receive buffer is not terminated when the request filled it.
    const std::string body(request.body, static_cast<size_t>(request.bodyLen));
    const int id = XmlParserActionAndDetail(body.c_str(), static_cast<int>(body.size()), &auth,
                                            &entry, &detail);
    const bool recognised = id >= 0 && id < ONVIF_ACTION_COUNT;
    const uint32_t pauseMs = recognised && !onLane ? PauseFor(services, entry) : 0;
    if (pauseMs > 0) {
        // What can be answered before the pause is answered at once: a row
        // open to everyone may check its request first (PullMessages, its
        // pull point). One that demands credentials is checked after them.
        OnvifActionHandler check = services != nullptr && services->funMap != nullptr
                                       ? services->funMap[id].beforePause
                                       : nullptr;
        std::string early;
        if (check != nullptr && entry.needAuth == 0) check(&early, &detail, body.c_str());
        FreeAuthResult(&auth);
        XmlParser_FreeDetail(&detail);
        if (!early.empty()) {
            DumpText(DebugDumpOn(), "\33[0;32m@%s@\n", early);
            SendReply(server, conn, early);
            return;
        }
        // Parsed again on the lane, after the pause.
        DeferAfterPause(server, conn, data, len, deadlineMs, pauseMs);
        return;
    }
    if (recognised && !onLane &&
        (!IsQuick(services, entry) ||
         Auth_NeedsDeviceCall(cfg.authEnable, entry.needAuth, &auth)) &&
        !Utils_UdsRunInPlace(server, conn)) {
        // Parsed again on the lane: the parse holds pointers into this buffer.
        FreeAuthResult(&auth);
        XmlParser_FreeDetail(&detail);
        Defer(server, conn, data, len, deadlineMs);
        return;
    }

    const bool dump = DebugDumpOn();
    // Masked once: an unknown action prints the request a second time.
    const std::string masked = dump ? Dispatch_MaskRequest(data, static_cast<size_t>(len)) : "";
    DumpText(dump, "\33[0;34m\nrecv\n@%s@\n", masked);

    if (!recognised) {
        // Answered before any credentials are looked at, as before: that a
        // camera lacks an action, or cannot read a body, is no secret. It is
        // never the fault of refused credentials, which a client would take
        // for a wrong password.
        DumpText(dump, "\33[0;33m@%s@\n", masked);
        std::string reply;
        if (id == ONVIF_ACTION_NOT_XML) {
            HttpRsp_Fault(&reply, FAULT_NOT_WELL_FORMED);
        } else if (id == ONVIF_ACTION_LONG_PREFIX) {
            // The action is known; the request's spelling of it is not usable.
            HttpRsp_Fault(&reply, FAULT_NAMESPACE_PREFIX_TOO_LONG);
        } else {
            const std::string name = XmlParser_BodyElementName(&detail);
            LOG_WARN("action %s is not supported\n",
                     name.empty() ? "?" : LogText(name, 64).c_str());
            HttpRsp_ActionNotSupported(&reply, XmlEscape(XmlCleanText(name.c_str(), 64)));
        }
        DumpText(dump, "\33[0;32msend @%s@\n", reply);
        SendReply(server, conn, reply);
    } else {
        const AuthOutcome outcome = Auth_Decide(cfg.authEnable, entry.needAuth, &auth,
                                                RequestTarget(request), RequestClient(request));
        if (outcome == AUTH_CHALLENGE) {
            LOG_ERR("request auth\n");
            UdsRspHandle401(server, conn, auth.nonceStale != 0, dump);
        } else if (outcome == AUTH_REFUSE) {
            LOG_ERR("auth failed\n");
            SendBadRequest(server, conn, dump);
        } else if (outcome == AUTH_UNAVAILABLE) {
            LOG_ERR("auth not checked: the configuration service does not answer\n");
            SendNotReady(server, conn, dump);
        } else {
            OnvifActionHandler handler = HandlerFor(id);
            std::string reply;
            const int answered = handler(&reply, &detail, body.c_str());
            // Whatever the handler made of it, a request the configuration
            // service left unanswered gets the "not ready" fault: neither
            // zeros for a read nor success for a write it may not have made.
            if (RestOnvif_ServiceUnreachable()) {
                LOG_WARN("the configuration service did not answer: camera not ready\n");
                reply.clear();
                HttpRsp_Fault(&reply, FAULT_NOT_READY);
            }
            SendReply(server, conn, reply);
            DumpText(dump, "\33[0;32m@%s@\n", reply);
            // A row that applies after its reply (SetNetworkInterfaces) does
            // so once the answer has been written, on both paths, and only
            // after an answer that is no fault.
            OnvifAfterReply apply =
                (entry.flags & ONVIF_ACTION_APPLIES_AFTER) != 0 ? AfterReplyFor(id) : nullptr;
            if (apply != nullptr && answered == 0) {
                if (outcome == AUTH_HANDLE_UNCHECKED)
                    LOG_WARN("1|ONVIF_XML_ACTION_%s_ID %s !\n", entry.name, entry.name);
                apply(&detail, body.c_str());
            }
        }
    }

    FreeAuthResult(&auth);
    XmlParser_FreeDetail(&detail);
}

}  // namespace

void UdsRecvCb(UdsServer *server, int conn, const char *data, int len, void *userData) {
    if (userData == nullptr) {
        LOG_ERR("userData was null\n");
        return;
    }
    const OnvifMgrCt *mgr = static_cast<const OnvifMgrCt *>(userData);
    if (mgr->state.load() != ONVIF_MGR_STARTED) {
        LOG_WARN("state error\n");
        return;
    }
    if (data == nullptr || len <= 0) {
        return;
    }
    const uint64_t deadlineMs =
        Common_GetSystemCount64() + static_cast<uint64_t>(Settings_Get().deviceTimeoutMs);
    HandleRequest(server, conn, data, len, false, deadlineMs);
}
