// Keyed hashing with a secret of this process: HMAC-SHA256 over byte strings
// and 64-bit fingerprints. Called by authentication and the replay tables.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <mutex>

constexpr size_t KEYED_HASH_MAC_LEN = 32;

// A secret drawn once, on first use, by `draw` (0: the buffer is filled).
// A failed draw leaves no key at all, never a zero or guessable one: every
// hash then fails, and callers refuse what they would check with it.
class KeyedHash {
public:
    using DrawFn = int (*)(void *out, size_t len);
    explicit KeyedHash(DrawFn draw) : draw_(draw) {}
    KeyedHash(const KeyedHash &) = delete;
    KeyedHash &operator=(const KeyedHash &) = delete;

    // HMAC-SHA256(secret, data). False when there is no secret.
    [[nodiscard]] bool Mac(const void *data, size_t len, unsigned char mac[KEYED_HASH_MAC_LEN]);
    // 64 bits of a keyed hash of `data`, for hash tables that clients must
    // not be able to crowd. A label byte goes ahead of the data, so the
    // fingerprint of `data` is not the start of Mac(data). False when there
    // is no secret.
    [[nodiscard]] bool Fingerprint(const void *data, size_t len, uint64_t *fp);

private:
    bool Ready();
    bool Hmac(const unsigned char *label, size_t labelLen, const void *data, size_t len,
              unsigned char mac[KEYED_HASH_MAC_LEN]);

    DrawFn draw_;
    // Written once under the flag, read-only afterwards by every thread.
    std::once_flag once_;
    unsigned char key_[32] = {};
    bool ok_ = false;
};

// The daemon's one, drawn from the kernel's random source.
KeyedHash &KeyedHash_Process(void);
