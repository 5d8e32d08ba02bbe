// Logging of the platform utility library: formats each message into one line
// and writes it to standard error with a single write. Used by every module.
#include "platform/common_log.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <new>
#include <string>

struct CommonLog {
    std::string name;
    std::atomic<int> level{COMMON_LOG_DEBUG};
};

namespace {

// The default log is read by every thread that logs; the handle itself is
// swapped only at start-up and shutdown.
std::atomic<CommonLog *> g_default{nullptr};

// Test sink: function and user pointer change together, so they share a lock.
std::mutex g_sinkLock;
CommonLogSink g_sink = nullptr;
void *g_sinkUser = nullptr;
std::atomic<bool> g_sinkSet{false};

int ClampLevel(int level) {
    if (level < COMMON_LOG_ERROR) return COMMON_LOG_ERROR;
    if (level > COMMON_LOG_DEBUG) return COMMON_LOG_DEBUG;
    return level;
}

// ONVIF_LOG_LEVEL (0..3), or -1 when absent or not a level.
int EnvLevel() {
    const char *v = getenv("ONVIF_LOG_LEVEL");
    if (!v || !*v) return -1;
    char *end = nullptr;
    long n = strtol(v, &end, 10);
    if (*end != '\0' || n < 0 || n > 3) return -1;
    return static_cast<int>(n);
}

const char *LevelTag(int level) {
    switch (level) {
    case COMMON_LOG_ERROR: return "[ERROR]";
    case COMMON_LOG_WARN: return "[WARN ]";
    case COMMON_LOG_INFO: return "[INFO ]";
    default: return "[DEBUG]";
    }
}

// Formats into a buffer that grows to the message's size: nothing is cut.
bool Format(std::string &out, const char *fmt, va_list ap) {
    char small[512];
    va_list cp;
    va_copy(cp, ap);
    int n = vsnprintf(small, sizeof small, fmt, cp);
    va_end(cp);
    if (n < 0) return false;
    if (static_cast<size_t>(n) < sizeof small) {
        out.assign(small, static_cast<size_t>(n));
        return true;
    }
    out.resize(static_cast<size_t>(n) + 1);
    va_copy(cp, ap);
    int m = vsnprintf(&out[0], out.size(), fmt, cp);
    va_end(cp);
    if (m < 0) return false;
    out.resize(static_cast<size_t>(m) < out.size() ? static_cast<size_t>(m) : out.size() - 1);
    return true;
}

// This thread's open batch: its depth and the lines collected so far.
constexpr size_t kBatchFlushBytes = 16 * 1024;
struct LogBatch {
    int depth = 0;
    std::string lines;
};
thread_local LogBatch t_batch;

void WriteAll(const char *data, size_t len) {
    while (len > 0) {
        ssize_t n = write(STDERR_FILENO, data, len);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        data += n;
        len -= static_cast<size_t>(n);
    }
}

// The line's prefix: "YYYY-mm-dd HH:MM:SS.mmm NAME TAG FUNC:LINE ". The date
// and time of a second are formatted once per thread.
size_t Prefix(char *buf, size_t size, const CommonLog *handle, int level, int line,
              const char *func, const char *tag) {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    static thread_local time_t s_second = -1;
    static thread_local char s_stamp[32];
    if (ts.tv_sec != s_second) {
        time_t secs = ts.tv_sec;
        struct tm tmv;
        localtime_r(&secs, &tmv);
        if (strftime(s_stamp, sizeof s_stamp, "%Y-%m-%d %H:%M:%S", &tmv) == 0) s_stamp[0] = '\0';
        s_second = ts.tv_sec;
    }
    const int ms = static_cast<int>(ts.tv_nsec / 1000000);
    const char *name = handle && !handle->name.empty() ? handle->name.c_str() : "Onvif";
    int n = snprintf(buf, size, "%s.%03d %s %s %s:%d ", s_stamp, ms, name,
                     tag ? tag : LevelTag(level), func ? func : "?", line);
    if (n < 0) return 0;
    return static_cast<size_t>(n) < size ? static_cast<size_t>(n) : size - 1;
}

// Hands the message (buf[textStart..end)) to the test sink and writes the
// whole line, ended by one line feed, with a single write. buf[end] may be
// written (the caller leaves room for it).
void Emit(int level, const char *func, char *buf, size_t textStart, size_t end) {
    // The sink runs under its lock, so once Common_Log_SetSink(nullptr) has
    // returned no thread is still inside the old sink (it must not log).
    if (g_sinkSet.load()) {
        buf[end] = '\0';
        std::lock_guard<std::mutex> lock(g_sinkLock);
        if (g_sink) g_sink(level, func, buf + textStart, g_sinkUser);
    }
    if (end == 0 || buf[end - 1] != '\n') buf[end++] = '\n';
    if (t_batch.depth == 0) {
        WriteAll(buf, end);
        return;
    }
    t_batch.lines.append(buf, end);
    // An error goes out at once (with what came before it): it must not wait
    // for the request's end, which may never come.
    if (level == COMMON_LOG_ERROR || t_batch.lines.size() >= kBatchFlushBytes) {
        WriteAll(t_batch.lines.data(), t_batch.lines.size());
        t_batch.lines.clear();
    }
}

}  // namespace

