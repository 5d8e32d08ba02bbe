// camsim's server: the Unix socket that modules (through the access library
// stand-in) and camsimctl connect to; one thread, one poll loop. Used by camsim's main.
#include "sim/camsim_server.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include "sim/camsim_alarms.h"
#include "sim/camsim_power.h"
#include "sim/camsim_uri.h"

namespace {

// Serves modules and control clients from one thread: Run polls the listening socket and the
// connections, ReadFrom cuts received bytes into frames, and HandleFrame dispatches them by type
// and by the role the connection registered. Answers pass through Reply, Send, Queue and Flush,
// and what the socket does not take waits in the connection's buffer until poll reports it
// writable. Delayed replies and calls forwarded to modules keep connection ids instead of
// pointers, so a peer that left meanwhile is simply not found. RunTimers sends the former when due
// and expires the latter. Start has to succeed before Run is called.
constexpr int kRestTimeoutMs = 10000;
constexpr size_t kMaxOutBuffer = 8u << 20;  // a peer that reads nothing is dropped
// JSON text of one journal page: well inside a frame (kWireMaxFrame).
constexpr size_t kJournalPageBytes = 256u << 10;

// Values of "Code" in replies. kRefused equals what CamsimAuth_Verify returns for bad credentials;
// kNoConfig tells a module that nothing was saved for it yet, as opposed to a failed request.
enum { kRefused = -8, kProtocol = -5, kFailed = -1, kNoConfig = -6 };

// Gives the fallback when the object is null, the member is missing or it is not a string, so
// callers can chain lookups without checks. The pointer belongs to the JSON tree and is valid only
// as long as that is.
const char *Text(const cJSON *obj, const char *name, const char *fallback = "") {
    const cJSON *item = cJSON_GetObjectItem(obj, name);
    return cJSON_IsString(item) ? item->valuestring : fallback;
}

int Int(const cJSON *obj, const char *name, int fallback) {
    const cJSON *item = cJSON_GetObjectItem(obj, name);
    return cJSON_IsNumber(item) ? item->valueint : fallback;
}

// Adapts CamsimState to the lookup callback of CamsimAuthConfig; ctx has to be the CamsimState
// that the constructor stores in lookupCtx.
const char *LookupPassword(const std::string &user, void *ctx) {
    return static_cast<CamsimState *>(ctx)->UserPassword(user);
}

// fmt is used as a printf format with at most two %s, so it has to be a literal from the code;
// text from elsewhere goes in as a or b. An argument the format does not use is ignored.
void Log(const char *fmt, const std::string &a = "", const std::string &b = "") {
    fprintf(stderr, "camsim: ");
    fprintf(stderr, fmt, a.c_str(), b.c_str());
    fputc('\n', stderr);
}

}  // namespace

// One accepted connection. The decoder keeps a partly received frame between reads, and out holds
// encoded bytes the socket has not taken yet. The role stays kNone until a register frame arrives,
// and module is filled in for kModule and kCalls.
struct CamsimServer::Conn {
    // kCalls: a module's call connection (the access library's pool), on
    // which nothing is sent but the replies to its calls.
    enum Role { kNone, kModule, kCalls, kControl };
    uint64_t id;
    int fd;
    WireDecoder decoder;
    std::string out;
    Role role = kNone;
    std::string module;
    std::vector<std::string> subs;
};

// The state is borrowed: the destructor does not free it, and the password lookup reads it too, so
// it has to outlive the server.
CamsimServer::CamsimServer(const CamsimSettings &settings, CamsimState *state)
    : settings_(settings), state_(state) {
    auth_.realm = settings.realm;
    auth_.servicePassword = settings.servicePassword;
    auth_.lookup = LookupPassword;
    auth_.lookupCtx = state;
}

CamsimServer::~CamsimServer() {
    for (auto &c : conns_) close(c.second->fd);
    if (listenFd_ >= 0) close(listenFd_);
    // Only a socket file this server bound is removed; after a failed Start the path may belong to
    // another camsim.
    if (ownsSocket_) unlink(settings_.socketPath.c_str());
}

