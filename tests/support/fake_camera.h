// Test fake: the camera's configuration service in memory, behind the device
// access library's interface (platform/access.h, implemented over it in
// tests/support/fake_access.cpp). Unit test programs link it in place of the
// access library stand-in, so the daemon's code runs unchanged. One
// FakeCamera is live at a time; without one every call fails as disconnected.
//
//   FakeCamera cam;                                      // installs itself
//   cam.Set("/Core/Version", R"({"DeviceName":"Lobby"})");   // a get answers it
//   cam.Fail("/Core/Time/AllTime", -1);                  // reply code; 0 = no Data
//   ... run a handler ...
//   cam.Journal();             // {"get /Core/Version", "put /Core/DeviceName"}
//   cam.Puts("/Core/DeviceName")[0];                     // Data of that put
//
// Defaults: "get" answers the object stored for the URI (exact text, query
// included; no object: success without Data), "put" merges its Data into the
// stored object, any other method answers success. Credentials are not
// checked ("/Access/UserCfg" answers success) unless a fault says otherwise.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/access.h"
#include "platform/common_json.h"

class FakeCamera {
public:
    FakeCamera();
    ~FakeCamera();
    FakeCamera(const FakeCamera &) = delete;
    FakeCamera &operator=(const FakeCamera &) = delete;

    // The live camera, or null.
    static FakeCamera *Current();

    // ---- device objects ---------------------------------------------------
    // Replaces the object a "get" of `uri` answers.
    void Set(const std::string &uri, const std::string &json);
    // A copy of the stored object, or null.
    JsonPtr Object(const std::string &uri) const;
    // Calls of `uri` answer "Header/Code" `code` (0: success without Data);
    // with `method` ("get", "put", ...) only calls of that method.
    void Fail(const std::string &uri, int code, const std::string &method = "");
    // Calls of `uri` return `status` without a reply (ACCESS_ERR_AUTH,
    // ACCESS_ERR_TIMEOUT, ...); `method` as for Fail.
    void FailCall(const std::string &uri, int status, const std::string &method = "");
    // Removes the faults of `uri`, whatever their method.
    void Heal(const std::string &uri);
    // Answers every call in place of the objects (the journal still records
    // it): the access call's return value, *reply as the library would set it.
    using Responder =
        std::function<int(const CommonJson *request, CommonJson **reply, int timeoutMs)>;
    void SetResponder(Responder responder);

    // ---- what the daemon sent ---------------------------------------------
    // "method uri" of every call, in order.
    std::vector<std::string> Journal() const;
    // The Data of every put of `uri` (null for a put without Data).
    std::vector<JsonPtr> Puts(const std::string &uri) const;
    // The whole envelope and the time-out of the last call (null / -1 before any).
    JsonPtr LastRequest() const;
    int LastTimeout() const;
    void ClearJournal();

    // ---- the module's own configuration (Access_LoadConfig & co) ----------
    // The saved configuration; null: none saved (a load answers
    // ACCESS_ERR_NO_CONFIG).
    void SetSavedConfig(const char *json);
    // The type-1 defaults (default "{}").
    void SetPlatformDefaults(const char *json);
    // What Access_SaveConfig returns (default 0; non-zero saves nothing).
    void SetSaveResult(int status);
    // Compact text of the saved configuration, "" when none.
    std::string SavedConfig() const;
    int Saves() const;

    // ---- the module as the configuration service sees it ------------------
    bool Registered() const;
    // Calls the module's REST node (the request callback of Access_Init) with
    // `requestJson`; *reply receives its reply (may be null). The callback's
    // return value, or -1 when no module registered.
    int CallModule(const std::string &requestJson, JsonPtr *reply);
    // Delivers an event to the callback of Access_SubscribeEvent for `uri`.
    int SendEvent(const std::string &uri, const std::string &eventJson);

    // ---- the access library's entry points (tests/support/fake_access.cpp)
    int HandleCall(const CommonJson *request, CommonJson **reply, int timeoutMs);
    int HandleInit(AccessHandle *handle, AccessRequestCb cb, void *userData);
    int HandleSubscribe(const char *uri, AccessEventCb cb, void *userData);
    int HandleLoadConfig(int type, CommonJson **config);
    int HandleSaveConfig(const CommonJson *config);

private:
    struct Call {
        std::string method;
        std::string uri;
        JsonPtr request;
        int timeoutMs;
    };
    struct Fault {
        bool replyCode;  // true: a reply with `value` as its code; false: the call returns `value`
        int value;
    };

    mutable std::mutex mu_;
    std::map<std::string, JsonPtr> objects_;
    // Keyed by "method uri", the method lower case or empty for any.
    std::map<std::string, Fault> faults_;
    std::vector<Call> calls_;
    Responder responder_;
    JsonPtr saved_;
    JsonPtr defaults_;
    int saveResult_ = 0;
    int saves_ = 0;
    AccessRequestCb moduleCb_ = nullptr;
    void *moduleUserData_ = nullptr;
    std::map<std::string, std::pair<AccessEventCb, void *>> events_;
};