int Common_Log_Create(CommonLog **handle, const char *name, int level) {
    if (!handle) return -1;
    CommonLog *log = new (std::nothrow) CommonLog;
    if (!log) return -1;
    log->name = name ? name : "";
    int env = EnvLevel();
    log->level.store(env >= 0 ? env : ClampLevel(level));
    *handle = log;
    return 0;
}

int Common_Log_SetDefaultHandle(CommonLog *handle) {
    g_default.store(handle);
    return 0;
}

CommonLog *Common_Log_GetDefaultHandle(void) { return g_default.load(); }

int Common_Log_Destroy(CommonLog **handle) {
    if (!handle || !*handle) return -1;
    CommonLog *expected = *handle;
    g_default.compare_exchange_strong(expected, nullptr);
    delete *handle;
    *handle = nullptr;
    return 0;
}

int Common_Log_SetLevel(CommonLog *handle, int level) {
    if (!handle) return -1;
    handle->level.store(ClampLevel(level));
    return 0;
}

void Common_Log_BeginBatch(void) { t_batch.depth++; }

void Common_Log_EndBatch(void) {
    if (t_batch.depth == 0) return;
    if (--t_batch.depth > 0) return;
    if (!t_batch.lines.empty()) WriteAll(t_batch.lines.data(), t_batch.lines.size());
    t_batch.lines.clear();
    // A request that logged a lot does not keep its buffer for the thread's life.
    if (t_batch.lines.capacity() > kBatchFlushBytes) t_batch.lines.shrink_to_fit();
}

void Common_Log_SetSink(CommonLogSink sink, void *user) {
    std::lock_guard<std::mutex> lock(g_sinkLock);
    g_sink = sink;
    g_sinkUser = user;
    g_sinkSet.store(sink != nullptr);
}

void Common_Log_VOut(CommonLog *handle, int level, int line, const char *func, const char *tag,
                     const char *fmt, va_list ap) {
    if (!fmt) return;
    if (!handle) handle = g_default.load();
    // Without a log (start-up, tests) everything is printed unless the
    // setting asks for less.
    int limit = COMMON_LOG_DEBUG;
    if (handle) {
        limit = handle->level.load();
    } else {
        int env = EnvLevel();
        if (env >= 0) limit = env;
    }
    if (level > limit) return;
    // A message that starts with line feeds would leave its prefix on a line
    // of its own and its text on the next, one entry split in two: the text
    // starts on the prefix's line.
    while (*fmt == '\n' && fmt[1] != '\0') fmt++;

    // The line is built in one buffer on the stack: the prefix, then the
    // message (a longer message goes to the heap), then a line feed.
    char line_buf[1024];
    size_t pos = Prefix(line_buf, sizeof line_buf, handle, level, line, func, tag);
    va_list cp;
    va_copy(cp, ap);
    int n = vsnprintf(line_buf + pos, sizeof line_buf - pos, fmt, cp);
    va_end(cp);
    if (n < 0) return;
    if (static_cast<size_t>(n) < sizeof line_buf - pos - 1) {
        Emit(level, func, line_buf, pos, pos + static_cast<size_t>(n));
        return;
    }
    std::string text;
    if (!Format(text, fmt, ap)) return;
    std::string msg(line_buf, pos);
    msg += text;
    msg.push_back('\0');  // room for the line feed Emit may add
    Emit(level, func, &msg[0], pos, msg.size() - 1);
}

void Common_Log_Out(CommonLog *handle, int level, int line, const char *func, const char *tag,
                    const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    Common_Log_VOut(handle, level, line, func, tag, fmt, ap);
    va_end(ap);
}
