// System services of the platform utility library: random texts and numbers
// from the kernel, monotonic time, sleep, files with 64-bit offsets and the
// crash handler. Used throughout the daemon and the stand-ins.
#include "platform/common_sys.h"

#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>
#include <sys/types.h>
#include <unistd.h>
#include <unwind.h>

#include <atomic>

static_assert(sizeof(off_t) == 8, "the library must be built with _FILE_OFFSET_BITS=64");

namespace {

// The stack walk of the crash handler. glibc's backtrace() would load the
// shared unwinder library at start-up, a few hundred KiB of resident pages
// for a walk that normally never happens; the daemon links the unwinder in.
struct FrameWalk {
    void **frames;
    int max;
    int count;
};

_Unwind_Reason_Code TakeFrame(struct _Unwind_Context *ctx, void *arg) {
    FrameWalk *walk = static_cast<FrameWalk *>(arg);
    if (walk->count >= walk->max) return _URC_END_OF_STACK;
    const uintptr_t ip = _Unwind_GetIP(ctx);
    if (ip == 0) return _URC_END_OF_STACK;
    walk->frames[walk->count++] = reinterpret_cast<void *>(ip);
    return _URC_NO_REASON;
}

int WalkStack(void **frames, int max) {
    FrameWalk walk = {frames, max, 0};
    _Unwind_Backtrace(TakeFrame, &walk);
    return walk.count;
}

int UrandomBytes(unsigned char *out, size_t len) {
    int fd;
    do {
        fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    while (len > 0) {
        ssize_t n = read(fd, out, len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            close(fd);
            return -1;
        }
        out += n;
        len -= static_cast<size_t>(n);
    }
    close(fd);
    return 0;
}

const char kAlnum[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr unsigned kAlnumCount = sizeof kAlnum - 1;  // 62
// Largest multiple of 62 below 256: bytes at or above it are drawn again so
// that every character is equally likely.
constexpr unsigned kAlnumLimit = 256 - 256 % kAlnumCount;

int RandomText(char *out, size_t outLen, size_t chars) {
    if (!out || outLen < chars + 1) return -1;
    size_t filled = 0;
    unsigned char pool[64];
    while (filled < chars) {
        if (Common_RandomBytes(pool, sizeof pool) != 0) return -1;
        for (size_t i = 0; i < sizeof pool && filled < chars; ++i)
            if (pool[i] < kAlnumLimit) out[filled++] = kAlnum[pool[i] % kAlnumCount];
    }
    out[chars] = '\0';
    return 0;
}

// Used only if the kernel's source fails (it does not on a running system):
// a per-thread generator seeded from the clock and the thread's address.
uint64_t FallbackNext() {
    thread_local uint64_t state = 0;
    if (state == 0) {
        struct timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        state = (static_cast<uint64_t>(ts.tv_sec) << 32) ^ static_cast<uint64_t>(ts.tv_nsec) ^
                reinterpret_cast<uintptr_t>(&state) ^ 0x9E3779B97F4A7C15ull;
    }
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// --- crash handler (async-signal-safe parts only) ---

void SafeWrite(const char *text, size_t len) {
    while (len > 0) {
        ssize_t n = write(STDERR_FILENO, text, len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        len -= static_cast<size_t>(n);
    }
}

void SafeWriteText(const char *text) { SafeWrite(text, strlen(text)); }

const char *SignalName(int sig) {
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    case SIGTRAP: return "SIGTRAP";
    case SIGSYS: return "SIGSYS";
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGQUIT: return "SIGQUIT";
    default: return "signal";
    }
}

void CrashHandler(int sig) {
    int saved = errno;
    char num[16];
    int n = 0;
    unsigned v = static_cast<unsigned>(sig);
    char rev[16];
    do {
        rev[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v && n < 15);
    for (int i = 0; i < n; ++i) num[i] = rev[n - 1 - i];
    num[n] = '\0';

    SafeWriteText("fatal: caught ");
    SafeWriteText(SignalName(sig));
    SafeWriteText(" (");
    SafeWriteText(num);
    SafeWriteText("), backtrace:\n");
    void *frames[64];
    int count = WalkStack(frames, 64);
    backtrace_symbols_fd(frames, count, STDERR_FILENO);

    // Let the default action end the process (and write a core where enabled).
    struct sigaction dfl;
    memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    errno = saved;
}

// Stack for the handler, so that a stack overflow still gets its message.
alignas(16) char g_altStack[64 * 1024];
std::atomic<bool> g_altStackSet{false};

}  // namespace

int Common_RandomBytes(void *out, size_t len) {
    if (!out && len) return -1;
    auto *p = static_cast<unsigned char *>(out);
    while (len > 0) {
        ssize_t n = getrandom(p, len, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == ENOSYS || errno == EPERM) return UrandomBytes(p, len);
            return -1;
        }
        p += n;
        len -= static_cast<size_t>(n);
    }
    return 0;
}

int Common_Digest_CalcNonce(char *out, size_t outLen) { return RandomText(out, outLen, 23); }

int Common_Digest_CalcOpaque(char *out, size_t outLen) { return RandomText(out, outLen, 15); }

uint16_t Common_Rand16(void) {
    uint16_t v;
    if (Common_RandomBytes(&v, sizeof v) != 0) v = static_cast<uint16_t>(FallbackNext());
    return v;
}

uint32_t Common_Rand32(void) {
    uint32_t v;
    if (Common_RandomBytes(&v, sizeof v) != 0) v = static_cast<uint32_t>(FallbackNext());
    return v;
}

uint64_t Common_GetSystemCount64(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

void Common_Sleep(unsigned int seconds, unsigned int microseconds) {
    struct timespec req;
    req.tv_sec = static_cast<time_t>(seconds + microseconds / 1000000u);
    req.tv_nsec = static_cast<long>(microseconds % 1000000u) * 1000L;
    struct timespec rem;
    while (nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
}

struct tm *Common_LocalTime_r(const time_t *t, struct tm *out) {
    if (!t || !out) return nullptr;
    return localtime_r(t, out);
}

int Common_File_IsExist(const char *path) { return path && access(path, F_OK) == 0 ? 1 : 0; }

FILE *Common_File_fOpen(const char *path, const char *mode) {
    if (!path || !mode) return nullptr;
    return fopen(path, mode);
}

size_t Common_File_fRead(void *buf, size_t size, size_t count, FILE *fp) {
    if (!buf || !fp) return 0;
    return fread(buf, size, count, fp);
}

size_t Common_File_fWrite(const void *buf, size_t size, size_t count, FILE *fp) {
    if (!buf || !fp) return 0;
    return fwrite(buf, size, count, fp);
}

int Common_File_fSeek(FILE *fp, int64_t offset, int whence) {
    if (!fp) return -1;
    return fseeko(fp, static_cast<off_t>(offset), whence);
}

int64_t Common_File_fTell(FILE *fp) {
    if (!fp) return -1;
    return static_cast<int64_t>(ftello(fp));
}

int Common_File_fClose(FILE *fp) { return fp ? fclose(fp) : -1; }

char *Common_File_ReadAll(const char *path, size_t *len) {
    if (!path) return nullptr;
    FILE *fp = fopen(path, "rb");
    if (!fp) return nullptr;
    // Read until end of file rather than trusting the size: /proc and pipes
    // report none.
    size_t cap = 4096, used = 0;
    char *buf = static_cast<char *>(malloc(cap));
    while (buf) {
        if (cap - used < 2) {
            if (cap > (SIZE_MAX >> 1)) {
                free(buf);
                buf = nullptr;
                break;
            }
            char *bigger = static_cast<char *>(realloc(buf, cap * 2));
            if (!bigger) {
                free(buf);
                buf = nullptr;
                break;
            }
            buf = bigger;
            cap *= 2;
        }
        size_t n = fread(buf + used, 1, cap - used - 1, fp);
        used += n;
        if (n == 0) {
            if (ferror(fp)) {
                free(buf);
                buf = nullptr;
            }
            break;
        }
    }
    fclose(fp);
    if (!buf) return nullptr;
    buf[used] = '\0';
    if (len) *len = used;
    return buf;
}

int Common_RegistSigHandle(int sig) {
    if (sig <= 0 || sig >= NSIG || sig == SIGKILL || sig == SIGSTOP) return -1;
    // The unwinder sets up its frame tables on first use; do that now, not in
    // the handler where allocating is unsafe.
    void *warm[2];
    WalkStack(warm, 2);

    if (!g_altStackSet.exchange(true)) {
        stack_t cur;
        if (sigaltstack(nullptr, &cur) == 0 && (cur.ss_flags & SS_DISABLE)) {
            stack_t ss;
            memset(&ss, 0, sizeof ss);
            ss.ss_sp = g_altStack;
            ss.ss_size = sizeof g_altStack;
            sigaltstack(&ss, nullptr);
        }
    }

    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = CrashHandler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_ONSTACK;
    return sigaction(sig, &sa, nullptr) == 0 ? 0 : -1;
}
