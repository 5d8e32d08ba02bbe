// Test fakes of the time and network action tests: a configuration service
// behind the request channel's call hook (objects per URI, every call
// recorded), a main loop that records configuration merges, and a parsed
// SOAP request. Used by date_time_test.cpp and network_test.cpp.
#pragma once

#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <mxml.h>

#include "bridge/rest_channel.h"
#include "platform/common_json.h"
#include "runtime/manager.h"
#include "runtime/mq.h"
#include "soap/action_table.h"
#include "soap/auth.h"
#include "tests/support/soap_client.h"

namespace fake {

inline std::string Print(const CommonJson *json) {
    if (!json) return "null";
    char *text = Common_Json_Print(json);
    std::string out = text ? text : "null";
    free(text);
    return out;
}

struct Call {
    std::string method;
    std::string uri;
    JsonPtr data;  // the request's "Data", or null
};

// The camera's configuration service: "get" returns the object stored for the
// URI, "put" merges the request's Data into it. URIs in `failing` answer code -1.
class Camera {
public:
    Camera() {
        current() = this;
        RestOnvif_SetCallHook(&Camera::Hook);
    }
    ~Camera() {
        RestOnvif_SetCallHook(nullptr);
        current() = nullptr;
    }
    Camera(const Camera &) = delete;
    Camera &operator=(const Camera &) = delete;

    void Set(const std::string &uri, const char *json) {
        std::lock_guard<std::mutex> lock(mu_);
        objects_[uri].reset(Common_Json_Parse(json));
    }
    void Fail(const std::string &uri) {
        std::lock_guard<std::mutex> lock(mu_);
        failing_.insert(uri);
    }
    // Copies of the puts made to `uri`, in order.
    std::vector<JsonPtr> Puts(const std::string &uri) {
        std::lock_guard<std::mutex> lock(mu_);
        std::vector<JsonPtr> out;
        for (const Call &c : calls_)
            if (c.method == "put" && c.uri == uri)
                out.emplace_back(c.data ? Common_Json_Duplicate(c.data.get()) : nullptr);
        return out;
    }
    // "method uri" of every call, in order.
    std::vector<std::string> Journal() {
        std::lock_guard<std::mutex> lock(mu_);
        std::vector<std::string> out;
        for (const Call &c : calls_) out.push_back(c.method + " " + c.uri);
        return out;
    }

private:
    static Camera *&current() {
        static Camera *cam = nullptr;
        return cam;
    }

    static int Hook(AccessHandle, const CommonJson *request, CommonJson **reply, int) {
        Camera *self = current();
        if (!self) return ACCESS_ERR_DISCONNECTED;
        char method[16] = {0};
        char uri[256] = {0};
        Common_Json_GetText(request, "Header/Method", method, sizeof(method));
        Common_Json_GetText(request, "Header/Uri", uri, sizeof(uri));
        const CommonJson *data = Common_Json_GetItem(request, "Data");

        std::lock_guard<std::mutex> lock(self->mu_);
        Call call;
        call.method = method;
        call.uri = uri;
        call.data.reset(data ? Common_Json_Duplicate(data) : nullptr);
        self->calls_.push_back(std::move(call));

        CommonJson *out = Common_Json_New();
        Common_Json_SetText(out, "Header/Uri", uri);
        if (self->failing_.count(uri)) {
            Common_Json_SetInt(out, "Header/Code", -1);
            Common_Json_SetText(out, "Header/Decribe", "failing on purpose");
            *reply = out;
            return 0;
        }
        Common_Json_SetInt(out, "Header/Code", 0);
        JsonPtr &obj = self->objects_[uri];
        if (strcmp(method, "put") == 0 && data) {
            if (!obj) obj.reset(Common_Json_New());
            JsonOper_MergeObj(obj.get(), data, 0);
        } else if (strcmp(method, "get") == 0 && obj) {
            Common_Json_AddItem(out, "Data", Common_Json_Duplicate(obj.get()));
        }
        *reply = out;
        return 0;
    }

