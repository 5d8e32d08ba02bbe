// Test fixture: a running main loop (message queue) installed as the manager's
// queue, whose request handler records every configuration merge (kind 3) as
// JSON text and answers 0, or runs the handler the test gives. Used by the
// tests of handlers that make main-loop requests.
#pragma once

#include <stdint.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct MqHandle;

class TestMainLoop {
public:
    using RequestHandler = std::function<void(int kind, void *req, int reqLen, int32_t *result,
                                              void *out, int outLen)>;
    explicit TestMainLoop(RequestHandler handler = nullptr);
    ~TestMainLoop();
    TestMainLoop(const TestMainLoop &) = delete;
    TestMainLoop &operator=(const TestMainLoop &) = delete;

    MqHandle *Queue() const { return mq_; }
    // The merges (kind 3) received, as compact JSON, in order.
    std::vector<std::string> Merges();

private:
    static void OnReq(int kind, void *req, int reqLen, int32_t *result, void *out, int outLen);

    RequestHandler handler_;
    MqHandle *mq_ = nullptr;
    std::thread loop_;
    std::mutex mu_;
    std::vector<std::string> merges_;
};