// Prepares the listening socket; returns 0, or -1 with *error. A failure may leave listenFd_ open,
// which the destructor closes.
int CamsimServer::Start(std::string *error) {
    if (state_->Device()) CamsimAlarms_Clear(state_->Device());
    const std::string &path = settings_.socketPath;
    struct sockaddr_un addr;
    memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // Strictly shorter than sun_path, because the copy below takes the terminating zero along.
    if (path.empty() || path.size() >= sizeof addr.sun_path) {
        *error = "socket path too long: " + path;
        return -1;
    }
    memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    size_t slash = path.rfind('/');
    // Creates just the last directory of the path. The result is not checked: an existing
    // directory is fine, and a missing one shows up as a bind error.
    if (slash != std::string::npos && slash > 0) mkdir(path.substr(0, slash).c_str(), 0755);

    struct stat st;
    if (lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            *error = path + " exists and is not a socket";
            return -1;
        }
        // A socket file alone does not prove that a server is running, since it outlives its
        // process. Only a connection that succeeds does; otherwise the file is removed, because
        // bind fails on a path that exists.
        int probe = Wire_Connect(path);
        if (probe >= 0) {
            close(probe);
            *error = "another camsim already serves " + path;
            return -1;
        }
        unlink(path.c_str());  // left behind by a camsim that died
    }
    listenFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listenFd_ < 0 ||
        bind(listenFd_, reinterpret_cast<struct sockaddr *>(&addr), sizeof addr) < 0) {
        *error = "cannot bind " + path + ": " + strerror(errno);
        return -1;
    }
    // Set only after bind succeeded, as the destructor unlinks the path on the strength of it.
    ownsSocket_ = true;
    chmod(path.c_str(), 0660);
    if (listen(listenFd_, 64) < 0) {
        *error = "cannot listen on " + path + ": " + strerror(errno);
        return -1;
    }
    return 0;
}

// Loops until *stop is set, typically by a signal handler, or poll fails with something other than
// EINTR. Both vectors are rebuilt each round and run in parallel: ids[i] is the connection behind
// fds[i], with the listener at index 0.
void CamsimServer::Run(volatile sig_atomic_t *stop) {
    std::vector<struct pollfd> fds;
    std::vector<uint64_t> ids;
    while (!*stop) {
        fds.clear();
        ids.clear();
        fds.push_back({listenFd_, POLLIN, 0});
        ids.push_back(0);
        for (auto &entry : conns_) {
            short events = POLLIN;
            // POLLOUT is asked for only while bytes are waiting; an idle socket is nearly always
            // writable and would make poll return at once every time.
            if (!entry.second->out.empty()) events |= POLLOUT;
            fds.push_back({entry.second->fd, events, 0});
            ids.push_back(entry.first);
        }
        int64_t now = Wire_MonoMs();
        // Sleeps until the nearest deadline but at most 200 ms, which also bounds how long a stop
        // flag can go unseen. A reply due in 50 ms gives 50; one already overdue gives a negative
        // value, raised to 0 because poll would take it as no timeout.
        int64_t wait = 200;
        for (const Deferred &d : deferred_) wait = std::min(wait, d.due - now);
        for (const auto &f : forwards_) wait = std::min(wait, f.second.deadline - now);
        if (wait < 0) wait = 0;
        int n = poll(fds.data(), fds.size(), static_cast<int>(wait));
        if (n < 0 && errno != EINTR) {
            Log("poll failed: %s", strerror(errno));
            return;
        }
        if (n > 0) {
            if (fds[0].revents & POLLIN) Accept();
            for (size_t i = 1; i < fds.size(); i++) {
                // Looked up again by id, because handling an earlier entry of this round can have
                // closed this connection.
                auto it = conns_.find(ids[i]);
                if (it == conns_.end() || !fds[i].revents) continue;
                Conn *c = it->second.get();
                if (fds[i].revents & POLLOUT) Flush(c);
                // The flush just before may have closed the connection, so its presence is checked
                // before c is used again. Hang-ups and errors go to ReadFrom too, where recv
                // reports them and the connection is closed.
                if (conns_.count(ids[i]) && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    ReadFrom(c);
            }
        }
        // Runs after a timeout and after socket events alike, so steady traffic does not hold back
        // delayed replies.
        RunTimers();
    }
}

// Takes every pending connection in one go. The listener is non-blocking, so accept4 ends the loop
// with an error once the queue is empty.
void CamsimServer::Accept() {
    for (;;) {
        int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;
        std::unique_ptr<Conn> c(new Conn);
        // Ids count up and are not handed out again, unlike file descriptors, which the system
        // reuses. A stored id therefore cannot come to mean a later connection.
        c->id = nextConn_++;
        c->fd = fd;
        conns_[c->id] = std::move(c);
    }
}

// Closes the descriptor and destroys the Conn, so pointers to it are invalid afterwards. An
// unknown id is ignored, which makes a second call harmless. Delayed replies and forwarded calls
// stay listed and are dropped when their id is not found.
void CamsimServer::Close(uint64_t id) {
    auto it = conns_.find(id);
    if (it == conns_.end()) return;
    if (it->second->role == Conn::kModule) Log("module %s disconnected", it->second->module);
    close(it->second->fd);
    conns_.erase(it);
}

void CamsimServer::ReadFrom(Conn *c) {
    // Kept aside because c may be destroyed while a frame is handled.
    const uint64_t id = c->id;
    char buf[65536];
    // One read of up to 64 KiB per round, so a busy peer cannot starve the others. Bytes left in
    // the socket make the next poll return at once.
    ssize_t n = recv(c->fd, buf, sizeof buf, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n <= 0) {
        Close(id);
        return;
    }
    c->decoder.Feed(buf, static_cast<size_t>(n));
    // One read can hold several frames or only part of one. Complete frames are handled in order,
    // and a remainder stays in the decoder until more bytes arrive.
    for (;;) {
        WireDoc frame;
        WireDecoder::Result r = c->decoder.Next(&frame);
        if (r == WireDecoder::kNeedMore) return;
        if (r == WireDecoder::kError) {
            // Out of step with the peer: nothing later on this stream can be trusted.
            Log("dropping a connection after a malformed or oversized frame%s", "");
            Close(id);
            return;
        }
        HandleFrame(c, frame.get());
        // Handling the frame can close the connection, for instance when its reply overflows the
        // output buffer; the decoder is gone then too.
        if (!conns_.count(id)) return;
    }
}

// Sends until the buffer is empty or the socket is full; on any other error the connection is
// closed and c destroyed. What is left goes out when Run sees POLLOUT.
void CamsimServer::Flush(Conn *c) {
    while (!c->out.empty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return; without it SIGPIPE
        // would end the process by default.
        ssize_t n = send(c->fd, c->out.data(), c->out.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) return;
            Close(c->id);
            return;
        }
        // send may take only part: with 1000 bytes waiting and 600 taken, the last 400 stay at the
        // front for the next turn.
        c->out.erase(0, static_cast<size_t>(n));
    }
}

