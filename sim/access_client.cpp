// Device access library stand-in: the module side of the connections to the
// configuration service (camsim). Called by the daemon's bridge and alarm intake.
//
// Connections: the module's own (registration, subscriptions, its saved
// configuration; the events and REST calls camsim sends arrive on it) and a
// pool of call connections, each registered for the module's calls alone and
// used by one caller at a time, who sends the call and reads its reply off
// the socket itself: a call costs a send, a wait and a read, with no other
// thread woken on the way.
// Threads: the callers of Access_* (any number at once); the reader thread,
// which owns the module connection's receive side, wakes the callers of
// its frames by call id and reconnects; the dispatcher thread, which runs the
// module's request and event callbacks. The callbacks run apart from the
// reader so that they may make calls of their own (the daemon's REST node
// saves its configuration from inside the request callback) without waiting
// on themselves.
#include "platform/access.h"

#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/access_wire.h"

namespace {

constexpr int kRegisterTimeoutMs = 3000;
constexpr int kControlTimeoutMs = 5000;
constexpr int kDefaultCallTimeoutMs = 30000;
constexpr int kReconnectMs = 200;
constexpr int kReadSliceMs = 200;
// Idle call connections kept: as many as calls that run at once (the
// daemon's wait lane); a call beyond them gets a connection of its own for
// that call.
constexpr size_t kMaxIdleCalls = 16;

// One connection to camsim. The fd closes with the last owner, so a caller
// that is still writing never writes into a reused descriptor.
struct Connection {
    explicit Connection(int f) : fd(f) {}
    ~Connection() { close(fd); }
    int Send(const std::string &bytes) {
        std::lock_guard<std::mutex> guard(writeLock);
        return Wire_WriteAll(fd, bytes);
    }
    const int fd;
    std::mutex writeLock;  // one frame at a time on the stream
};

struct Pending {
    std::condition_variable cv;
    bool done = false;
    int failure = 0;  // set instead of a frame when the connection was lost
    WireDoc frame;
};

// A connection of the call pool. Its descriptor is published under the
// module's poolLock (the stop shuts it down to wake its caller); the rest
// belongs to the one caller that holds it.
struct CallConnection {
    CallConnection() = default;
    CallConnection(const CallConnection &) = delete;
    CallConnection &operator=(const CallConnection &) = delete;
    ~CallConnection() {
        if (fd >= 0) close(fd);
    }
    int fd = -1;
    uint64_t generation = 0;  // the module connection it was opened under
    uint64_t nextId = 1;
    int armedMs = 0;  // its receive time-out, Wire_ReadFrameBy's
    WireDecoder decoder;
    std::string bytes;  // the frame being sent; its room serves the next
};

struct Subscription {
    std::string uri;
    int arg1;
    int arg2;
    AccessEventCb cb;
    void *userData;
};

}  // namespace

struct AccessModule {
    std::string socketPath;
    WireDoc registration;
    AccessRequestCb requestCb = nullptr;
    void *userData = nullptr;

    // Connection, calls in flight, subscriptions and the stop flag: shared by
    // the callers and the reader thread, guarded by `lock`.
    std::mutex lock;
    std::condition_variable stopCv;
    std::shared_ptr<Connection> conn;
    std::map<uint64_t, Pending *> pending;
    std::vector<Subscription> subs;
    uint64_t nextId = 1;
    bool stopping = false;

    // The call pool, guarded by `poolLock` (never held with `lock`): idle
    // connections, the ones out with a caller, and the generation, which
    // rises whenever the module connection is lost (a connection of an older
    // one is closed rather than kept: camsim may have restarted).
    std::mutex poolLock;
    std::condition_variable poolCv;  // the stop waits for the callers out
    std::vector<std::unique_ptr<CallConnection>> idle;
    std::vector<CallConnection *> busy;
    uint64_t generation = 1;
    bool poolStopping = false;

