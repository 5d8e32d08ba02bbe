// Device request channel: one request envelope out, the reply's header checked
// and its "Data" handed back. Called by every device adapter.
#include "bridge/rest_channel.h"

#include <string.h>

#include <atomic>
#include <string>
#include <utility>

#include "bridge/credentials.h"
#include "platform/common_log.h"
#include "platform/common_sys.h"
#include "runtime/log_text.h"
#include "runtime/settings.h"

namespace {

// Set once by the registration, cleared at exit; read by every request thread.
std::atomic<AccessHandle> s_module_handle{nullptr};

// The budget of the request running on this thread (null: none). The
// budget is the request's: only the binding is per thread.
thread_local DeviceBudget *t_budget = nullptr;

const char *MethodText(int method) {
    switch (method) {
    case REST_METHOD_GET: return "get";
    case REST_METHOD_PUT: return "put";
    case REST_METHOD_POST: return "post";
    case REST_METHOD_DELETE: return "delete";
    default: return nullptr;
    }
}

// The reply text at `path`, or null when absent or not a text.
const char *ReplyText(const CommonJson *reply, const char *path) {
    const CommonJson *item = Common_Json_GetItem(reply, path);
    return (item && cJSON_IsString(item)) ? item->valuestring : nullptr;
}

// Builds the envelope, member by member into fresh objects (no path
// lookups); the header goes first because the configuration service reads
// it before the body.
CommonJson *BuildEnvelope(const char *methodText, const char *uri, const AuthResult *auth) {
    JsonPtr root(Common_Json_New());
    CommonJson *header = nullptr;
    CommonJson *a = nullptr;
    CommonJson *digest = nullptr;
    CommonJson *token = nullptr;
    const bool ok = (header = Common_Json_AddObject(root.get(), "Header")) != nullptr &&
                    Common_Json_AddText(header, "Method", methodText) == 0 &&
                    Common_Json_AddText(header, "Uri", uri) == 0 &&
                    (a = Common_Json_AddObject(header, "Auth")) != nullptr &&
                    Common_Json_AddNumber(a, "Method", static_cast<double>(auth->method)) == 0 &&
                    Common_Json_AddText(a, "UserName", auth->userName) == 0 &&
                    Common_Json_AddText(a, "Password", auth->password) == 0 &&
                    (digest = Common_Json_AddObject(a, "Digest")) != nullptr &&
                    Common_Json_AddText(digest, "Realm", auth->realm) == 0 &&
                    Common_Json_AddText(digest, "Qop", auth->qop) == 0 &&
                    Common_Json_AddText(digest, "Nonce", auth->nonce) == 0 &&
                    Common_Json_AddText(digest, "Cnonce", auth->cnonce) == 0 &&
                    Common_Json_AddText(digest, "Uri", auth->uri) == 0 &&
                    Common_Json_AddText(digest, "Response", auth->response) == 0 &&
                    Common_Json_AddText(digest, "Opaque", auth->opaque) == 0 &&
                    Common_Json_AddText(digest, "Nc", auth->nc) == 0 &&
                    Common_Json_AddText(digest, "Method", auth->httpMethod) == 0 &&
                    (token = Common_Json_AddObject(a, "UsernameToken")) != nullptr &&
                    Common_Json_AddText(token, "Nonce", auth->tokenNonce) == 0 &&
                    Common_Json_AddText(token, "Created", auth->tokenCreated) == 0 &&
                    Common_Json_AddText(token, "PasswordDigest", auth->tokenPasswordDigest) == 0 &&
                    Common_Json_AddNumber(header, "IsRemote", 1) == 0;
    return ok ? root.release() : nullptr;
}

// The envelope of the daemon's own requests, one per thread: they all carry
// the internal identity, so only the method, the URI and the body change
// from one to the next (the frame is the one a fresh envelope gives, member
// for member), and building and freeing twenty members a request is saved.
// Built again when the service password changes.
class SelfEnvelope {
public:
    // The envelope for one request; null when this thread's is out already
    // (the caller builds one of its own then) or cannot be made.
    CommonJson *Take(const char *methodText, const char *uri, const AuthResult *auth) {
        if (out_) return nullptr;
        const char *password = auth->password ? auth->password : "";
        if (!root_ || password_ != password) {
            root_.reset(BuildEnvelope(methodText, uri, auth));
            if (!root_) return nullptr;
            password_ = password;
            CommonJson *header = cJSON_GetObjectItemCaseSensitive(root_.get(), "Header");
            method_ = cJSON_GetObjectItemCaseSensitive(header, "Method");
            uri_ = cJSON_GetObjectItemCaseSensitive(header, "Uri");
        } else if (!cJSON_SetValuestring(method_, methodText) || !cJSON_SetValuestring(uri_, uri)) {
            root_.reset();
            return nullptr;
        }
        out_ = true;
        return root_.get();
    }
    // Back after the call, without the request's body.
    void Return() {
        cJSON_DeleteItemFromObjectCaseSensitive(root_.get(), "Data");
        out_ = false;
    }

private:
    JsonPtr root_;
    CommonJson *method_ = nullptr;
    CommonJson *uri_ = nullptr;
    std::string password_;  // the one root_ carries
    bool out_ = false;
};
thread_local SelfEnvelope t_self_envelope;

// This thread's self envelope for the length of one request, or a fresh one.
class EnvelopeLease {
public:
    EnvelopeLease(bool self, const char *methodText, const char *uri, const AuthResult *auth)
        : envelope_(self ? t_self_envelope.Take(methodText, uri, auth) : nullptr),
          self_(envelope_ != nullptr) {
        if (!envelope_) {
            fresh_.reset(BuildEnvelope(methodText, uri, auth));
            envelope_ = fresh_.get();
        }
    }
    ~EnvelopeLease() {
        if (self_) t_self_envelope.Return();
    }
    EnvelopeLease(const EnvelopeLease &) = delete;
    EnvelopeLease &operator=(const EnvelopeLease &) = delete;
    CommonJson *Get() const { return envelope_; }

private:
    JsonPtr fresh_;
    CommonJson *envelope_;
    bool self_;
};

}  // namespace