// Encodes and queues a frame, which stays the caller's to free.
void CamsimServer::Send(Conn *c, cJSON *frame) {
    std::string bytes;
    if (Wire_Encode(frame, &bytes) < 0) {
        // Too large for a frame: the peer learns that instead of a cut reply.
        WireDoc small = Wire_NewFrame(Wire_Type(frame), Wire_Id(frame));
        cJSON_AddNumberToObject(small.get(), "Code", kProtocol);
        cJSON_AddStringToObject(small.get(), "Error", "reply too large for a frame");
        if (Wire_Encode(small.get(), &bytes) < 0) return;
    }
    Queue(c, bytes);
}

// Appends whole encoded frames, so the byte stream stays in step, and tries to send at once. It
// may close the connection and destroy c.
void CamsimServer::Queue(Conn *c, const std::string &bytes) {
    // Waiting and new bytes count together: 8,000,000 waiting plus a frame of 400,000 exceeds the
    // limit of 8,388,608, and the connection is closed.
    if (c->out.size() + bytes.size() > kMaxOutBuffer) {
        Close(c->id);
        return;
    }
    c->out += bytes;
    Flush(c);
}

// Answers request id with a code, an optional member and an optional error text. Takes ownership
// of value in every case: it becomes part of the frame or is deleted here, so callers pass a fresh
// or detached item.
void CamsimServer::Reply(Conn *c, uint64_t id, int code, const char *member, cJSON *value,
                         const char *error) {
    WireDoc frame = Wire_NewFrame(WIRE_REPLY, id);
    cJSON_AddNumberToObject(frame.get(), "Code", code);
    if (member && value)
        cJSON_AddItemToObject(frame.get(), member, value);
    else
        cJSON_Delete(value);
    if (error) cJSON_AddStringToObject(frame.get(), "Error", error);
    Send(c, frame.get());
}