    // Frames for the dispatcher thread, guarded by `jobLock`.
    std::mutex jobLock;
    std::condition_variable jobCv;
    std::deque<WireDoc> jobs;
    bool jobsStopping = false;
    bool releaseOnExit = false;  // Access_Unint ran inside a callback

    std::thread reader;
    std::thread dispatcher;
};

namespace {

// Connects and registers; returns the connection or null. Leftover bytes stay
// in `decoder` for the reader.
std::shared_ptr<Connection> OpenConnection(AccessModule *m, WireDecoder *decoder) {
    int fd = Wire_Connect(m->socketPath);
    if (fd < 0) return nullptr;
    auto conn = std::make_shared<Connection>(fd);
    struct timeval tv = {5, 0};  // a stalled camsim must not block writers forever
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);

    WireDoc frame = Wire_NewFrame(WIRE_REGISTER, 0);
    if (!frame) return nullptr;
    cJSON_AddItemToObject(frame.get(), "Module",
                          cJSON_CreateObjectReference(m->registration->child));
    cJSON_AddStringToObject(frame.get(), "Role", "module");
    std::string bytes;
    if (Wire_Encode(frame.get(), &bytes) < 0 || conn->Send(bytes) < 0) return nullptr;
    WireDoc reply;
    if (Wire_ReadFrame(fd, decoder, &reply, kRegisterTimeoutMs) != 0) return nullptr;
    const cJSON *code = cJSON_GetObjectItemCaseSensitive(reply.get(), "Code");
    if (strcmp(Wire_Type(reply.get()), WIRE_REPLY) != 0 || !cJSON_IsNumber(code) ||
        code->valueint != 0)
        return nullptr;
    return conn;
}

WireDoc SubscribeFrame(uint64_t id, const Subscription &sub) {
    WireDoc frame = Wire_NewFrame(WIRE_SUBSCRIBE, id);
    if (frame) {
        cJSON_AddStringToObject(frame.get(), "Uri", sub.uri.c_str());
        cJSON_AddNumberToObject(frame.get(), "Arg1", sub.arg1);
        cJSON_AddNumberToObject(frame.get(), "Arg2", sub.arg2);
    }
    return frame;
}

void SendFrame(const std::shared_ptr<Connection> &conn, const cJSON *frame) {
    std::string bytes;
    if (conn && frame && Wire_Encode(frame, &bytes) == 0) conn->Send(bytes);
}

// Fails every call in flight; called with m->lock held.
void FailPendingLocked(AccessModule *m, int failure) {
    for (auto &entry : m->pending) {
        entry.second->failure = failure;
        entry.second->done = true;
        entry.second->cv.notify_one();
    }
    m->pending.clear();
}

// Closes the idle call connections; those out with a caller are closed when
// they come back. The new generation's connections are opened afresh.
void FlushCallPool(AccessModule *m) {
    std::vector<std::unique_ptr<CallConnection>> closing;
    std::lock_guard<std::mutex> guard(m->poolLock);
    m->generation++;
    closing.swap(m->idle);
}

void DropConnection(AccessModule *m, int failure) {
    {
        std::lock_guard<std::mutex> guard(m->lock);
        if (m->conn) shutdown(m->conn->fd, SHUT_RDWR);
        m->conn.reset();
        FailPendingLocked(m, failure);
    }
    FlushCallPool(m);
}