AccessHandle RestOnvif_ModuleHandle(void) { return s_module_handle.load(); }

void RestOnvif_SetModuleHandle(AccessHandle handle) { s_module_handle.store(handle); }

int RestOnvif_RestMethod(AccessHandle handle, RestRequest *request, CommonJson **result,
                         int timeoutMs) {
    if (result) *result = nullptr;
    if (!request || !request->credentials) {
        LOG_ERR("request or credentials is null\n");
        if (request && request->data) {
            Common_Json_Delete(request->data);
            request->data = nullptr;
        }
        return -1;
    }
    // The body is the channel's from here on, whatever happens.
    JsonPtr body(request->data);
    request->data = nullptr;

    const char *methodText = MethodText(request->method);
    if (!methodText) {
        LOG_ERR("Unknow Method!\n");
        return -1;
    }
    const char *uri = request->uri ? request->uri : "";

    AuthResult *auth = request->credentials;
    const bool self = auth->method == AUTH_METHOD_NONE;
    if (self) Credentials_SetInternal(auth);

    const EnvelopeLease envelope(self, methodText, uri, auth);
    if (!envelope.Get()) return -1;
    if (body) {
        if (Common_Json_AddItem(envelope.Get(), "Data", body.get()) != 0) return -1;
        body.release();  // now part of the envelope
    }

    // Every call waits at least the device time-out (30 s on the camera:
    // the configuration service may be busy saving to flash while it
    // applies a setting), but never past the request's deadline.
    const int minWaitMs = Settings_Get().deviceTimeoutMs;
    int waitMs = timeoutMs < minWaitMs ? minWaitMs : timeoutMs;
    DeviceBudget *budget = t_budget;
    if (budget != nullptr && budget->deadlineMs != 0) {
        const uint64_t now = Common_GetSystemCount64();
        if (now >= budget->deadlineMs) {
            budget->unreachable = true;
            LOG_ERR("\nRestMethod Failed![Method:%s Uri:%s]\n", methodText, LogText(uri).c_str());
            return ACCESS_ERR_TIMEOUT;
        }
        if (budget->deadlineMs - now < static_cast<uint64_t>(waitMs))
            waitMs = static_cast<int>(budget->deadlineMs - now);
    }
    CommonJson *rawReply = nullptr;
    int status = Access_CallFunctions(handle, envelope.Get(), &rawReply, waitMs);
    JsonPtr reply(rawReply);

    if (reply) {
        const char *replyUri = ReplyText(reply.get(), "Header/Uri");
        const char *describe = ReplyText(reply.get(), "Header/Decribe");
        int code = 0;
        Common_Json_GetInt(reply.get(), "Header/Code", &code);
        if (code == ACCESS_ERR_NOT_INIT) {
            LOG_ERR("Model not Init, Try Again Later!\n");
            status = -2;
        } else if (code != 0) {
            LOG_ERR("Access_CallFunctions call failed!  error: uri:%s code:%d decribe:%s\n",
                    replyUri ? LogText(replyUri).c_str() : "NULL", code,
                    describe ? LogText(describe).c_str() : "NULL");
            status = -1;
        }
        // The reply is the channel's own: its Data is handed over, not copied.
        if (result)
            *result = Common_Json_DetachItem(reply.get(), Common_Json_GetItem(reply.get(), "Data"));
    }

    if (status != 0)
        LOG_ERR("\nRestMethod Failed![Method:%s Uri:%s]\n", methodText, LogText(uri).c_str());
    if (budget != nullptr && RestOnvif_IsUnreachableStatus(status)) budget->unreachable = true;
    return status;
}

DeviceBudgetScope::DeviceBudgetScope(DeviceBudget *budget) : previous_(t_budget) {
    t_budget = budget;
}

DeviceBudgetScope::~DeviceBudgetScope() { t_budget = previous_; }

bool RestOnvif_IsUnreachableStatus(int status) {
    return status == ACCESS_ERR_DISCONNECTED || status == ACCESS_ERR_TIMEOUT ||
           status == ACCESS_ERR_NOT_INIT;
}

int RestOnvif_SelfRequest(int method, const char *uri, CommonJson *body, JsonPtr *data,
                          int timeoutMs) {
    AuthResult self;
    memset(&self, 0, sizeof(self));
    RestRequest request;
    memset(&request, 0, sizeof(request));
    request.method = method;
    request.uri = uri;
    request.credentials = &self;
    request.data = body;
    CommonJson *out = nullptr;
    int status = RestOnvif_RestMethod(RestOnvif_ModuleHandle(), &request, &out, timeoutMs);
    FreeAuthResult(&self);
    JsonPtr reply(out);
    if (data) *data = std::move(reply);
    return status;
}

int RestOnvif_RequestUri(const char *uri, int method) {
    if (!uri) return -1;
    if (!*uri) return -2;
    LOG_DBG("method=%d,uri=%s\n", method, uri);
    return RestOnvif_SelfRequest(method, uri, nullptr, nullptr, 3000);
}
