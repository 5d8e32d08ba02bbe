// Test fixture: a running main loop installed as the manager's queue. Used by
// the handler tests.
#include "tests/support/main_loop.h"

#include <atomic>
#include <chrono>

#include <gtest/gtest.h>

#include "runtime/manager_context.h"
#include "runtime/mq.h"
#include "tests/support/json_text.h"

namespace {
// Runs Mq_MsgLoop on its own thread and publishes the queue in s_onvif_mgr_ct, so requests made by
// handlers arrive in OnReq. That callback has no user pointer and finds the fixture through this
// variable, so one fixture can be served at a time.
std::atomic<TestMainLoop *> s_loop{nullptr};
void OnTimer(uint32_t) {}
void OnMsg(uint32_t, void *, uint32_t) {}
}  // namespace

TestMainLoop::TestMainLoop(RequestHandler handler) : handler_(std::move(handler)) {
    s_loop.store(this);
    EXPECT_EQ(Mq_Init(&mq_, 0), 0);
    loop_ = std::thread([this] { Mq_MsgLoop(mq_, &OnTimer, &OnMsg, &TestMainLoop::OnReq); });
    // Mq_Request works once the loop has installed its handler.
    for (int i = 0; i < 500; i++) {
        int32_t result = -1;
        // Kind -1 is answered by OnReq before it records or calls the handler, so probes leave no
        // trace. The sleeps add up to about 1 s (500 times 2 ms).
        if (Mq_Request(mq_, -1, nullptr, 0, &result, nullptr, 0) == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    s_onvif_mgr_ct.mqHandle.store(mq_);
}

TestMainLoop::~TestMainLoop() {
    // The queue is withdrawn first, then the loop is stopped and joined before Mq_Uninit, since
    // the loop thread uses the queue until it ends.
    s_onvif_mgr_ct.mqHandle.store(nullptr);
    Mq_QuitLoop(mq_);
    loop_.join();
    Mq_Uninit(&mq_);
    s_loop.store(nullptr);
}

std::vector<std::string> TestMainLoop::Merges() {
    std::lock_guard<std::mutex> lock(mu_);
    return merges_;
}

void TestMainLoop::OnReq(int kind, void *req, int reqLen, int32_t *result, void *out, int outLen) {
    TestMainLoop *self = s_loop.load();
    if (!self || kind < 0) {
        if (result) *result = 0;
        return;
    }
    if (kind == ONVIF_REQ_MERGE_CFG) {
        // The lock covers only the recording, so the test's handler below may call Merges().
        std::lock_guard<std::mutex> lock(self->mu_);
        self->merges_.push_back(JsonText(static_cast<const CommonJson *>(req)));
    }
    if (self->handler_) {
        self->handler_(kind, req, reqLen, result, out, outLen);
    } else if (result) {
        *result = 0;
    }
}