// `decoder` holds what arrived behind the registration reply in Access_Init.
void ReaderLoop(AccessModule *m, WireDecoder decoder) {
    std::shared_ptr<Connection> conn;
    {
        std::lock_guard<std::mutex> guard(m->lock);
        conn = m->conn;
    }
    for (;;) {
        {
            std::unique_lock<std::mutex> guard(m->lock);
            if (m->stopping) return;
            if (!conn) {
                m->stopCv.wait_for(guard, std::chrono::milliseconds(kReconnectMs));
                if (m->stopping) return;
            }
        }
        if (!conn) {
            decoder = WireDecoder();
            std::shared_ptr<Connection> fresh = OpenConnection(m, &decoder);
            if (!fresh) continue;
            std::vector<WireDoc> resubscribe;
            {
                std::lock_guard<std::mutex> guard(m->lock);
                if (m->stopping) return;
                m->conn = fresh;
                for (const Subscription &sub : m->subs)
                    resubscribe.push_back(SubscribeFrame(m->nextId++, sub));
            }
            conn = fresh;
            for (const WireDoc &frame : resubscribe) SendFrame(conn, frame.get());
        }

        WireDoc frame;
        int rc = Wire_ReadFrame(conn->fd, &decoder, &frame, kReadSliceMs);
        if (rc == -2) continue;
        const char *type = rc == 0 ? Wire_Type(frame.get()) : "";
        bool job = strcmp(type, WIRE_REST_CALL) == 0 || strcmp(type, WIRE_EVENT) == 0;
        if (rc != 0 || (!job && strcmp(type, WIRE_REPLY) != 0)) {
            // A frame that cannot be parsed, is too large or is not one the
            // service sends leaves the stream out of step: give the
            // connection up and start afresh.
            DropConnection(m, rc == 0 || rc == -3 ? ACCESS_ERR_PROTOCOL : ACCESS_ERR_DISCONNECTED);
            conn.reset();
            continue;
        }
        if (job) {
            std::lock_guard<std::mutex> guard(m->jobLock);
            m->jobs.push_back(std::move(frame));
            m->jobCv.notify_one();
            continue;
        }
        std::lock_guard<std::mutex> guard(m->lock);
        auto it = m->pending.find(Wire_Id(frame.get()));
        if (it == m->pending.end()) continue;  // late reply of a call that timed out
        it->second->frame = std::move(frame);
        it->second->done = true;
        it->second->cv.notify_one();
        m->pending.erase(it);
    }
}

void RunRestCall(AccessModule *m, cJSON *frame) {
    cJSON *request = cJSON_GetObjectItemCaseSensitive(frame, "Request");
    cJSON *reply = nullptr;
    int rc = -1;
    if (m->requestCb && cJSON_IsObject(request)) rc = m->requestCb(m, request, &reply, m->userData);
    WireDoc owned(reply);
    WireDoc answer = Wire_NewFrame(WIRE_REST_REPLY, Wire_Id(frame));
    if (!answer) return;
    cJSON_AddNumberToObject(answer.get(), "Code", rc);
    if (owned) cJSON_AddItemToObject(answer.get(), "Reply", owned.release());
    std::shared_ptr<Connection> conn;
    {
        std::lock_guard<std::mutex> guard(m->lock);
        conn = m->conn;
    }
    std::string bytes;
    if (Wire_Encode(answer.get(), &bytes) < 0) {
        // The module's reply does not fit a frame: answer the failure instead.
        WireDoc failure = Wire_NewFrame(WIRE_REST_REPLY, Wire_Id(frame));
        cJSON_AddNumberToObject(failure.get(), "Code", ACCESS_ERR_PROTOCOL);
        SendFrame(conn, failure.get());
        return;
    }
    if (conn) conn->Send(bytes);
}

void RunEvent(AccessModule *m, cJSON *frame) {
    const cJSON *uri = cJSON_GetObjectItemCaseSensitive(frame, "Uri");
    cJSON *event = cJSON_GetObjectItemCaseSensitive(frame, "Event");
    if (!cJSON_IsString(uri) || !cJSON_IsObject(event)) return;
    std::vector<Subscription> subs;
    {
        std::lock_guard<std::mutex> guard(m->lock);
        subs = m->subs;
    }
    for (const Subscription &sub : subs)
        if (sub.cb && strcasecmp(sub.uri.c_str(), uri->valuestring) == 0)
            sub.cb(m, uri->valuestring, event, nullptr, sub.userData);
}

