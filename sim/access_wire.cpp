// Frames exchanged between the access library stand-in, camsim and camsimctl:
// encoding, splitting and blocking helpers. Used by all three.
#include "sim/access_wire.h"

#include <errno.h>
#include <float.h>
#include <locale.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>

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

namespace {

// The frame's text as cJSON_PrintUnformatted writes it, appended to *out in
// runs rather than character by character: every device call prints one
// (cJSON's printer costs some twenty instructions a byte and a printf for
// every number). False for what cJSON cannot print either, or once the text
// is past kWireMaxFrame.

void PutString(std::string *out, const char *text) {
    out->push_back('"');
    if (text) {
        const char *run = text;
        for (const char *p = text;; ++p) {
            const unsigned char ch = static_cast<unsigned char>(*p);
            if (ch >= 0x20 && ch != '"' && ch != '\\') continue;
            out->append(run, static_cast<size_t>(p - run));
            if (ch == 0) break;
            run = p + 1;
            switch (ch) {
            case '"': out->append("\\\""); break;
            case '\\': out->append("\\\\"); break;
            case '\b': out->append("\\b"); break;
            case '\f': out->append("\\f"); break;
            case '\n': out->append("\\n"); break;
            case '\r': out->append("\\r"); break;
            case '\t': out->append("\\t"); break;
            default: {
                char esc[8];
                snprintf(esc, sizeof esc, "\\u%04x", ch);
                out->append(esc, 6);
            }
            }
        }
    }
    out->push_back('"');
}

void PutNumber(std::string *out, const cJSON *item) {
    const double d = item->valuedouble;
    char text[32];
    int len = 0;
    if (std::isnan(d) || std::isinf(d)) {
        out->append("null");
        return;
    }
    // Whole numbers are tested through int64_t: trunc() is a call into libm
    // where the FPU cannot round (32-bit ARM).
    if (std::fabs(d) < 1e15 && static_cast<double>(static_cast<int64_t>(d)) == d &&
        !(d == 0 && std::signbit(d))) {
        // What "%1.15g" prints for a whole number of up to 15 digits.
        std::to_chars_result r = std::to_chars(text, text + sizeof text, static_cast<int64_t>(d));
        out->append(text, static_cast<size_t>(r.ptr - text));
        return;
    }
    // 15 digits when they read back as the same number, else 17 (cJSON's rule).
    len = snprintf(text, sizeof text, "%1.15g", d);
    const double back = len > 0 ? strtod(text, nullptr) : 0;
    if (len <= 0 || std::fabs(back - d) > std::max(std::fabs(back), std::fabs(d)) * DBL_EPSILON)
        len = snprintf(text, sizeof text, "%1.17g", d);
    if (len <= 0 || static_cast<size_t>(len) >= sizeof text) len = 0;
    const char point = *localeconv()->decimal_point;
    for (int i = 0; i < len; ++i)
        if (text[i] == point) text[i] = '.';
    out->append(text, static_cast<size_t>(len));
}

bool PutValue(std::string *out, const cJSON *item) {
    switch (item->type & 0xff) {
    case cJSON_False: out->append("false"); return true;
    case cJSON_True: out->append("true"); return true;
    case cJSON_NULL: out->append("null"); return true;
    case cJSON_Number: PutNumber(out, item); return true;
    case cJSON_String: PutString(out, item->valuestring); return true;
    case cJSON_Raw:
        if (!item->valuestring) return false;
        out->append(item->valuestring);
        return true;
    case cJSON_Array:
    case cJSON_Object: {
        const bool object = (item->type & 0xff) == cJSON_Object;
        out->push_back(object ? '{' : '[');
        for (const cJSON *c = item->child; c; c = c->next) {
            if (c != item->child) out->push_back(',');
            if (object) {
                PutString(out, c->string);
                out->push_back(':');
            }
            if (!PutValue(out, c) || out->size() > kWireMaxFrame + 4) return false;
        }
        out->push_back(object ? '}' : ']');
        return true;
    }
    default: return false;
    }
}

}  // namespace

int Wire_Encode(const cJSON *frame, std::string *out) {
    // Printed straight behind the length prefix into the caller's buffer
    // (kept by callers that send often): no heap text, no copy.
    out->assign(4, '\0');
    if (!frame || !PutValue(out, frame) || out->size() > kWireMaxFrame + 4) {
        out->clear();
        return -1;
    }
    const size_t len = out->size() - 4;
    (*out)[0] = static_cast<char>((len >> 24) & 0xff);
    (*out)[1] = static_cast<char>((len >> 16) & 0xff);
    (*out)[2] = static_cast<char>((len >> 8) & 0xff);
    (*out)[3] = static_cast<char>(len & 0xff);
    return 0;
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

namespace {

// Deepest nesting of [ and { in the JSON text, brackets inside strings not
// counted; limit + 1 as soon as it is deeper than `limit`. Looked at before
// cJSON recurses into the text.
int NestingDepth(const char *text, size_t len, int limit) {
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < len; ++i) {
        const char ch = text[i];
        if (inString) {
            if (ch == '\\') {
                ++i;  // the escaped character, a quote among them
            } else if (ch == '"') {
                inString = false;
            }
            continue;
        }
        switch (ch) {
        case '"': inString = true; break;
        case '[':
        case '{':
            if (++depth > deepest) {
                deepest = depth;
                if (deepest > limit) return limit + 1;
            }
            break;
        case ']':
        case '}':
            if (depth > 0) --depth;
            break;
        default: break;
        }
    }
    return deepest;
}

}  // namespace

WireDecoder::Result WireDecoder::Next(WireDoc *frame) {
    if (buf_.size() < 4) return kNeedMore;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(buf_.data());
    size_t len = (static_cast<size_t>(p[0]) << 24) | (static_cast<size_t>(p[1]) << 16) |
                 (static_cast<size_t>(p[2]) << 8) | static_cast<size_t>(p[3]);
    if (len > kWireMaxFrame) return kError;
    if (buf_.size() < len + 4) return kNeedMore;
    cJSON *doc = NestingDepth(buf_.data() + 4, len, kWireMaxDepth) <= kWireMaxDepth
                     ? cJSON_ParseWithLength(buf_.data() + 4, len)
                     : nullptr;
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

namespace {

// One recv into the decoder. False on EOF or a socket error; an interrupted
// or timed-out recv counts as nothing read (the caller looks at its deadline).
bool RecvInto(int fd, WireDecoder *decoder) {
    char buf[16384];
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n < 0) return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK;
    if (n == 0) return false;
    decoder->Feed(buf, static_cast<size_t>(n));
    return true;
}

}  // namespace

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
        if (!RecvInto(fd, decoder)) return -1;
    }
}

int Wire_ReadFrameBy(int fd, WireDecoder *decoder, WireDoc *frame, int64_t deadlineMs,
                     int *armedMs) {
    // A wait longer than this wakes and looks at the deadline again; one that
    // ends sooner is armed with exactly what is left.
    constexpr int kRecvSliceMs = 1000;
    for (;;) {
        WireDecoder::Result r = decoder->Next(frame);
        if (r == WireDecoder::kFrame) return 0;
        if (r == WireDecoder::kError) return -3;
        const int64_t left = deadlineMs - Wire_MonoMs();
        if (left <= 0) return -2;
        const int want = left < kRecvSliceMs ? static_cast<int>(left) : kRecvSliceMs;
        if (want != *armedMs) {
            struct timeval tv = {want / 1000, (want % 1000) * 1000};
            if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) return -1;
            *armedMs = want;
        }
        if (!RecvInto(fd, decoder)) return -1;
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