// Registration is accepted at any time and may change the role. Replies to forwarded calls are
// matched by their id and handled ahead of the role check; other frames need a registered
// connection.
void CamsimServer::HandleFrame(Conn *c, cJSON *frame) {
    const char *type = Wire_Type(frame);
    uint64_t id = Wire_Id(frame);
    if (strcmp(type, WIRE_REGISTER) == 0) {
        const cJSON *module = cJSON_GetObjectItem(frame, "Module");
        const char *name = Text(module, "ModuleName");
        if (strcmp(Text(frame, "Role"), "control") == 0) {
            c->role = Conn::kControl;
        } else if (*name && strcmp(Text(frame, "Role"), "calls") == 0) {
            c->role = Conn::kCalls;
            c->module = name;
        } else if (*name) {
            c->role = Conn::kModule;
            c->module = name;
            Log("module %s registered", name);
        } else {
            Reply(c, id, kFailed, nullptr, nullptr, "ModuleName missing");
            return;
        }
        Reply(c, id, 0, nullptr, nullptr, nullptr);
        return;
    }
    if (strcmp(type, WIRE_REST_REPLY) == 0) {
        HandleRestReply(frame);
        return;
    }
    if (c->role == Conn::kNone) {
        Reply(c, id, kFailed, nullptr, nullptr, "not registered");
        return;
    }
    if (strcmp(type, WIRE_CALL) == 0)
        HandleCall(c, frame);
    else if (strcmp(type, WIRE_SUBSCRIBE) == 0 && c->role == Conn::kCalls)
        Reply(c, id, kFailed, nullptr, nullptr, "events go to the module's own connection");
    else if (strcmp(type, WIRE_SUBSCRIBE) == 0) {
        std::string uri = Text(frame, "Uri");
        // A repeated subscription is acknowledged but not stored twice, and it does not bring the
        // alarm report again. URIs are compared without regard to case.
        bool have = Subscribed(c, uri.c_str());
        if (!have && !uri.empty()) c->subs.push_back(uri);
        Reply(c, id, uri.empty() ? kFailed : 0, nullptr, nullptr, nullptr);
        // A new alarm subscriber first learns the state of every source.
        if (!have && strcasecmp(uri.c_str(), CAMSIM_ALARM_URI) == 0) {
            WireDoc report = CamsimAlarms_Report(state_->Device());
            SendEvent(c, CAMSIM_ALARM_URI, report.get());
        }
    } else if (strcmp(type, WIRE_LOAD_CONFIG) == 0)
        HandleConfig(c, frame, false);
    else if (strcmp(type, WIRE_SAVE_CONFIG) == 0)
        HandleConfig(c, frame, true);
    else if (strcmp(type, WIRE_CONTROL) == 0 && c->role == Conn::kControl)
        HandleControl(c, frame);
    else
        Reply(c, id, kProtocol, nullptr, nullptr, "unknown frame type");
}

// For changes that hold even when the file cannot be written: the failure is logged and the state
// in memory stays changed. HandleConfig saves by itself because its caller is told of a failure.
void CamsimServer::SaveState() {
    std::string error;
    if (state_->Save(&error) != 0) Log("%s", error);
}