void DispatcherLoop(AccessModule *m) {
    for (;;) {
        WireDoc frame;
        {
            std::unique_lock<std::mutex> guard(m->jobLock);
            m->jobCv.wait(guard, [m] { return m->jobsStopping || !m->jobs.empty(); });
            if (m->jobsStopping) break;
            frame = std::move(m->jobs.front());
            m->jobs.pop_front();
        }
        if (strcmp(Wire_Type(frame.get()), WIRE_REST_CALL) == 0)
            RunRestCall(m, frame.get());
        else
            RunEvent(m, frame.get());
    }
    bool release;
    {
        std::lock_guard<std::mutex> guard(m->jobLock);
        release = m->releaseOnExit;
    }
    if (release) delete m;
}

// An idle call connection, or a new one not yet opened (fd -1); null once
// the module stops. Either way it counts as out until ReturnCallConnection.
std::unique_ptr<CallConnection> TakeCallConnection(AccessModule *m) {
    std::unique_ptr<CallConnection> c;
    std::lock_guard<std::mutex> guard(m->poolLock);
    if (m->poolStopping) return c;
    if (!m->idle.empty()) {
        c = std::move(m->idle.back());
        m->idle.pop_back();
    } else {
        c.reset(new CallConnection);
        c->generation = m->generation;
    }
    m->busy.push_back(c.get());
    return c;
}

// Back from a caller: kept for the next call when `reusable` and still of
// the current generation, else closed.
void ReturnCallConnection(AccessModule *m, std::unique_ptr<CallConnection> c, bool reusable) {
    // One large frame's room is not kept for the small ones that follow.
    if (c->bytes.capacity() > kKeepRoom) std::string().swap(c->bytes);
    std::unique_ptr<CallConnection> closing;
    std::lock_guard<std::mutex> guard(m->poolLock);
    for (size_t i = 0; i < m->busy.size(); ++i) {
        if (m->busy[i] == c.get()) {
            m->busy[i] = m->busy.back();
            m->busy.pop_back();
            break;
        }
    }
    if (reusable && c->fd >= 0 && !m->poolStopping && c->generation == m->generation &&
        m->idle.size() < kMaxIdleCalls) {
        m->idle.push_back(std::move(c));
    } else {
        closing = std::move(c);
    }
    if (m->poolStopping && m->busy.empty()) m->poolCv.notify_all();
}

// Connects `c` and registers it for the module's calls before `deadline`.
// 0 or an AccessResult.
int OpenCallConnection(AccessModule *m, CallConnection *c, int64_t deadline) {
    int fd = Wire_Connect(m->socketPath);
    if (fd < 0) return ACCESS_ERR_DISCONNECTED;
    {
        std::lock_guard<std::mutex> guard(m->poolLock);
        if (m->poolStopping) {
            close(fd);
            return ACCESS_ERR_DISCONNECTED;
        }
        c->fd = fd;
    }
    WireDoc frame = Wire_NewFrame(WIRE_REGISTER, 0);
    if (!frame) return ACCESS_ERR_DISCONNECTED;
    cJSON_AddItemToObject(frame.get(), "Module",
                          cJSON_CreateObjectReference(m->registration->child));
    cJSON_AddStringToObject(frame.get(), "Role", "calls");
    if (Wire_Encode(frame.get(), &c->bytes) < 0) return ACCESS_ERR_PROTOCOL;
    int rc = Wire_WriteAllBy(fd, c->bytes, deadline);
    if (rc != 0) return rc == -2 ? ACCESS_ERR_TIMEOUT : ACCESS_ERR_DISCONNECTED;
    WireDoc reply;
    rc = Wire_ReadFrameBy(fd, &c->decoder, &reply, deadline, &c->armedMs);
    if (rc == -2) return ACCESS_ERR_TIMEOUT;
    if (rc != 0) return rc == -3 ? ACCESS_ERR_PROTOCOL : ACCESS_ERR_DISCONNECTED;
    const cJSON *code = cJSON_GetObjectItemCaseSensitive(reply.get(), "Code");
    if (strcmp(Wire_Type(reply.get()), WIRE_REPLY) != 0 || !cJSON_IsNumber(code) ||
        code->valueint != 0)
        return ACCESS_ERR_DISCONNECTED;
    return ACCESS_OK;
}