    std::mutex mu_;
    std::map<std::string, JsonPtr> objects_;
    std::set<std::string> failing_;
    std::vector<Call> calls_;
};

// A running main loop whose request handler records every configuration
// merge (kind 3) as JSON text; installed as the manager's queue.
class MainLoop {
public:
    MainLoop() {
        current() = this;
        EXPECT_EQ(Mq_Init(&mq_, 0), 0);
        loop_ = std::thread([this] { Mq_MsgLoop(mq_, &OnTimer, &OnMsg, &OnReq); });
        // Mq_Request works once the loop has installed its handler.
        for (int i = 0; i < 500; i++) {
            int32_t result = -1;
            if (Mq_Request(mq_, -1, nullptr, 0, &result, nullptr, 0) == 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        s_onvif_mgr_ct.mqHandle.store(mq_);
    }
    ~MainLoop() {
        s_onvif_mgr_ct.mqHandle.store(nullptr);
        Mq_QuitLoop(mq_);
        loop_.join();
        Mq_Uninit(&mq_);
        current() = nullptr;
    }
    MainLoop(const MainLoop &) = delete;
    MainLoop &operator=(const MainLoop &) = delete;

    std::vector<std::string> Merges() {
        std::lock_guard<std::mutex> lock(mu_);
        return merges_;
    }

private:
    static MainLoop *&current() {
        static MainLoop *loop = nullptr;
        return loop;
    }
    static void OnTimer(uint32_t) {}
    static void OnMsg(uint32_t, void *, uint32_t) {}
    static void OnReq(int kind, void *req, int, int32_t *result, void *, int) {
        MainLoop *self = current();
        if (kind == ONVIF_REQ_MERGE_CFG && self) {
            std::lock_guard<std::mutex> lock(self->mu_);
            self->merges_.push_back(Print(static_cast<const CommonJson *>(req)));
        }
        if (result) *result = 0;
    }

    MqHandle *mq_ = nullptr;
    std::thread loop_;
    std::mutex mu_;
    std::vector<std::string> merges_;
};

// A SOAP request parsed as the dispatcher parses it.
class Request {
public:
    explicit Request(const std::string &actionXml) {
        body_ =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
            "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\""
            " xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\""
            " xmlns:tt=\"http://www.onvif.org/ver10/schema\"><s:Body>" +
            actionXml + "</s:Body></s:Envelope>";
        memset(&auth_, 0, sizeof(auth_));
        memset(&entry_, 0, sizeof(entry_));
        memset(&detail_, 0, sizeof(detail_));
        id_ = XmlParserActionAndDetail(body_.c_str(), static_cast<int>(body_.size()), &auth_,
                                       &entry_, &detail_);
    }
    ~Request() {
        XmlParser_FreeDetail(&detail_);
        FreeAuthResult(&auth_);
    }
    Request(const Request &) = delete;
    Request &operator=(const Request &) = delete;

    int id() const { return id_; }
    XmlDetail *detail() { return &detail_; }
    const char *body() const { return body_.c_str(); }

private:
    std::string body_;
    AuthResult auth_;
    OnvifActionEntry entry_;
    XmlDetail detail_;
    int id_ = -1;
};

inline int Int(const CommonJson *json, const char *path) {
    int v = -12345;
    Common_Json_GetInt(json, path, &v);
    return v;
}

inline std::string Text(const CommonJson *json, const char *path) {
    char buf[128] = "<absent>";
    Common_Json_GetText(json, path, buf, sizeof(buf));
    return buf;
}

// The body of a framed reply, after checking that Content-Length matches it.
inline std::string ReplyBody(const std::string &reply) {
    size_t split = reply.find("\r\n\r\n");
    EXPECT_NE(split, std::string::npos);
    if (split == std::string::npos) return "";
    std::string body = reply.substr(split + 4);
    size_t cl = reply.find("Content-Length: ");
    EXPECT_NE(cl, std::string::npos);
    if (cl != std::string::npos) {
        EXPECT_EQ(atoi(reply.c_str() + cl + 16), static_cast<int>(body.size()));
    }
    return body;
}

// Texts of every element named `name` in a reply body, in document order;
// a body that is not well-formed XML fails the test.
inline std::vector<std::string> XmlTexts(const std::string &body, const char *name) {
    return SoapBodyTexts(body, name);
}

inline std::string XmlText(const std::string &body, const char *name) {
    std::vector<std::string> all = XmlTexts(body, name);
    return all.empty() ? "<absent>" : all[0];
}

}  // namespace fake