// Answers a device call in the order journal, fault, credentials, device. The frame's own Code
// tells whether the call got through to the device, and the device's result sits in
// Reply/Header/Code: a missing URI gives an outer 0 and an inner error, bad credentials an outer
// -8 and no Reply.
void CamsimServer::HandleCall(Conn *c, cJSON *frame) {
    const uint64_t id = Wire_Id(frame);
    const cJSON *envelope = cJSON_GetObjectItem(frame, "Request");
    const cJSON *header = cJSON_GetObjectItem(envelope, "Header");
    const cJSON *authObj = cJSON_GetObjectItem(header, "Auth");
    std::string method = Text(header, "Method");
    std::string uri = Text(header, "Uri");
    const cJSON *data = cJSON_GetObjectItem(envelope, "Data");
    // Recorded before faults and credentials are looked at, so calls that are refused or left
    // unanswered show up as well.
    journal_.Add(c->module, method, uri, Int(authObj, "Method", 0), Text(authObj, "UserName"),
                 data);

    int delayMs = 0;
    CamsimFault fault;
    // CamsimFault gives kind no default, and Take leaves the struct untouched when no fault
    // applies.
    fault.kind = CAMSIM_FAULT_CODE;
    bool hasFault = faults_.Take(uri, &fault);
    if (hasFault) {
        // The call has no effect on the device: neither the credentials nor the URI are processed,
        // and the caller is left to its own timeout.
        if (fault.kind == CAMSIM_FAULT_NOREPLY) return;
        if (fault.kind == CAMSIM_FAULT_DELAY) delayMs = fault.value;
    }
    WireDoc out = Wire_NewFrame(WIRE_REPLY, id);
    bool rebootDue = false;
    std::string user;
    int authMethod = 0;
    // An injected code replaces both the credential check and the device. With value -8 it takes
    // the shape of a refusal; any other value, such as -2, is reported as the device's result
    // inside Reply.
    bool injected = hasFault && fault.kind == CAMSIM_FAULT_CODE;
    if (injected && fault.value == kRefused) {
        cJSON_AddNumberToObject(out.get(), "Code", kRefused);
    } else if (!injected && CamsimAuth_Verify(envelope, auth_, &user, &authMethod) != 0) {
        cJSON_AddNumberToObject(out.get(), "Code", kRefused);
    } else {
        int code;
        std::string describe;
        WireDoc result;
        if (injected) {
            code = fault.value;
            describe = "injected fault";
        } else {
            CamsimUriContext ctx;
            ctx.state = state_;
            ctx.settings = &settings_;
            ctx.authMethod = authMethod;
            ctx.user = user;
            code = CamsimUri_Handle(&ctx, method, uri, data, &result, &describe);
            // Saved before the answer is sent, so a change the caller sees confirmed has already
            // been through a save attempt.
            if (ctx.changed) SaveState();
            // The camera's system reboots once the put is answered: the
            // launcher waits a moment, so the caller's own reply goes out too.
            if (code == 0 && strcasecmp(method.c_str(), "put") == 0 &&
                strcasecmp(CamsimFaults_Path(uri).c_str(), "/Core/Power/Reboot") == 0)
                rebootDue = true;
        }
        cJSON_AddNumberToObject(out.get(), "Code", 0);
        cJSON *reply = cJSON_AddObjectToObject(out.get(), "Reply");
        cJSON *h = cJSON_AddObjectToObject(reply, "Header");
        cJSON_AddStringToObject(h, "Uri", uri.c_str());
        cJSON_AddNumberToObject(h, "Code", code);
        cJSON_AddStringToObject(h, "Decribe", code == 0 ? "Success" : describe.c_str());
        if (result) cJSON_AddItemToObject(reply, "Data", result.release());
    }
    // A delay holds back only the answer; the call has already taken effect. The reply is encoded
    // now because its tree is freed on return. A delay of 0 or less is answered at once.
    if (delayMs > 0) {
        std::string bytes;
        if (Wire_Encode(out.get(), &bytes) == 0)
            deferred_.push_back({Wire_MonoMs() + delayMs, c->id, bytes});
    } else {
        Send(c, out.get());
    }
    if (rebootDue) {
        std::string error;
        if (CamsimPower_Request(settings_, "reboot", &error) == 0)
            Log("reboot requested by %s", c->module);
        else
            Log("reboot requested by %s, not done: %s", c->module, error);
    }
}

// Loads or saves the configuration of the module named at registration. A control connection that
// never registered as a module has no name and is turned away.
void CamsimServer::HandleConfig(Conn *c, cJSON *frame, bool save) {
    const uint64_t id = Wire_Id(frame);
    if (c->module.empty()) {
        Reply(c, id, kFailed, nullptr, nullptr, "not a module");
        return;
    }
    if (save) {
        const cJSON *config = cJSON_GetObjectItem(frame, "Config");
        if (!cJSON_IsObject(config)) {
            Reply(c, id, kFailed, nullptr, nullptr, "Config missing");
            return;
        }
        cJSON *m = state_->Module(c->module, true);
        // The old entry goes first, since cJSON would otherwise append a second "Config" beside
        // it. The new one is a copy because the frame keeps its own tree.
        cJSON_DeleteItemFromObjectCaseSensitive(m, "Config");
        cJSON_AddItemToObject(m, "Config", cJSON_Duplicate(config, 1));
        std::string error;
        int rc = state_->Save(&error);
        if (rc != 0) Log("%s", error);
        Reply(c, id, rc == 0 ? 0 : kFailed, nullptr, nullptr,
              rc == 0 ? nullptr : "state not saved");
        return;
    }
    // Type 1 selects the defaults, 0 or a missing member the saved configuration. Missing defaults
    // give an empty object, whereas a missing saved configuration is an error of its own.
    int type = Int(frame, "ConfigType", 0);
    if (type != 0 && type != 1) {
        Reply(c, id, kFailed, nullptr, nullptr, "unknown configuration type");
        return;
    }
    const cJSON *m = state_->Module(c->module, false);
    const cJSON *doc = cJSON_GetObjectItemCaseSensitive(m, type == 1 ? "Defaults" : "Config");
    if (type == 1 && !doc) {
        Reply(c, id, 0, "Config", cJSON_CreateObject(),
              nullptr);  // no platform defaults: an empty set
        return;
    }
    if (!doc) {
        Reply(c, id, kNoConfig, nullptr, nullptr, "no saved configuration");
        return;
    }
    Reply(c, id, 0, "Config", cJSON_Duplicate(doc, 1), nullptr);
}