// Sends `request` as a call on `c` and reads its reply frame. *reusable
// tells whether the stream is still in step afterwards.
int CallOn(AccessModule *m, CallConnection *c, const cJSON *request, WireDoc *reply,
           int64_t deadline, bool *reusable) {
    *reusable = false;
    if (c->fd < 0) {
        int rc = OpenCallConnection(m, c, deadline);
        if (rc != ACCESS_OK) return rc;
    }
    const uint64_t id = c->nextId++;
    WireDoc frame = Wire_NewFrame(WIRE_CALL, id);
    if (!frame) return ACCESS_ERR_PARAM;
    cJSON_AddItemToObject(frame.get(), "Request", cJSON_CreateObjectReference(request->child));
    if (Wire_Encode(frame.get(), &c->bytes) < 0) {
        *reusable = true;  // nothing was sent
        return ACCESS_ERR_PROTOCOL;
    }
    int rc = Wire_WriteAllBy(c->fd, c->bytes, deadline);
    if (rc != 0) return rc == -2 ? ACCESS_ERR_TIMEOUT : ACCESS_ERR_DISCONNECTED;
    // A call that times out gives its connection up with it: its late reply
    // would otherwise be read by the next call.
    rc = Wire_ReadFrameBy(c->fd, &c->decoder, reply, deadline, &c->armedMs);
    if (rc == -2) return ACCESS_ERR_TIMEOUT;
    if (rc != 0) return rc == -3 ? ACCESS_ERR_PROTOCOL : ACCESS_ERR_DISCONNECTED;
    // Only the reply to this call comes on the connection; anything else
    // leaves the stream out of step.
    if (strcmp(Wire_Type(reply->get()), WIRE_REPLY) != 0 || Wire_Id(reply->get()) != id) {
        reply->reset();
        return ACCESS_ERR_PROTOCOL;
    }
    *reusable = true;
    return ACCESS_OK;
}

// A call through the pool: fails at once while the module connection is
// down, as the calls on it did.
int PoolCall(AccessModule *m, const cJSON *request, WireDoc *reply, int timeoutMs) {
    const int64_t deadline = Wire_MonoMs() + timeoutMs;
    {
        std::lock_guard<std::mutex> guard(m->lock);
        if (!m->conn || m->stopping) return ACCESS_ERR_DISCONNECTED;
    }
    std::unique_ptr<CallConnection> c = TakeCallConnection(m);
    if (!c) return ACCESS_ERR_DISCONNECTED;
    bool reusable = false;
    int rc = CallOn(m, c.get(), request, reply, deadline, &reusable);
    ReturnCallConnection(m, std::move(c), reusable);
    return rc;
}

// Sends `frame` (its "Id" is filled in here) on the module connection and
// waits for the reader to hand over the reply frame.
int Transact(AccessModule *m, cJSON *frame, WireDoc *reply, int timeoutMs) {
    Pending pending;
    std::shared_ptr<Connection> conn;
    uint64_t id;
    {
        std::lock_guard<std::mutex> guard(m->lock);
        if (!m->conn || m->stopping) return ACCESS_ERR_DISCONNECTED;
        conn = m->conn;
        id = m->nextId++;
    }
    cJSON_ReplaceItemInObjectCaseSensitive(frame, "Id",
                                           cJSON_CreateNumber(static_cast<double>(id)));
    std::string bytes;
    if (Wire_Encode(frame, &bytes) < 0) return ACCESS_ERR_PROTOCOL;
    {
        std::lock_guard<std::mutex> guard(m->lock);
        if (m->conn != conn) return ACCESS_ERR_DISCONNECTED;
        m->pending[id] = &pending;
    }
    if (conn->Send(bytes) < 0) {
        std::lock_guard<std::mutex> guard(m->lock);
        if (!pending.done) m->pending.erase(id);
        return ACCESS_ERR_DISCONNECTED;
    }
    std::unique_lock<std::mutex> guard(m->lock);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pending.done) {
        if (pending.cv.wait_until(guard, deadline) == std::cv_status::timeout && !pending.done) {
            m->pending.erase(id);
            return ACCESS_ERR_TIMEOUT;
        }
    }
    if (pending.failure) return pending.failure;
    *reply = std::move(pending.frame);
    return ACCESS_OK;
}

