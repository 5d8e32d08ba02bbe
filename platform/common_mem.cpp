// Tagged memory and small text helpers of the platform utility library; the
// outstanding-block counter lets tests attribute leaks. Used by every module.
#include "platform/common_mem.h"

#include <stdlib.h>
#include <string.h>

#include <atomic>

namespace {
// Blocks handed out by Common_Malloc and not yet returned, across all threads.
std::atomic<long> g_outstanding{0};
}  // namespace

void *Common_Malloc(size_t size, int memClass, const char *func, int line) {
    (void)memClass;
    (void)func;
    (void)line;
    void *p = malloc(size ? size : 1);
    if (p) g_outstanding.fetch_add(1, std::memory_order_relaxed);
    return p;
}

void Common_Free(void *block, int memClass, const char *func, int line) {
    (void)memClass;
    (void)func;
    (void)line;
    if (!block) return;
    g_outstanding.fetch_sub(1, std::memory_order_relaxed);
    free(block);
}

char *Common_StrDup(const char *text, const char *func, int line) {
    if (!text) return nullptr;
    size_t n = strlen(text) + 1;
    char *p = static_cast<char *>(Common_Malloc(n, COMMON_MEM_CLASS, func, line));
    if (p) memcpy(p, text, n);
    return p;
}

int Common_StrCmp(const char *a, const char *b) {
    if (a == b) return 0;
    if (!a) return -1;
    if (!b) return 1;
    return strcmp(a, b);
}

int Common_StrnCmp(const char *a, const char *b, size_t n) {
    if (a == b || n == 0) return 0;
    if (!a) return -1;
    if (!b) return 1;
    return strncmp(a, b, n);
}

char *Common_Strncpy(char *dst, const char *src, size_t size) {
    if (!dst || size == 0) return dst;
    if (!src) src = "";
    size_t n = strnlen(src, size - 1);
    memcpy(dst, src, n);
    dst[n] = '\0';
    return dst;
}

long Common_MemOutstanding(void) { return g_outstanding.load(std::memory_order_relaxed); }
