// Local Notify consumers for the event tests. Loopback only.
#include "tests/support/notify_consumer.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace {

// Binds a TCP socket to a loopback port the kernel picks, because sin_port stays 0, and reports
// that port through *port. A negative backlog leaves the socket bound without listening. On
// failure it returns -1 and leaves *port untouched.
int Listener(int backlog, int *port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    struct sockaddr_in addr;
    memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // getsockname comes after bind because the port number exists only from then on.
    if (bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        (backlog >= 0 && listen(fd, backlog) != 0) ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        close(fd);
        return -1;
    }
    *port = ntohs(addr.sin_port);
    return fd;
}

// Reads one request (head and Content-Length body) within 5 s.
bool ReadRequest(int fd, NotifyMessage *msg) {
    std::string data;
    char buf[4096];
    // One deadline covers the whole request, so a client that sends a byte now and then can't
    // stretch the wait beyond it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    size_t headEnd = std::string::npos;
    size_t want = 0;
    for (;;) {
        if (headEnd == std::string::npos) {
            headEnd = data.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                std::string head = data.substr(0, headEnd);
                // The leading line break keeps a longer header name that merely ends in
                // Content-Length from matching. The 17 skips the line break and the 15 characters
                // of the name with its colon; without the header the body counts as empty.
                const char *cl = strcasestr(head.c_str(), "\r\nContent-Length:");
                want = cl ? strtoul(cl + 17, nullptr, 10) : 0;
            }
        }
        // With the head ending at offset 100 and a Content-Length of 20, 124 bytes must have
        // arrived: head, four bytes of blank line, body.
        if (headEnd != std::string::npos && data.size() >= headEnd + 4 + want) break;
        int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        deadline - std::chrono::steady_clock::now())
                                        .count());
        struct pollfd p = {fd, POLLIN, 0};
        // The check on left also keeps a negative value from poll, which would take it as no time
        // limit.
        if (left <= 0 || poll(&p, 1, left) <= 0) return false;
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return false;
        data.append(buf, static_cast<size_t>(n));
    }
    msg->head = data.substr(0, headEnd);
    msg->body = data.substr(headEnd + 4);
    return true;
}

}  // namespace

NotifyConsumer::NotifyConsumer(Mode mode, int status) : mode_(mode), status_(status) {
    // Made before any thread starts, since Serve polls the read end.
    if (pipe(stopPipe_) != 0) abort();
    switch (mode) {
    case kRefuse: {
        // A port that was just free: nothing listens there.
        int fd = Listener(-1, &port_);
        close(fd);
        return;
    }
    case kNoAccept: {
        listenFd_ = Listener(0, &port_);
        // Backlog 0 holds one finished connection; with it queued, every
        // further SYN is dropped and the connect never completes.
        fillerFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        struct sockaddr_in addr;
        memset(&addr, 0, sizeof addr);
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(port_));
        // The kernel completes this handshake without an accept, so the connection stays in the
        // queue.
        connect(fillerFd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        return;
    }
    // The socket and port are set before the thread starts, because Serve uses listenFd_ without
    // the lock.
    default: listenFd_ = Listener(64, &port_); thread_ = std::thread([this] { Serve(); });
    }
}

// Wakes Serve through the pipe and joins it before closing any descriptor the thread may still
// use. After the join held_ needs no lock. The join can wait for a request still being read or
// answered.
NotifyConsumer::~NotifyConsumer() {
    if (write(stopPipe_[1], "x", 1) < 0) {}
    if (thread_.joinable()) thread_.join();
    for (int fd : held_) close(fd);
    if (fillerFd_ >= 0) close(fillerFd_);
    if (listenFd_ >= 0) close(listenFd_);
    close(stopPipe_[0]);
    close(stopPipe_[1]);
}

std::string NotifyConsumer::Address(const std::string &path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + path;
}

