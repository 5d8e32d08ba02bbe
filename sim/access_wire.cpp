// Frames exchanged between the access library stand-in, camsim and camsimctl:
// encoding, splitting and blocking helpers. Used by all three.
#include "sim/access_wire.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

WireDoc Wire_NewFrame(const char *type, uint64_t id) {
    WireDoc frame(cJSON_CreateObject());
    if (!frame) return frame;
    cJSON_AddStringToObject(frame.get(), "Type", type);
    cJSON_AddNumberToObject(frame.get(), "Id", static_cast<double>(id));
    return frame;
}

const char *Wire_Type(const cJSON *frame) {
    const cJSON *type = cJSON_GetObjectItemCaseSensitive(frame, "Type");
    return cJSON_IsString(type) ? type->valuestring : "";
}

uint64_t Wire_Id(const cJSON *frame) {
    const cJSON *id = cJSON_GetObjectItemCaseSensitive(frame, "Id");
    // Bounded before the cast: a double beyond 2^64 has no uint64_t value.
    if (!cJSON_IsNumber(id) || !(id->valuedouble >= 0 && id->valuedouble < 18446744073709551616.0))
        return 0;
    return static_cast<uint64_t>(id->valuedouble);
}

int Wire_Encode(const cJSON *frame, std::string *out) {
    // Printed straight behind the length prefix into the caller's buffer
    // (kept by callers that send often): no heap text of cJSON's own, no
    // copy. A buffer too small fails the print; it grows and prints again,
    // up to one that holds the largest frame.
    constexpr size_t kLargest = kWireMaxFrame + 4 + 1;  // prefix and terminator
    size_t cap = out->capacity() < 1024 ? 1024 : out->capacity();
    if (cap > kLargest) cap = kLargest;
    for (;;) {
        out->resize(cap);
        char *text = &(*out)[4];
        if (cJSON_PrintPreallocated(const_cast<cJSON *>(frame), text, static_cast<int>(cap - 4),
                                    false)) {
            const size_t len = strlen(text);
            if (len > kWireMaxFrame) break;
            (*out)[0] = static_cast<char>((len >> 24) & 0xff);
            (*out)[1] = static_cast<char>((len >> 16) & 0xff);
            (*out)[2] = static_cast<char>((len >> 8) & 0xff);
            (*out)[3] = static_cast<char>(len & 0xff);
            out->resize(len + 4);
            return 0;
        }
        if (cap >= kLargest) break;
        cap = cap * 2 < kLargest ? cap * 2 : kLargest;
    }
    out->clear();
    return -1;
}

int Wire_WriteAll(int fd, const std::string &bytes) {
    size_t off = 0;
    while (off < bytes.size()) {
        ssize_t n = send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        off += static_cast<size_t>(n);
    }
    return 0;
}

int Wire_WriteAllBy(int fd, const std::string &bytes, int64_t deadlineMs) {
    size_t off = 0;
    while (off < bytes.size()) {
        ssize_t n = send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) {
            off += static_cast<size_t>(n);
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        // The peer reads slowly: wait for room, as long as the call may.
        int64_t left = deadlineMs - Wire_MonoMs();
        if (left <= 0) return -2;
        struct pollfd pfd = {fd, POLLOUT, 0};
        if (poll(&pfd, 1, static_cast<int>(left)) < 0 && errno != EINTR) return -1;
    }
    return 0;
}

WireDecoder::Result WireDecoder::Next(WireDoc *frame) {
    if (buf_.size() < 4) return kNeedMore;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(buf_.data());
    size_t len = (static_cast<size_t>(p[0]) << 24) | (static_cast<size_t>(p[1]) << 16) |
                 (static_cast<size_t>(p[2]) << 8) | static_cast<size_t>(p[3]);
    if (len > kWireMaxFrame) return kError;
    if (buf_.size() < len + 4) return kNeedMore;
    cJSON *doc = cJSON_ParseWithLength(buf_.data() + 4, len);
    buf_.erase(0, len + 4);
    // A large frame's room is not kept for the small ones that follow.
    if (buf_.empty() && buf_.capacity() > kKeepRoom) std::string().swap(buf_);
    if (!doc || !cJSON_IsObject(doc)) {
        cJSON_Delete(doc);
        return kError;
    }
    frame->reset(doc);
    return kFrame;
}

int64_t Wire_MonoMs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int Wire_ReadFrame(int fd, WireDecoder *decoder, WireDoc *frame, int timeoutMs) {
    const int64_t deadline = Wire_MonoMs() + timeoutMs;
    for (;;) {
        WireDecoder::Result r = decoder->Next(frame);
        if (r == WireDecoder::kFrame) return 0;
        if (r == WireDecoder::kError) return -3;
        int64_t left = deadline - Wire_MonoMs();
        if (left <= 0) return -2;
        struct pollfd pfd = {fd, POLLIN, 0};
        int pr = poll(&pfd, 1, static_cast<int>(left));
        if (pr < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (pr == 0) return -2;
        char buf[16384];
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return -1;
        }
        if (n == 0) return -1;
        decoder->Feed(buf, static_cast<size_t>(n));
    }
}

int Wire_Connect(const std::string &path) {
    struct sockaddr_un addr;
    memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<struct sockaddr *>(&addr), sizeof addr) < 0) {
        int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}
