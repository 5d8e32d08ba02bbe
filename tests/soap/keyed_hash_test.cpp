// Keyed hashing: the MAC against libcrypto's own HMAC, fingerprints that
// depend on the secret, and no hash at all when the secret cannot be drawn.
#include "soap/keyed_hash.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/support/log_capture.h"

namespace {

unsigned char s_fill = 0;
int s_draws = 0;

int FixedDraw(void *out, size_t len) {
    ++s_draws;
    memset(out, s_fill, len);
    return 0;
}

// Fills part of the buffer and then fails, as a short read would.
int FailingDraw(void *out, size_t len) {
    ++s_draws;
    memset(out, 0xab, len / 2);
    return -1;
}

TEST(KeyedHash, MacIsHmacSha256WithTheDrawnSecret) {
    s_fill = 0x5a;
    KeyedHash kh(FixedDraw);
    unsigned char key[32];
    memset(key, 0x5a, sizeof(key));
    // Empty, shorter than a block, exactly one and over one SHA-256 block.
    const size_t kLens[] = {0, 1, 24, 64, 65, 200};
    for (size_t len : kLens) {
        SCOPED_TRACE(len);
        const std::string data(len, 'n');
        unsigned char want[EVP_MAX_MD_SIZE];
        unsigned int wantLen = 0;
        ASSERT_NE(
            HMAC(EVP_sha256(), key, sizeof(key),
                 reinterpret_cast<const unsigned char *>(data.data()), data.size(), want, &wantLen),
            nullptr);
        ASSERT_EQ(wantLen, KEYED_HASH_MAC_LEN);
        unsigned char got[KEYED_HASH_MAC_LEN];
        ASSERT_TRUE(kh.Mac(data.data(), data.size(), got));
        EXPECT_EQ(0, memcmp(got, want, sizeof(got)));
    }
}

TEST(KeyedHash, FingerprintsAreStableForOneSecretAndChangeWithIt) {
    s_draws = 0;
    s_fill = 1;
    KeyedHash a(FixedDraw);
    uint64_t a1 = 0, a2 = 0, aOther = 0;
    ASSERT_TRUE(a.Fingerprint("nonce", 5, &a1));
    ASSERT_TRUE(a.Fingerprint("nonce", 5, &a2));
    ASSERT_TRUE(a.Fingerprint("nonce2", 6, &aOther));
    EXPECT_EQ(a1, a2);
    EXPECT_NE(a1, aOther);
    EXPECT_EQ(s_draws, 1);  // the secret is drawn once

    s_fill = 2;
    KeyedHash b(FixedDraw);
    uint64_t b1 = 0;
    ASSERT_TRUE(b.Fingerprint("nonce", 5, &b1));
    EXPECT_NE(a1, b1);

    // Not the start of the MAC of the same bytes.
    unsigned char mac[KEYED_HASH_MAC_LEN];
    ASSERT_TRUE(b.Mac("nonce", 5, mac));
    uint64_t macStart;
    memcpy(&macStart, mac, sizeof(macStart));
    EXPECT_NE(b1, macStart);
}

// A failed draw must not leave a zero or partly written key in use: every
// hash fails, and the failure is logged.
TEST(KeyedHash, NoSecretNoHash) {
    LogCapture log;
    KeyedHash kh(FailingDraw);
    unsigned char mac[KEYED_HASH_MAC_LEN];
    uint64_t fp = 0;
    EXPECT_FALSE(kh.Mac("nonce", 5, mac));
    EXPECT_FALSE(kh.Fingerprint("nonce", 5, &fp));
    EXPECT_FALSE(kh.Mac("", 0, mac));
    EXPECT_EQ(log.CountContaining("no random source for the process secret"), 1);
}

TEST(KeyedHash, TheProcessSecretHashes) {
    unsigned char mac[KEYED_HASH_MAC_LEN];
    uint64_t fp = 0;
    EXPECT_TRUE(KeyedHash_Process().Mac("x", 1, mac));
    EXPECT_TRUE(KeyedHash_Process().Fingerprint("x", 1, &fp));
}

}  // namespace
