// Keyed hashing with a secret of this process: HMAC-SHA256 over byte strings
// and 64-bit fingerprints. Called by authentication and the replay tables.
#include "soap/keyed_hash.h"

#include <string.h>

// SHA-256's block interface is marked deprecated in OpenSSL 3 in favour of
// EVP; see KeyedHash::Hmac for why the daemon uses it all the same.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/sha.h>

#include "platform/common_log.h"
#include "platform/common_sys.h"

static_assert(KEYED_HASH_MAC_LEN == SHA256_DIGEST_LENGTH, "a MAC is one SHA-256 digest");

bool KeyedHash::Ready() {
    std::call_once(once_, [this] {
        ok_ = draw_ && draw_(key_, sizeof(key_)) == 0;
        if (!ok_) {
            // Whatever a failed draw left in the buffer is no key.
            OPENSSL_cleanse(key_, sizeof(key_));
            LOG_ERR("no random source for the process secret: credentials cannot be checked\n");
        }
    });
    return ok_;
}

// HMAC-SHA256 (RFC 2104) on libcrypto's SHA-256. OpenSSL 3's HMAC and EVP
// interfaces compute the same, but reaching them loads the whole provider
// machinery: about a megabyte of resident memory on the camera for the one
// keyed hash the daemon needs.
bool KeyedHash::Hmac(const unsigned char *label, size_t labelLen, const void *data, size_t len,
                     unsigned char mac[KEYED_HASH_MAC_LEN]) {
    static_assert(sizeof(key_) <= SHA256_CBLOCK, "the secret is used as the key block");
    if (!Ready()) return false;
    unsigned char pad[SHA256_CBLOCK];
    unsigned char inner[SHA256_DIGEST_LENGTH];
    SHA256_CTX ctx;
    memset(pad, 0x36, sizeof(pad));
    for (size_t i = 0; i < sizeof(key_); ++i) pad[i] ^= key_[i];
    bool ok = SHA256_Init(&ctx) == 1 && SHA256_Update(&ctx, pad, sizeof(pad)) == 1 &&
              SHA256_Update(&ctx, label, labelLen) == 1 && SHA256_Update(&ctx, data, len) == 1 &&
              SHA256_Final(inner, &ctx) == 1;
    memset(pad, 0x5c, sizeof(pad));
    for (size_t i = 0; i < sizeof(key_); ++i) pad[i] ^= key_[i];
    ok = ok && SHA256_Init(&ctx) == 1 && SHA256_Update(&ctx, pad, sizeof(pad)) == 1 &&
         SHA256_Update(&ctx, inner, sizeof(inner)) == 1 && SHA256_Final(mac, &ctx) == 1;
    OPENSSL_cleanse(pad, sizeof(pad));
    OPENSSL_cleanse(inner, sizeof(inner));
    OPENSSL_cleanse(&ctx, sizeof(ctx));
    return ok;
}

bool KeyedHash::Mac(const void *data, size_t len, unsigned char mac[KEYED_HASH_MAC_LEN]) {
    return Hmac(nullptr, 0, data, len, mac);
}

bool KeyedHash::Fingerprint(const void *data, size_t len, uint64_t *fp) {
    static const unsigned char kLabel[] = {0x01};
    unsigned char mac[KEYED_HASH_MAC_LEN];
    if (!fp || !Hmac(kLabel, sizeof(kLabel), data, len, mac)) return false;
    memcpy(fp, mac, sizeof(*fp));
    return true;
}

KeyedHash &KeyedHash_Process(void) {
    static KeyedHash s_process(Common_RandomBytes);
    return s_process;
}