int ReplyCode(const cJSON *frame) {
    const cJSON *code = cJSON_GetObjectItemCaseSensitive(frame, "Code");
    return cJSON_IsNumber(code) ? code->valueint : ACCESS_ERR_PROTOCOL;
}

// The object `name` taken out of `frame`; null when absent or not an object.
cJSON *DetachObject(cJSON *frame, const char *name) {
    if (!cJSON_IsObject(cJSON_GetObjectItemCaseSensitive(frame, name))) return nullptr;
    return cJSON_DetachItemFromObjectCaseSensitive(frame, name);
}

}  // namespace

int Access_Init(AccessHandle *handle, const CommonJson *reg, int flags, AccessRequestCb cb,
                void *userData) {
    (void)flags;
    if (!handle) return ACCESS_ERR_PARAM;
    *handle = nullptr;
    if (!cJSON_IsObject(reg)) return ACCESS_ERR_PARAM;
    const cJSON *name = cJSON_GetObjectItem(reg, "ModuleName");
    if (!cJSON_IsString(name) || !name->valuestring[0]) return ACCESS_ERR_PARAM;

    std::unique_ptr<AccessModule> m(new AccessModule);
    const char *path = getenv("CAMSIM_SOCKET");
    m->socketPath = path && *path ? path : WIRE_DEFAULT_SOCKET;
    m->registration.reset(cJSON_Duplicate(reg, 1));
    if (!m->registration) return ACCESS_ERR_PARAM;
    m->requestCb = cb;
    m->userData = userData;

    // Registration must be answered before the module counts as initialised,
    // so that a start-up without camsim fails and is retried by the caller.
    WireDecoder decoder;
    std::shared_ptr<Connection> conn = OpenConnection(m.get(), &decoder);
    if (!conn) return ACCESS_ERR_DISCONNECTED;
    m->conn = conn;
    conn.reset();
    AccessModule *raw = m.get();
    // The reader goes on with the registration's decoder: a REST call may
    // follow the registration reply in the same read.
    // The handle is stored before the library threads start, so that a
    // callback reading the caller's handle variable is ordered after it.
    *handle = m.release();
    raw->dispatcher = std::thread(DispatcherLoop, raw);
    raw->reader = std::thread(ReaderLoop, raw, std::move(decoder));
    return ACCESS_OK;
}

int Access_Unint(AccessHandle *handle) {
    if (!handle || !*handle) return ACCESS_ERR_PARAM;
    AccessModule *m = *handle;
    {
        std::lock_guard<std::mutex> guard(m->lock);
        m->stopping = true;
        if (m->conn) shutdown(m->conn->fd, SHUT_RDWR);
        FailPendingLocked(m, ACCESS_ERR_DISCONNECTED);
        m->stopCv.notify_all();
    }
    {
        // Callers out on the pool are woken by their connection's shutdown
        // and come back before the module goes.
        std::unique_lock<std::mutex> guard(m->poolLock);
        m->poolStopping = true;
        for (CallConnection *c : m->busy)
            if (c->fd >= 0) shutdown(c->fd, SHUT_RDWR);
        m->idle.clear();
        m->poolCv.wait(guard, [m] { return m->busy.empty(); });
    }
    if (m->reader.joinable()) m->reader.join();
    m->conn.reset();
    *handle = nullptr;
    bool self = m->dispatcher.get_id() == std::this_thread::get_id();
    {
        std::lock_guard<std::mutex> guard(m->jobLock);
        m->jobsStopping = true;
        m->jobs.clear();
        m->releaseOnExit = self;
        m->jobCv.notify_all();
    }
    if (self) {
        // Released from inside a callback: the dispatcher cannot wait for
        // itself, so it frees the module when the callback has returned.
        m->dispatcher.detach();
        return ACCESS_OK;
    }
    m->dispatcher.join();
    delete m;
    return ACCESS_OK;
}

