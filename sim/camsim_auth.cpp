// camsim's check of the credentials in a device request envelope: the
// daemon's internal identity, HTTP Digest and WS-UsernameToken. Used by camsim's server.
#include "sim/camsim_auth.h"

#include <ctype.h>
#include <string.h>
#include <strings.h>

#include <mutex>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

namespace {

// Writes two lowercase digits per byte, high half first, so the byte 0xAF becomes "af". The Digest
// check relies on the lowercase form.
std::string Hex(const unsigned char *data, size_t len) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(len * 2);
    for (size_t i = 0; i < len; i++) {
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 15]);
    }
    return out;
}

// `out` must have room for EVP_MAX_MD_SIZE bytes, since the length depends on `md` and is only
// reported back in *len.
bool Digest(const EVP_MD *md, const std::string &data, unsigned char *out, unsigned int *len) {
    return EVP_Digest(data.data(), data.size(), out, len, md, nullptr) == 1;
}

// A missing member, a member of another type and a null `obj` all give "", so callers can chain
// lookups without checking each level and need only test for empty.
std::string Text(const cJSON *obj, const char *name) {
    const cJSON *item = cJSON_GetObjectItem(obj, name);
    return cJSON_IsString(item) ? item->valuestring : "";
}

// The first caller fills the key and concurrent callers wait for it in call_once. The key lives as
// long as the process, so tags made before a restart do not match later ones.
const unsigned char *TagKey() {
    static unsigned char key[32];
    static std::once_flag once;
    std::call_once(once, [] { RAND_bytes(key, sizeof key); });
    return key;
}

}  // namespace

// Lengths are compared first because CRYPTO_memcmp reads the same count from both sides; its time
// does not depend on where the contents differ. Two empty strings count as equal, so callers must
// refuse empty secrets beforehand.
bool CamsimAuth_Equal(const std::string &a, const std::string &b) {
    if (a.size() != b.size()) return false;
    return a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string CamsimAuth_Md5Hex(const std::string &text) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!Digest(EVP_md5(), text, md, &len)) return "";
    return Hex(md, len);
}

// Equal passwords give equal tags within one process: 64 hex digits of HMAC-SHA256, or "" when the
// HMAC fails.
std::string CamsimAuth_PasswordTag(const std::string &password) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!HMAC(EVP_sha256(), TagKey(), 32, reinterpret_cast<const unsigned char *>(password.data()),
              password.size(), md, &len))
        return "";
    return Hex(md, len);
}

// Without a qop the older form is hashed, and `nc` and `cnonce` are ignored. With one, the qop
// goes into the hash in the letter case it was given.
std::string CamsimAuth_DigestResponse(const std::string &user, const std::string &realm,
                                      const std::string &password, const std::string &method,
                                      const std::string &uri, const std::string &nonce,
                                      const std::string &nc, const std::string &cnonce,
                                      const std::string &qop) {
    std::string ha1 = CamsimAuth_Md5Hex(user + ":" + realm + ":" + password);
    std::string ha2 = CamsimAuth_Md5Hex(method + ":" + uri);
    if (qop.empty()) return CamsimAuth_Md5Hex(ha1 + ":" + nonce + ":" + ha2);
    return CamsimAuth_Md5Hex(ha1 + ":" + nonce + ":" + nc + ":" + cnonce + ":" + qop + ":" + ha2);
}

bool CamsimAuth_Base64Decode(const std::string &in, std::vector<unsigned char> *out) {
    std::string clean;
    for (char c : in)
        if (c != '\r' && c != '\n' && c != ' ' && c != '\t') clean.push_back(c);
    // EVP_DecodeBlock takes whole groups of four characters. Refusing empty input also keeps the
    // look at the last two characters below in range.
    if (clean.empty() || clean.size() % 4 != 0) return false;
    out->assign(clean.size() / 4 * 3, 0);
    int n = EVP_DecodeBlock(out->data(), reinterpret_cast<const unsigned char *>(clean.data()),
                            static_cast<int>(clean.size()));
    if (n < 0) return false;
    // EVP_DecodeBlock counts padding as zero bytes: "QQ==" yields 3, the two '=' are taken off,
    // and one byte remains.
    size_t pad = 0;
    if (clean[clean.size() - 1] == '=') pad++;
    if (clean[clean.size() - 2] == '=') pad++;
    out->resize(static_cast<size_t>(n) - pad);
    return true;
}

