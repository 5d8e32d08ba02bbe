// Test fake: the in-memory configuration service behind the access library's
// interface. Used by the unit tests through tests/support/fake_access.cpp.
#include "tests/support/fake_camera.h"

#include <ctype.h>
#include <stdlib.h>
#include <strings.h>

#include <atomic>

namespace {

// Keeps the device objects, injected faults, call journal and module callbacks of one camera under
// a single mutex. The constructor publishes the instance here, where the access functions find it.
// HandleCall journals a request first, then answers from the responder, a fault or the stored
// objects, in that order. The responder and the module's callbacks are copied under the lock and
// run after its release, because they may call back into the camera and the mutex is not
// recursive. Stored documents are handed out as duplicates that the receiver owns.
std::atomic<FakeCamera *> s_current{nullptr};

// Any non-null value serves as the module handle: the fake ignores it.
AccessModule *const kHandle = reinterpret_cast<AccessModule *>(0x1);

std::string Text(const CommonJson *json, const char *path) {
    // Zeroed first, so a null document or a path that writes nothing gives an empty string.
    char buf[1024] = {0};
    if (json) Common_Json_GetText(json, path, buf, sizeof(buf));
    return buf;
}

CommonJson *Reply(const std::string &uri, int code, const CommonJson *data) {
    CommonJson *out = Common_Json_New();
    Common_Json_SetText(out, "Header/Uri", uri.c_str());
    Common_Json_SetInt(out, "Header/Code", code);
    Common_Json_SetText(out, "Header/Decribe", code == 0 ? "Success" : "fake camera fault");
    // Duplicated so that freeing the reply leaves the stored object intact. With null data the
    // envelope has no "Data" member at all.
    if (data) Common_Json_AddItem(out, "Data", Common_Json_Duplicate(data));
    return out;
}

std::string Lower(const std::string &text) {
    std::string out = text;
    // The unsigned char cast matters: tolower is undefined for negative values, which a plain char
    // can hold.
    for (char &c : out) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

FakeCamera::FakeCamera() : defaults_(Common_Json_New()) { s_current.store(this); }

FakeCamera::~FakeCamera() { s_current.store(nullptr); }

FakeCamera *FakeCamera::Current() { return s_current.load(); }

void FakeCamera::Set(const std::string &uri, const std::string &json) {
    std::lock_guard<std::mutex> lock(mu_);
    objects_[uri].reset(Common_Json_Parse(json.c_str()));
}

JsonPtr FakeCamera::Object(const std::string &uri) const {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = objects_.find(uri);
    // An entry can exist with a null pointer, since HandleCall creates one for an unknown URI, so
    // both the entry and its pointer are tested.
    return JsonPtr(it != objects_.end() && it->second ? Common_Json_Duplicate(it->second.get())
                                                      : nullptr);
}

void FakeCamera::Fail(const std::string &uri, int code, const std::string &method) {
    std::lock_guard<std::mutex> lock(mu_);
    // Without a method the key starts with the space: Fail("/a", -1) stores " /a", Fail("/a", -1,
    // "GET") stores "get /a". Fail and FailCall share the map, so the later one replaces the
    // earlier under the same key.
    faults_[Lower(method) + " " + uri] = Fault{true, code};
}

void FakeCamera::FailCall(const std::string &uri, int status, const std::string &method) {
    std::lock_guard<std::mutex> lock(mu_);
    faults_[Lower(method) + " " + uri] = Fault{false, status};
}

void FakeCamera::Heal(const std::string &uri) {
    std::lock_guard<std::mutex> lock(mu_);
    for (auto it = faults_.begin(); it != faults_.end();) {
        // The URI starts after the first space. For " /a" the space is at 0, so the text from 1 is
        // compared, and "get /a" also yields "/a".
        if (it->first.substr(it->first.find(' ') + 1) == uri)
            it = faults_.erase(it);
        else
            ++it;
    }
}

void FakeCamera::SetResponder(Responder responder) {
    std::lock_guard<std::mutex> lock(mu_);
    responder_ = std::move(responder);
}

std::vector<std::string> FakeCamera::Journal() const {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<std::string> out;
    // The method appears as the request spelled it, not in lower case.
    for (const Call &c : calls_) out.push_back(c.method + " " + c.uri);
    return out;
}

std::vector<JsonPtr> FakeCamera::Puts(const std::string &uri) const {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<JsonPtr> out;
    for (const Call &c : calls_) {
        if (strcasecmp(c.method.c_str(), "put") != 0 || c.uri != uri) continue;
        const CommonJson *data = Common_Json_GetItem(c.request.get(), "Data");
        out.emplace_back(data ? Common_Json_Duplicate(data) : nullptr);
    }
    return out;
}

JsonPtr FakeCamera::LastRequest() const {
    std::lock_guard<std::mutex> lock(mu_);
    if (calls_.empty() || !calls_.back().request) return nullptr;
    return JsonPtr(Common_Json_Duplicate(calls_.back().request.get()));
}

int FakeCamera::LastTimeout() const {
    std::lock_guard<std::mutex> lock(mu_);
    return calls_.empty() ? -1 : calls_.back().timeoutMs;
}

void FakeCamera::ClearJournal() {
    std::lock_guard<std::mutex> lock(mu_);
    calls_.clear();
}

void FakeCamera::SetSavedConfig(const char *json) {
    std::lock_guard<std::mutex> lock(mu_);
    saved_.reset(json ? Common_Json_Parse(json) : nullptr);
}

void FakeCamera::SetPlatformDefaults(const char *json) {
    std::lock_guard<std::mutex> lock(mu_);
    defaults_.reset(json ? Common_Json_Parse(json) : nullptr);
}

void FakeCamera::SetSaveResult(int status) {
    std::lock_guard<std::mutex> lock(mu_);
    saveResult_ = status;
}

std::string FakeCamera::SavedConfig() const {
    std::lock_guard<std::mutex> lock(mu_);
    if (!saved_) return "";
    char *text = Common_Json_Print(saved_.get());
    std::string out = text ? text : "";
    // The printed text is a heap string that this caller must release.
    free(text);
    return out;
}

int FakeCamera::Saves() const {
    std::lock_guard<std::mutex> lock(mu_);
    return saves_;
}

bool FakeCamera::Registered() const {
    std::lock_guard<std::mutex> lock(mu_);
    return moduleCb_ != nullptr;
}

int FakeCamera::CallModule(const std::string &requestJson, JsonPtr *reply) {
    AccessRequestCb cb;
    void *userData;
    {
        std::lock_guard<std::mutex> lock(mu_);
        cb = moduleCb_;
        userData = moduleUserData_;
    }
    // The lock is already released here, so the callback can make access calls that lock the same
    // mutex.
    if (!cb) return -1;
    JsonPtr request(Common_Json_Parse(requestJson.c_str()));
    CommonJson *out = nullptr;
    int callCtx = 0;
    int ret = cb(&callCtx, request.get(), reply ? &out : nullptr, userData);
    // Takes ownership of the callback's reply and frees what *reply held before; it becomes null
    // when the callback set none.
    if (reply) reply->reset(out);
    return ret;
}

int FakeCamera::SendEvent(const std::string &uri, const std::string &eventJson) {
    std::pair<AccessEventCb, void *> target{nullptr, nullptr};
    {
        std::lock_guard<std::mutex> lock(mu_);
        auto it = events_.find(uri);
        if (it != events_.end()) target = it->second;
    }
    // A null callback stored for the URI counts as no subscription.
    if (!target.first) return -1;
    JsonPtr event(Common_Json_Parse(eventJson.c_str()));
    int callCtx = 0;
    return target.first(&callCtx, uri.c_str(), event.get(), nullptr, target.second);
}

int FakeCamera::HandleCall(const CommonJson *request, CommonJson **reply, int timeoutMs) {
    if (reply) *reply = nullptr;
    const std::string method = Text(request, "Header/Method");
    const std::string uri = Text(request, "Header/Uri");
    Responder responder;
    {
        std::lock_guard<std::mutex> lock(mu_);
        // Recorded before any answer is chosen, so calls that fail or go to the responder are in
        // the journal too.
        calls_.push_back(Call{
            method, uri, JsonPtr(request ? Common_Json_Duplicate(request) : nullptr), timeoutMs});
        responder = responder_;
    }
    if (responder) return responder(request, reply, timeoutMs);

    std::lock_guard<std::mutex> lock(mu_);
    auto fault = faults_.find(Lower(method) + " " + uri);
    // A fault for the exact method wins over one for any method: with "get /a" and " /a" both set,
    // a get uses the first and a put the second.
    if (fault == faults_.end()) fault = faults_.find(" " + uri);
    if (fault != faults_.end()) {
        // A FailCall fault returns its status with *reply still null. A Fail fault returns 0 and
        // puts its code in the envelope, so a caller has to check both. Either way the stored
        // object is left unchanged, even by a put.
        if (!fault->second.replyCode) return fault->second.value;
        if (reply) *reply = Reply(uri, fault->second.value, nullptr);
        return 0;
    }
    // A reference into the map, so a first put can fill the entry in place; an unknown URI gains a
    // null entry here.
    JsonPtr &object = objects_[uri];
    const CommonJson *data = Common_Json_GetItem(request, "Data");
    if (strcasecmp(method.c_str(), "put") == 0 && data) {
        if (!object) object.reset(Common_Json_New());
        JsonOper_MergeObj(object.get(), data, 0);
    }
    const bool get = strcasecmp(method.c_str(), "get") == 0;
    // Only a get carries Data back; a put or other method is answered with the header alone.
    if (reply) *reply = Reply(uri, 0, get ? object.get() : nullptr);
    return 0;
}

int FakeCamera::HandleInit(AccessHandle *handle, AccessRequestCb cb, void *userData) {
    std::lock_guard<std::mutex> lock(mu_);
    moduleCb_ = cb;
    moduleUserData_ = userData;
    *handle = kHandle;
    return 0;
}

int FakeCamera::HandleSubscribe(const char *uri, AccessEventCb cb, void *userData) {
    std::lock_guard<std::mutex> lock(mu_);
    // One callback per URI: a later subscription replaces the earlier one. A null URI is filed
    // under the empty string.
    events_[uri ? uri : ""] = {cb, userData};
    return 0;
}

int FakeCamera::HandleLoadConfig(int type, CommonJson **config) {
    std::lock_guard<std::mutex> lock(mu_);
    // Missing defaults still answer success with a null *config, unlike a missing saved
    // configuration, which is an error.
    if (type == 1) {
        *config = defaults_ ? Common_Json_Duplicate(defaults_.get()) : nullptr;
        return 0;
    }
    if (!saved_) return ACCESS_ERR_NO_CONFIG;
    *config = Common_Json_Duplicate(saved_.get());
    return 0;
}

int FakeCamera::HandleSaveConfig(const CommonJson *config) {
    std::lock_guard<std::mutex> lock(mu_);
    // Counted before the result is decided, so Saves() includes refused saves.
    saves_++;
    if (saveResult_ != 0) return saveResult_;
    // Saving null clears the stored configuration, and the next load answers ACCESS_ERR_NO_CONFIG.
    saved_.reset(config ? Common_Json_Duplicate(config) : nullptr);
    return 0;
}
