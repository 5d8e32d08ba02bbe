// Test helper: local HTTP consumers of Notify messages on 127.0.0.1. One
// that reads each request and answers 200, one that accepts and never
// reads, one whose connections are refused, and one whose connects are
// never answered (its accept queue is full, so the SYN is dropped).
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
    enum Mode { kAnswer, kNeverRead, kRefuse, kNoAccept };
    explicit NotifyConsumer(Mode mode = kAnswer);
    ~NotifyConsumer();
    NotifyConsumer(const NotifyConsumer &) = delete;
    NotifyConsumer &operator=(const NotifyConsumer &) = delete;

    int Port() const { return port_; }
    // "http://127.0.0.1:<port>/<path>"
    std::string Address(const std::string &path = "notify") const;
    // Waits up to timeoutMs for at least n requests; all received so far.
    std::vector<NotifyMessage> WaitFor(size_t n, int timeoutMs);
    size_t Count();
    // Connections accepted (kNeverRead) so far.
    int Accepted();

private:
    void Serve();
    Mode mode_;
    int listenFd_ = -1;
    int fillerFd_ = -1;  // kNoAccept: the connection that fills the queue
    int port_ = 0;
    int stopPipe_[2] = {-1, -1};
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<NotifyMessage> messages_;
    std::vector<int> held_;  // kNeverRead: accepted, never read
    int accepted_ = 0;
};

// The Value of the first item whose Name is `name`, e.g. "true" of
// <tt:SimpleItem Name="State" Value="true"/>; "" when there is none.
std::string NotifyItemValue(const std::string &xml, const std::string &name);
// Every text of `element` elements (e.g. "wsnt:Topic"), in order.
std::vector<std::string> NotifyElementTexts(const std::string &xml, const std::string &element);
// Every value of the attribute `attr` (e.g. "PropertyOperation"), in order.
std::vector<std::string> NotifyAttributeValues(const std::string &xml, const std::string &attr);