std::string CamsimAuth_Base64Encode(const unsigned char *data, size_t len) {
    // Four characters for each started group of three bytes, plus the terminating NUL that
    // EVP_EncodeBlock writes. A 20-byte SHA-1 needs 28 + 1, and the resize then drops the NUL.
    std::string out(4 * ((len + 2) / 3) + 1, '\0');
    int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char *>(&out[0]), data, static_cast<int>(len));
    out.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return out;
}

int CamsimAuth_TokenDigest(const std::string &nonceB64, const std::string &created,
                           const std::string &password, std::string *digest) {
    std::vector<unsigned char> nonce;
    if (!CamsimAuth_Base64Decode(nonceB64, &nonce)) return -1;
    // The decoded nonce bytes are hashed, not their Base64 text. They may include zeros, hence the
    // copy by iterators.
    std::string material(nonce.begin(), nonce.end());
    material += created;
    material += password;
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!Digest(EVP_sha1(), material, md, &len)) return -1;
    *digest = CamsimAuth_Base64Encode(md, len);
    return 0;
}

// *user and *method are filled in before any check, so they hold the envelope's claim even when
// the result is a refusal.
int CamsimAuth_Verify(const cJSON *envelope, const CamsimAuthConfig &config, std::string *user,
                      int *method) {
    const int kRefused = -8;
    const cJSON *auth = cJSON_GetObjectItem(cJSON_GetObjectItem(envelope, "Header"), "Auth");
    const cJSON *m = cJSON_GetObjectItem(auth, "Method");
    *method = cJSON_IsNumber(m) ? m->valueint : 0;
    *user = Text(auth, "UserName");
    switch (*method) {
    // An empty configured password switches this method off; otherwise an envelope without a
    // "Password" would compare equal to it.
    case 1: {
        // The daemon acting for itself: the literal user "(null)" and the
        // service password both settings share.
        if (config.servicePassword.empty()) return kRefused;
        // Both compared whatever the first gives: no early answer to time.
        bool ok =
            (static_cast<int>(CamsimAuth_Equal(*user, "(null)")) &
             static_cast<int>(CamsimAuth_Equal(Text(auth, "Password"), config.servicePassword))) !=
            0;
        return ok ? 0 : kRefused;
    }
    case 2: {
        const cJSON *d = cJSON_GetObjectItem(auth, "Digest");
        std::string realm = Text(d, "Realm");
        std::string qop = Text(d, "Qop");
        std::string response = Text(d, "Response");
        std::string httpMethod = Text(d, "Method");
        if (httpMethod.empty()) httpMethod = "POST";
        const char *password = config.lookup ? config.lookup(*user, config.lookupCtx) : nullptr;
        // The realm must match the configured one because it is part of the hash. A missing
        // lookup, an unknown user and an empty password are all refused alike.
        if (!password || !*password || response.empty() || realm != config.realm) return kRefused;
        if (!qop.empty() && strcasecmp(qop.c_str(), "auth") != 0)
            return kRefused;  // auth-int unsupported
        std::string want =
            CamsimAuth_DigestResponse(*user, realm, password, httpMethod, Text(d, "Uri"),
                                      Text(d, "Nonce"), Text(d, "Nc"), Text(d, "Cnonce"), qop);
        // Hex digits may arrive in upper case, while the computed response is lowercase.
        for (char &c : response) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        return CamsimAuth_Equal(want, response) ? 0 : kRefused;
    }
    case 3: {
        const cJSON *t = cJSON_GetObjectItem(auth, "UsernameToken");
        const char *password = config.lookup ? config.lookup(*user, config.lookupCtx) : nullptr;
        std::string given = Text(t, "PasswordDigest");
        std::string want;
        // The order matters: the null test must come before `password` is converted to a
        // std::string for the digest.
        if (!password || !*password || given.empty() ||
            CamsimAuth_TokenDigest(Text(t, "Nonce"), Text(t, "Created"), password, &want) != 0)
            return kRefused;
        // Base64 is case-sensitive, so unlike the hex response this digest is compared as
        // received.
        return CamsimAuth_Equal(want, given) ? 0 : kRefused;
    }
    // Also reached when "Method" is absent or not a number, which reads as 0.
    default: return kRefused;
    }
}