// Passes a module's answer on to the control client that asked. The id is the one given out by the
// "rest" command; if it is unknown, because the call has expired or been answered, the frame is
// ignored.
void CamsimServer::HandleRestReply(cJSON *frame) {
    auto it = forwards_.find(Wire_Id(frame));
    if (it == forwards_.end()) return;
    // Copied before the erase, which invalidates the iterator.
    Forward f = it->second;
    forwards_.erase(it);
    auto ctl = conns_.find(f.ctlConn);
    if (ctl == conns_.end()) return;
    int code = Int(frame, "Code", kProtocol);
    // Detached, not copied: Reply takes ownership, and the frame no longer frees it. It is passed
    // on even when the code reports a failure.
    cJSON *reply = cJSON_DetachItemFromObjectCaseSensitive(frame, "Reply");
    Reply(ctl->second.get(), f.ctlId, code == 0 ? 0 : kFailed, "Result", reply,
          code == 0 ? nullptr : "module callback failed");
}

// Events carry id 0, as they answer no request. The event is copied so that one report can go to
// several subscribers.
void CamsimServer::SendEvent(Conn *c, const char *uri, const cJSON *event) {
    WireDoc frame = Wire_NewFrame(WIRE_EVENT, 0);
    cJSON_AddStringToObject(frame.get(), "Uri", uri);
    cJSON_AddItemToObject(frame.get(), "Event", cJSON_Duplicate(event, 1));
    Send(c, frame.get());
}

bool CamsimServer::Subscribed(const Conn *c, const char *uri) {
    for (const std::string &s : c->subs)
        if (strcasecmp(s.c_str(), uri) == 0) return true;
    return false;
}