void NotifyConsumer::Serve() {
    for (;;) {
        struct pollfd p[2] = {{listenFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (poll(p, 2, -1) < 0 && errno != EINTR) return;
        // Stop is checked before the listener, so a connection still queued at shutdown isn't
        // served.
        if (p[1].revents) return;
        if (!(p[0].revents & POLLIN)) continue;
        int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        {
            std::lock_guard<std::mutex> guard(lock_);
            ++accepted_;
            // The connection stays open but unread and unanswered, so the peer sees neither data
            // nor a close until the destructor runs.
            if (mode_ == kNeverRead) {
                held_.push_back(fd);
                changed_.notify_all();
                continue;
            }
        }
        NotifyMessage msg;
        if (ReadRequest(fd, &msg)) {
            {
                std::lock_guard<std::mutex> guard(lock_);
                // Stored before the answer goes out, so WaitFor can return while the client is
                // still waiting for its reply.
                messages_.push_back(std::move(msg));
                changed_.notify_all();
            }
            const std::string status = "HTTP/1.1 " + std::to_string(status_) +
                                       (status_ < 300 ? " OK" : " Internal Server Error") + "\r\n";
            std::vector<std::string> rest;
            switch (mode_) {
            case kKeepAlive:
                // A 204 reply has no body, hence no length header for it.
                rest = {status_ == 204 ? "Server: consumer\r\n\r\n"
                                       : "Content-Type: text/plain\r\nContent-Length: 2\r\n\r\nok"};
                break;
            case kKeepAliveChunked:
                // One chunk of two bytes with a chunk extension, then the zero chunk with a
                // trailer, and the final blank line as a piece of its own.
                rest = {"Transfer-Encoding: chunked\r\n\r\n", "2;n=1\r\nok\r\n",
                        "0\r\nX-Done: 1\r\n", "\r\n"};
                break;
            // Neither a length nor chunking marks the end of this body, and the connection stays
            // open.
            case kKeepAliveOpen: rest = {"Content-Type: text/plain\r\n\r\nok"}; break;
            default:
                rest = {
                    "Content-Type: text/plain\r\nContent-Length: 2\r\nConnection: "
                    "close\r\n\r\nok"};
            }
            // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
            // that would end the test program. A partial send counts as failed.
            const auto put = [fd](const std::string &text) {
                return send(fd, text.data(), text.size(), MSG_NOSIGNAL) ==
                       static_cast<ssize_t>(text.size());
            };
            bool written = mode_ != kContinueFirst || put("HTTP/1.1 100 Continue\r\n\r\n");
            if (mode_ == kContinueFirst) usleep(30000);
            written = written && put(status);
            for (const std::string &piece : rest) {
                // The pauses let the client receive the status line, headers and later pieces in
                // separate reads.
                usleep(30000);
                written = written && put(piece);
            }
            if (!written) {
                std::lock_guard<std::mutex> guard(lock_);
                // Counts once per connection, however many pieces were not sent.
                ++answerFailures_;
            }
        }
        // Also reached when no full request was read. Further requests on a held connection are
        // not read.
        if (mode_ == kKeepAlive || mode_ == kKeepAliveChunked || mode_ == kKeepAliveOpen) {
            std::lock_guard<std::mutex> guard(lock_);
            held_.push_back(fd);  // the camera closes it
            changed_.notify_all();
            continue;
        }
        close(fd);
        std::lock_guard<std::mutex> guard(lock_);
        changed_.notify_all();
    }
}

// Waits for n messages in total since construction, not n new ones. On time-out it returns a copy
// of those that did arrive.
std::vector<NotifyMessage> NotifyConsumer::WaitFor(size_t n, int timeoutMs) {
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                      [&] { return messages_.size() >= n; });
    return messages_;
}

size_t NotifyConsumer::Count() {
    std::lock_guard<std::mutex> guard(lock_);
    return messages_.size();
}

int NotifyConsumer::AnswerFailures() {
    std::lock_guard<std::mutex> guard(lock_);
    return answerFailures_;
}

// Includes connections that never delivered a complete request, so it can exceed Count.
int NotifyConsumer::Accepted() {
    std::lock_guard<std::mutex> guard(lock_);
    return accepted_;
}

// Expects Name before Value in the same tag: for Name="State" Value="true" the name State gives
// true. An absent item and an empty value both give "".
std::string NotifyItemValue(const std::string &xml, const std::string &name) {
    std::string key = "Name=\"" + name + "\"";
    size_t at = xml.find(key);
    if (at == std::string::npos) return "";
    size_t value = xml.find("Value=\"", at);
    size_t tagEnd = xml.find('>', at);
    // A Value beyond the tag's end belongs to a later element.
    if (value == std::string::npos || value > tagEnd) return "";
    value += 7;
    return xml.substr(value, xml.find('"', value) - value);
}

std::vector<std::string> NotifyElementTexts(const std::string &xml, const std::string &element) {
    std::vector<std::string> out;
    size_t pos = 0;
    while ((pos = xml.find("<" + element, pos)) != std::string::npos) {
        size_t start = xml.find('>', pos) + 1;
        size_t end = xml.find("</" + element + ">", start);
        if (end == std::string::npos) break;
        out.push_back(xml.substr(start, end - start));
        // Continues at the closing tag, whose slash keeps it from matching as an opening one.
        pos = end;
    }
    return out;
}

std::vector<std::string> NotifyAttributeValues(const std::string &xml, const std::string &attr) {
    std::vector<std::string> out;
    // The leading space keeps Id from matching inside refId.
    std::string key = " " + attr + "=\"";
    size_t pos = 0;
    while ((pos = xml.find(key, pos)) != std::string::npos) {
        pos += key.size();
        out.push_back(xml.substr(pos, xml.find('"', pos) - pos));
    }
    return out;
}
