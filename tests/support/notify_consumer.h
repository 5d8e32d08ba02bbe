// Test helper: local HTTP consumers of Notify messages on 127.0.0.1. One
// that reads each request and answers (200, or the status it is given), one
// that accepts and never reads, one whose connections are refused, and one
// whose connects are never answered (its accept queue is full, so the SYN
// is dropped). An answer is written as a listener script prints it: the
// status line first, the rest a moment later; a write that fails (the
// camera closed too early) is counted. The keep-alive consumers answer and
// leave the connection open for the camera to close.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct NotifyMessage {
    std::string head;  // request line and headers
    std::string body;  // Content-Length bytes
};

class NotifyConsumer {
public:
    // kContinueFirst answers as kAnswer after an interim "100 Continue".
    // Keep-alive answers: kKeepAlive with a Content-Length body (none for a
    // 204), kKeepAliveChunked with a chunked body written in pieces (an
    // extension and a trailer included), kKeepAliveOpen with a body and no
    // end to tell.
    enum Mode {
        kAnswer,
        kNeverRead,
        kRefuse,
        kNoAccept,
        kContinueFirst,
        kKeepAlive,
        kKeepAliveChunked,
        kKeepAliveOpen
    };
    explicit NotifyConsumer(Mode mode = kAnswer, int status = 200);
    ~NotifyConsumer();
    NotifyConsumer(const NotifyConsumer &) = delete;
    NotifyConsumer &operator=(const NotifyConsumer &) = delete;

    int Port() const { return port_; }
    // "http://127.0.0.1:<port>/<path>"
    std::string Address(const std::string &path = "notify") const;
    // Waits up to timeoutMs for at least n requests; all received so far.
    std::vector<NotifyMessage> WaitFor(size_t n, int timeoutMs);
    size_t Count();
    // Connections accepted so far.
    int Accepted();
    // Answers that could not be written whole (the peer had closed).
    int AnswerFailures();

private:
    void Serve();
    Mode mode_;
    int status_;
    int listenFd_ = -1;
    int fillerFd_ = -1;  // kNoAccept: the connection that fills the queue
    int port_ = 0;
    int stopPipe_[2] = {-1, -1};
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<NotifyMessage> messages_;
    std::vector<int> held_;  // kNeverRead: accepted, never read; keep-alive: answered
    int accepted_ = 0;
    int answerFailures_ = 0;
};

// The Value of the first item whose Name is `name`, e.g. "true" of
// <tt:SimpleItem Name="State" Value="true"/>; "" when there is none.
std::string NotifyItemValue(const std::string &xml, const std::string &name);
// Every text of `element` elements (e.g. "wsnt:Topic"), in order.
std::vector<std::string> NotifyElementTexts(const std::string &xml, const std::string &element);
// Every value of the attribute `attr` (e.g. "PropertyOperation"), in order.
std::vector<std::string> NotifyAttributeValues(const std::string &xml, const std::string &attr);