// Returns the number of subscribed connections served, not of reports sent, or -1 when
// CamsimAlarms_Set refuses the change.
int CamsimServer::SendAlarm(const std::string &kind, int status, int channel) {
    // Camera local time, as the alarm report carries it.
    const cJSON *allTime = CamsimState_Find(state_->Device(), "/Core/Time/AllTime", false);
    time_t utc = time(nullptr) + static_cast<time_t>(state_->ClockOffset());
    // The offset is added first and gmtime_r then splits the sum, so the host's own time zone
    // plays no part. With an offset of 120 minutes, 7200 seconds are added, and 12:00:00 on 2
    // January 2024 becomes "20240102140000".
    time_t local = utc + static_cast<time_t>(CamsimTime_LocalOffsetMinutes(allTime, utc)) * 60;
    struct tm tm;
    gmtime_r(&local, &tm);
    char now[32];
    snprintf(now, sizeof now, "%04d%02d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1,
             tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    std::vector<WireDoc> reports;
    if (!CamsimAlarms_Set(state_->Device(), kind, status, channel, now, &reports)) return -1;

    int delivered = 0;
    // Ids are collected first because a send can close a connection, which would erase from conns_
    // while it is being walked.
    std::vector<uint64_t> targets;
    for (auto &entry : conns_)
        if (Subscribed(entry.second.get(), CAMSIM_ALARM_URI)) targets.push_back(entry.first);
    for (uint64_t id : targets) {
        auto it = conns_.find(id);
        if (it == conns_.end()) continue;
        for (const WireDoc &report : reports)
            SendEvent(it->second.get(), CAMSIM_ALARM_URI, report.get());
        delivered++;
    }
    return delivered;
}

// Commands of a control client; HandleFrame lets only that role in. Each is answered here, except
// "rest", whose answer comes later from HandleRestReply or RunTimers.
void CamsimServer::HandleControl(Conn *c, cJSON *frame) {
    const uint64_t id = Wire_Id(frame);
    std::string cmd = Text(frame, "Command");
    const cJSON *args = cJSON_GetObjectItem(frame, "Args");
    if (cmd == "journal") {
        // One page a call: a large journal does not fit one frame. "Clear"
        // removes what the page gives, entries arriving meanwhile stay.
        const cJSON *after = cJSON_GetObjectItem(args, "After");
        // Bounded before the cast: a double beyond 2^64 has no uint64_t value.
        const uint64_t from =
            cJSON_IsNumber(after) && after->valuedouble > 0 && after->valuedouble < 1.8e19
                ? static_cast<uint64_t>(after->valuedouble)
                : 0;
        // Starts at from, so an empty page leaves it there. A client reads on by sending the Seq
        // of the last entry it got as "After" until "More" is false.
        uint64_t last = from;
        bool more = false;
        WireDoc page = journal_.Page(from, kJournalPageBytes, &last, &more);
        if (cJSON_IsTrue(cJSON_GetObjectItem(args, "Clear"))) journal_.ClearUpTo(last);
        WireDoc answer = Wire_NewFrame(WIRE_REPLY, id);
        cJSON_AddNumberToObject(answer.get(), "Code", 0);
        cJSON_AddItemToObject(answer.get(), "Result", page.release());
        cJSON_AddBoolToObject(answer.get(), "More", more);
        Send(c, answer.get());
    } else if (cmd == "state-get") {
        cJSON *node = CamsimState_Find(state_->Device(), Text(args, "Uri", "/"), false);
        if (!node)
            Reply(c, id, kFailed, nullptr, nullptr, "No such Uri");
        else
            Reply(c, id, 0, "Result", cJSON_Duplicate(node, 1), nullptr);
    } else if (cmd == "state-put") {
        const cJSON *data = cJSON_GetObjectItem(args, "Data");
        cJSON *node = CamsimState_Find(state_->Device(), Text(args, "Uri", "/"), true);
        if (!cJSON_IsObject(node) || !cJSON_IsObject(data)) {
            Reply(c, id, kFailed, nullptr, nullptr, "Uri must name an object and Data be one");
            return;
        }
        CamsimState_Merge(node, data);
        SaveState();
        Reply(c, id, 0, nullptr, nullptr, nullptr);
    } else if (cmd == "rest") {
        std::string module = Text(args, "Module", "Onvif");
        Conn *target = nullptr;
        for (auto &entry : conns_)
            if (entry.second->role == Conn::kModule &&
                strcasecmp(entry.second->module.c_str(), module.c_str()) == 0)
                target = entry.second.get();  // the latest registration wins
        if (!target) {
            Reply(c, id, kFailed, nullptr, nullptr, "module not connected");
            return;
        }
        // Ids of forwarded calls come from a counter of their own, since two control clients may
        // use the same request id. The client's id is kept in forwards_ and restored in the
        // answer.
        uint64_t restId = nextRest_++;
        WireDoc call = Wire_NewFrame(WIRE_REST_CALL, restId);
        cJSON *req = cJSON_AddObjectToObject(call.get(), "Request");
        cJSON *h = cJSON_AddObjectToObject(req, "Header");
        cJSON_AddStringToObject(h, "Method", Text(args, "Method", "get"));
        cJSON_AddStringToObject(h, "Uri", Text(args, "Uri", "/"));
        const cJSON *data = cJSON_GetObjectItem(args, "Data");
        if (data) cJSON_AddItemToObject(req, "Data", cJSON_Duplicate(data, 1));
        forwards_[restId] = {c->id, id, Wire_MonoMs() + kRestTimeoutMs};
        Send(target, call.get());
    } else if (cmd == "alarm-status") {
        WireDoc report = CamsimAlarms_Report(state_->Device());
        cJSON *data = cJSON_GetObjectItemCaseSensitive(report.get(), "Data");
        // Detached so that the list outlives the report, which is freed at the end of this block.
        Reply(c, id, 0, "Result", cJSON_DetachItemFromObjectCaseSensitive(data, "ResList"),
              nullptr);
    } else if (cmd == "alarm") {
        std::string kind = Text(args, "Kind");
        if (kind != "motion" && kind != "tamper") {
            Reply(c, id, kFailed, nullptr, nullptr, "alarm kind must be motion or tamper");
            return;
        }
        // Any non-zero Status raises the alarm, and so does a missing one; 0 ends it.
        int n = SendAlarm(kind, Int(args, "Status", 1) ? 1 : 0, Int(args, "Channel", 0));
        cJSON *result = cJSON_CreateObject();
        cJSON_AddNumberToObject(result, "Delivered", n);
        Reply(c, id, 0, "Result", result, nullptr);
    } else if (cmd == "fault") {
        CamsimFault f;
        f.uri = Text(args, "Uri");
        std::string kind = Text(args, "Kind");
        f.kind = kind == "delay"     ? CAMSIM_FAULT_DELAY
                 : kind == "noreply" ? CAMSIM_FAULT_NOREPLY
                                     : CAMSIM_FAULT_CODE;
        f.value = Int(args, "Value", -2);
        // -1 keeps the fault until it is cleared. A Count of 0 stores nothing but still removes an
        // earlier fault on the same Uri.
        f.remaining = Int(args, "Count", -1);
        if (f.uri.empty() || (kind != "code" && kind != "delay" && kind != "noreply")) {
            Reply(c, id, kFailed, nullptr, nullptr, "fault needs Uri and Kind code|delay|noreply");
            return;
        }
        faults_.Set(f);
        Reply(c, id, 0, nullptr, nullptr, nullptr);
    } else if (cmd == "power") {
        // What the camera's system does beside the configuration service:
        // the journal shows it between the device requests around it.
        std::string action = Text(args, "Action");
        std::string error;
        // Checked ahead of the journal entry, so that only actions a launcher takes are recorded;
        // CamsimPower_Request checks again for its other callers. The entry is made before the
        // request and stays if that fails.
        if (!CamsimPower_Valid(action)) {
            Reply(c, id, kFailed, nullptr, nullptr,
                  "power needs Action reboot, stream-stop, stream-start or address A.B.C.D/N");
            return;
        }
        journal_.Add("camsimctl", "put",
                     action == "reboot" ? "/Core/Power/Reboot" : "/Core/Power/" + action, 0, "",
                     nullptr);
        if (CamsimPower_Request(settings_, action, &error) != 0) {
            Reply(c, id, kFailed, nullptr, nullptr, error.c_str());
            return;
        }
        Log("%s requested by camsimctl", action);
        Reply(c, id, 0, nullptr, nullptr, nullptr);
    } else if (cmd == "interface") {
        // The launcher changed the interface (an address): the record follows.
        state_->TakeInterface(settings_.ifname);
        SaveState();
        cJSON *eth = CamsimState_Find(state_->Device(), "/NetWork/NetAttr/Eth/0", false);
        Reply(c, id, 0, "Result", cJSON_Duplicate(eth, 1), nullptr);
    } else if (cmd == "verify-digest") {
        // The web page's login (camweb): checked against the users held here,
        // as a module's Digest credentials are, without a journal entry.
        WireDoc envelope(cJSON_CreateObject());
        // Builds the envelope shape a module call has, so the same check serves both. Without a
        // Digest an empty object stands in.
        cJSON *a =
            cJSON_AddObjectToObject(cJSON_AddObjectToObject(envelope.get(), "Header"), "Auth");
        cJSON_AddNumberToObject(a, "Method", 2);
        cJSON_AddStringToObject(a, "UserName", Text(args, "UserName"));
        const cJSON *digest = cJSON_GetObjectItem(args, "Digest");
        cJSON_AddItemToObject(a, "Digest",
                              digest ? cJSON_Duplicate(digest, 1) : cJSON_CreateObject());
        std::string user;
        int method = 0;
        const int rc = CamsimAuth_Verify(envelope.get(), auth_, &user, &method);
        Reply(c, id, rc == 0 ? 0 : kRefused, nullptr, nullptr, rc == 0 ? nullptr : "refused");
    } else if (cmd == "fault-clear") {
        // A missing Uri reads as empty, which clears every fault.
        faults_.Clear(Text(args, "Uri"));
        Reply(c, id, 0, nullptr, nullptr, nullptr);
    } else {
        Reply(c, id, kFailed, nullptr, nullptr, "unknown command");
    }
}

// Sends the delayed replies that are due and expires forwarded calls. Run calls it once per round.
void CamsimServer::RunTimers() {
    int64_t now = Wire_MonoMs();
    std::vector<Deferred> due;
    for (size_t i = 0; i < deferred_.size();) {
        if (deferred_[i].due <= now) {
            due.push_back(std::move(deferred_[i]));
            deferred_.erase(deferred_.begin() + static_cast<long>(i));
        } else {
            i++;
        }
    }
    for (Deferred &d : due) {
        // A reply whose connection has closed meanwhile is dropped.
        auto it = conns_.find(d.conn);
        if (it != conns_.end()) Queue(it->second.get(), d.bytes);
    }
    for (auto it = forwards_.begin(); it != forwards_.end();) {
        if (it->second.deadline > now) {
            ++it;
            continue;
        }
        auto ctl = conns_.find(it->second.ctlConn);
        if (ctl != conns_.end())
            Reply(ctl->second.get(), it->second.ctlId, kFailed, nullptr, nullptr,
                  "module did not answer");
        // Once erased, a late answer from the module finds no entry in HandleRestReply, so the
        // client gets just one reply.
        it = forwards_.erase(it);
    }
}