int Access_CallFunctions(AccessHandle handle, const CommonJson *request, CommonJson **reply,
                         int timeoutMs) {
    if (reply) *reply = nullptr;
    if (!handle || !cJSON_IsObject(request)) return ACCESS_ERR_PARAM;
    WireDoc answer;
    int rc = PoolCall(handle, request, &answer, timeoutMs > 0 ? timeoutMs : kDefaultCallTimeoutMs);
    if (rc != ACCESS_OK) return rc;
    rc = ReplyCode(answer.get());
    if (rc != ACCESS_OK) return rc;  // ACCESS_ERR_AUTH and other refusals come without a reply
    cJSON *envelope = DetachObject(answer.get(), "Reply");
    if (!envelope) return ACCESS_ERR_PROTOCOL;  // success without an envelope
    if (reply)
        *reply = envelope;
    else
        cJSON_Delete(envelope);
    return ACCESS_OK;
}

int Access_SubscribeEvent(AccessHandle handle, const char *uri, int arg1, int arg2,
                          AccessEventCb cb, void *userData) {
    if (!handle || !uri || !*uri || !cb) return ACCESS_ERR_PARAM;
    Subscription sub{uri, arg1, arg2, cb, userData};
    {
        std::lock_guard<std::mutex> guard(handle->lock);
        handle->subs.push_back(sub);
    }
    // Kept even while disconnected: the reader subscribes again after every
    // reconnection.
    WireDoc frame = SubscribeFrame(0, sub);
    if (!frame) return ACCESS_ERR_PARAM;
    WireDoc answer;
    int rc = Transact(handle, frame.get(), &answer, kControlTimeoutMs);
    if (rc == ACCESS_ERR_DISCONNECTED) return ACCESS_OK;
    return rc == ACCESS_OK ? ReplyCode(answer.get()) : rc;
}

static int LoadConfig(AccessHandle handle, int type, CommonJson **config) {
    if (config) *config = nullptr;
    if (!handle || !config) return ACCESS_ERR_PARAM;
    WireDoc frame = Wire_NewFrame(WIRE_LOAD_CONFIG, 0);
    if (!frame) return ACCESS_ERR_PARAM;
    cJSON_AddNumberToObject(frame.get(), "ConfigType", type);
    WireDoc answer;
    int rc = Transact(handle, frame.get(), &answer, kControlTimeoutMs);
    if (rc != ACCESS_OK) return rc;
    rc = ReplyCode(answer.get());
    if (rc != ACCESS_OK) return rc;
    *config = DetachObject(answer.get(), "Config");
    return *config ? ACCESS_OK : ACCESS_ERR_NO_CONFIG;
}

int Access_LoadConfigByType(AccessHandle handle, int type, CommonJson **config) {
    return LoadConfig(handle, type, config);
}

int Access_LoadConfig(AccessHandle handle, CommonJson **config) {
    return LoadConfig(handle, 0, config);
}

int Access_SaveConfig(AccessHandle handle, const CommonJson *config) {
    if (!handle || !cJSON_IsObject(config)) return ACCESS_ERR_PARAM;
    WireDoc frame = Wire_NewFrame(WIRE_SAVE_CONFIG, 0);
    if (!frame) return ACCESS_ERR_PARAM;
    cJSON_AddItemToObject(frame.get(), "Config", cJSON_CreateObjectReference(config->child));
    WireDoc answer;
    int rc = Transact(handle, frame.get(), &answer, kControlTimeoutMs);
    return rc == ACCESS_OK ? ReplyCode(answer.get()) : rc;
}
