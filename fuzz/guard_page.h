// Bytes that end right before an unreadable page, for the fuzz targets whose
// input reaches a library built without the sanitizers (Mini-XML,
// http-parser, cJSON): a read past the input's end in there stops the run
// at once instead of going unseen. One region per process, reused.
#pragma once

#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

// `size` bytes copied to end at the guard page, plus a NUL after them when
// `terminate` (the NUL is then the last readable byte). At most 64 KiB.
inline char *GuardPage_Copy(const void *data, size_t size, bool terminate) {
    static constexpr size_t kRoom = 65536 + 1;
    static char *end = [] {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t span = (kRoom + page - 1) / page * page;
        void *map =
            mmap(nullptr, span + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED) abort();
        char *base = static_cast<char *>(map);
        if (mprotect(base + span, page, PROT_NONE) != 0) abort();
        return base + span;
    }();
    const size_t total = size + (terminate ? 1 : 0);
    if (total > kRoom) abort();
    char *copy = end - total;
    if (size > 0) memcpy(copy, data, size);
    if (terminate) copy[size] = '\0';
    return copy;
}
