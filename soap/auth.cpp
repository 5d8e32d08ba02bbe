// Authentication: Digest header parsing, signed challenge nonces, the
// credential check by the configuration service, the default-password test
// and the policy table. Called by the dispatcher and the event subscriptions.
#include "soap/auth.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <time.h>

#include <openssl/crypto.h>

#include <mutex>

#include "bridge/camera_clock.h"
#include "bridge/rest_channel.h"
#include "platform/common_json.h"
#include "platform/common_log.h"
#include "platform/common_mem.h"
#include "platform/common_sys.h"
#include "runtime/log_text.h"
#include "runtime/settings.h"
#include "soap/envelope.h"
#include "soap/envelope_templates.h"
#include "soap/keyed_hash.h"
#include "soap/replay_guard.h"

namespace {

// A Digest parameter value is kept to what fits a 1024-byte buffer.
constexpr size_t kMaxParamLen = 1023;
constexpr int kPasswordCheckTimeoutMs = 3000;
constexpr int kDefaultPwdTimeoutMs = 3000;
constexpr uint64_t kDefaultPwdCacheMs = 20000;

// ---- Digest nonces --------------------------------------------------------
// nonce = 8 hex digits of the issue time (monotonic seconds) + 16 hex digits
// of random + the first 16 bytes of HMAC-SHA256(secret, time + random) in hex.
constexpr size_t kStampHex = 8;
constexpr size_t kRandomBytes = 8;
constexpr size_t kTagBytes = 16;
constexpr size_t kNonceLen = kStampHex + 2 * kRandomBytes + 2 * kTagBytes;

void HexEncode(const unsigned char *in, size_t len, std::string *out) {
    static const char kHex[] = "0123456789abcdef";
    for (size_t i = 0; i < len; ++i) {
        out->push_back(kHex[in[i] >> 4]);
        out->push_back(kHex[in[i] & 0x0f]);
    }
}

// The tag: the first bytes of the process secret's MAC of the signed part.
bool NonceTag(const char *text, size_t len, std::string *tagHex) {
    static_assert(kTagBytes <= KEYED_HASH_MAC_LEN, "the tag is a prefix of the MAC");
    unsigned char mac[KEYED_HASH_MAC_LEN];
    if (!KeyedHash_Process().Mac(text, len, mac)) return false;
    HexEncode(mac, kTagBytes, tagHex);
    return true;
}

// ---- default-password cache -----------------------------------------------
// Shared by the request threads and the adaptive-IP check; guarded by its lock.
struct DefaultPwdCache {
    std::mutex lock;
    uint64_t testedAtMs = 0;  // 0: never tested
    int result = 0;
};
DefaultPwdCache s_default_pwd_cache;

// ---- Digest header parsing ------------------------------------------------
bool IsTokenChar(char c) {
    return isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
}

struct ParamTarget {
    const char *name;
    char *AuthResult::*field;
};

const ParamTarget kDigestParams[] = {
    {"username", &AuthResult::userName},
    {"realm", &AuthResult::realm},
    {"cnonce", &AuthResult::cnonce},
    {"opaque", &AuthResult::opaque},
    {"nc", &AuthResult::nc},
    {"nonce", &AuthResult::nonce},
    {"uri", &AuthResult::uri},
    {"response", &AuthResult::response},
    {"qop", &AuthResult::qop},
    {"algorithm", &AuthResult::algorithm},
};

void StoreParam(AuthResult *auth, const char *name, size_t nameLen, const std::string &value) {
    for (const ParamTarget &p : kDigestParams) {
        if (strlen(p.name) == nameLen && strncasecmp(p.name, name, nameLen) == 0) {
            char **field = &(auth->*(p.field));
            if (*field == nullptr) {  // the first occurrence counts
                AuthResult_SetText(field, value.data(), static_cast<int>(value.size()));
            }
            return;
        }
    }
}

const char *StringMember(const CommonJson *obj, const char *name) {
    const CommonJson *item = obj ? Common_Json_GetItem(obj, name) : nullptr;
    return item && cJSON_IsString(item) ? item->valuestring : nullptr;
}

int BuildUnauth401(std::string *reply, bool stale) {
    if (!reply) return -1;
    reply->clear();
    char opaque[16] = {0};
    if (Common_Digest_CalcOpaque(opaque, sizeof(opaque)) != 0) return -1;
    std::string nonce = Auth_IssueNonce(Auth_NonceClock());
    const XmlText body = XmlFormat<ONVIF_HTTP_401_BODY>(ONVIF_XMLNS);
    // The realm setting is meant to be letters and digits; never let it
    // break out of its quotes or the header line.
    std::string realm;
    for (char c : Settings_Get().digestRealm) {
        if (c != '"' && c != '\\' && c != '\r' && c != '\n') realm.push_back(c);
    }
    const int bodyLen = static_cast<int>(body.size());
    *reply =
        stale ? StrFormat(ONVIF_HTTP_401_STALE_HEAD, realm.c_str(), nonce.c_str(), opaque, bodyLen)
              : StrFormat(ONVIF_HTTP_401_HEAD, realm.c_str(), nonce.c_str(), opaque, bodyLen);
    reply->append(body.data(), body.size());
    return 0;
}

}  // namespace

void HttpParser_GetAuthResult(const char *value, int len, AuthResult *auth) {
    if (!auth) return;
    const char *p = value ? value : "";
    const char *end = value ? value + (len < 0 ? static_cast<int>(strlen(value)) : len) : p;
    // Stop at an embedded NUL as well: the value is a C text at heart.
    const char *nul = static_cast<const char *>(memchr(p, '\0', static_cast<size_t>(end - p)));
    if (nul) end = nul;

    while (p < end) {
        while (p < end && (*p == ' ' || *p == '\t' || *p == ',')) ++p;
        const char *name = p;
        while (p < end && IsTokenChar(*p)) ++p;
        size_t nameLen = static_cast<size_t>(p - name);
        if (nameLen == 0) {  // stray character: skip it
            if (p < end) ++p;
            continue;
        }
        const char *q = p;
        while (q < end && (*q == ' ' || *q == '\t')) ++q;
        if (q >= end || *q != '=') {
            p = q;  // a bare word such as the scheme "Digest"
            continue;
        }
        p = q + 1;
        while (p < end && (*p == ' ' || *p == '\t')) ++p;
        std::string v;
        if (p < end && *p == '"') {
            ++p;
            while (p < end && *p != '"') {
                if (*p == '\\' && p + 1 < end) ++p;  // quoted pair
                if (v.size() < kMaxParamLen) v.push_back(*p);
                ++p;
            }
            if (p < end) ++p;  // closing quote
        } else {
            const char *start = p;
            while (p < end && *p != ',') ++p;
            const char *stop = p;
            while (stop > start && (stop[-1] == ' ' || stop[-1] == '\t')) --stop;
            v.assign(start, static_cast<size_t>(stop - start) < kMaxParamLen
                                ? static_cast<size_t>(stop - start)
                                : kMaxParamLen);
        }
        StoreParam(auth, name, nameLen, v);
    }
    AuthResult_SetText(&auth->httpMethod, "POST", -1);
    auth->present = 1;
    auth->method = AUTH_METHOD_DIGEST;
}

// ---- nonces ---------------------------------------------------------------

int64_t Auth_NonceClock(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec);
}

int Auth_NonceLifetime(void) { return Settings_Get().digestNonceLifetime; }

std::string Auth_IssueNonce(int64_t nowSec) {
    unsigned char rnd[kRandomBytes];
    char stamp[kStampHex + 1];
    snprintf(stamp, sizeof(stamp), "%08x", static_cast<unsigned>(static_cast<uint32_t>(nowSec)));
    std::string nonce(stamp);
    if (Common_RandomBytes(rnd, sizeof(rnd)) != 0) {
        for (unsigned char &b : rnd) b = static_cast<unsigned char>(Common_Rand16());
    }
    HexEncode(rnd, sizeof(rnd), &nonce);
    if (!NonceTag(nonce.data(), nonce.size(), &nonce)) {
        // Without a secret nothing can be verified; the padding keeps the
        // form, and every answer to it is refused.
        nonce.append(2 * kTagBytes, '0');
    }
    return nonce;
}

AuthNonceCheck Auth_CheckNonce(const char *nonce, int64_t nowSec) {
    if (!nonce || strlen(nonce) != kNonceLen) return AUTH_NONCE_FORGED;
    for (size_t i = 0; i < kNonceLen; ++i) {
        char c = nonce[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return AUTH_NONCE_FORGED;
    }
    const size_t signedLen = kStampHex + 2 * kRandomBytes;
    std::string tag;
    if (!NonceTag(nonce, signedLen, &tag)) return AUTH_NONCE_FORGED;
    if (CRYPTO_memcmp(tag.data(), nonce + signedLen, tag.size()) != 0) return AUTH_NONCE_FORGED;

    char stampText[kStampHex + 1];
    memcpy(stampText, nonce, kStampHex);
    stampText[kStampHex] = '\0';
    uint32_t stamp = static_cast<uint32_t>(strtoul(stampText, nullptr, 16));
    // The stamp wraps with the clock's low 32 bits; the difference does not.
    int64_t age = static_cast<int32_t>(static_cast<uint32_t>(nowSec) - stamp);
    if (age < 0 || age > Auth_NonceLifetime()) return AUTH_NONCE_STALE;
    return AUTH_NONCE_VALID;
}

// ---- replays ----------------------------------------------------------------

namespace {

// A Digest answer's use of its nonce, to record once it is accepted.
struct DigestUse {
    bool set = false;
    std::string nonce;
    uint32_t nc = 0;
    int64_t issuedSec = 0;
};

// A UsernameToken's nonce and Created, to record once it is accepted.
struct TokenUse {
    bool set = false;
    ReplayToken token{};
    int64_t nowSec = 0;
};

// The path and query of a Digest uri: the request-target itself, or the
// part after the authority of an absolute one ("http://host:80/onvif/x").
std::string DigestPath(const char *uri) {
    std::string u = uri ? uri : "";
    const size_t scheme = u.find("://");
    if (scheme != std::string::npos && u.compare(0, 1, "/") != 0) {
        const size_t path = u.find('/', scheme + 3);
        return path == std::string::npos ? "/" : u.substr(path);
    }
    return u;
}

// The nonce count: eight hex digits (RFC 7616); false for anything else.
bool ParseNonceCount(const char *nc, uint32_t *out) {
    if (!nc || strlen(nc) != 8) return false;
    uint32_t v = 0;
    for (const char *p = nc; *p; ++p) {
        const char c = static_cast<char>(tolower(static_cast<unsigned char>(*p)));
        if (c >= '0' && c <= '9')
            v = v * 16 + static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            v = v * 16 + static_cast<uint32_t>(c - 'a' + 10);
        else
            return false;
    }
    *out = v;
    return true;
}

// The uri must be the request's target, and the nonce count new for this
// nonce (without qop a nonce serves one request: count 1).
AuthOutcome CheckDigestUse(AuthResult *auth, const std::string &target, DigestUse *use) {
    if (DigestPath(auth->uri) != target) {
        LOG_WARN("Digest uri is not the request target: refused\n");
        return AUTH_REFUSE;
    }
    uint32_t nc = 1;
    if (auth->qop && *auth->qop) {
        if (!ParseNonceCount(auth->nc, &nc) || nc == 0) {
            LOG_WARN("Digest nonce count missing or malformed: refused\n");
            return AUTH_REFUSE;
        }
    }
    const int64_t now = Auth_NonceClock();
    char stamp[kStampHex + 1];
    memcpy(stamp, auth->nonce, kStampHex);  // a valid nonce has its stamp
    stamp[kStampHex] = '\0';
    const uint32_t issued = static_cast<uint32_t>(strtoul(stamp, nullptr, 16));
    use->issuedSec = now - static_cast<int32_t>(static_cast<uint32_t>(now) - issued);
    use->nonce = auth->nonce;
    use->nc = nc;
    if (Replay_DigestCheck(use->nonce, nc, use->issuedSec) == REPLAY_SEEN) {
        LOG_WARN(
            "Digest nonce count %u used already or too far below the highest: a fresh "
            "challenge\n",
            nc);
        auth->nonceStale = 1;
        return AUTH_CHALLENGE;
    }
    use->set = true;
    return AUTH_HANDLE;
}

// Created within the window around the camera's clock, the nonce and Created
// pair not used within it (but by its own client a moment ago: `client`).
AuthOutcome CheckTokenUse(AuthResult *auth, const std::string &client, TokenUse *use) {
    const int64_t window = Settings_Get().tokenWindowSec;
    int64_t created = 0;
    if (!Replay_ParseDateTime(auth->tokenCreated, &created)) {
        LOG_WARN("UsernameToken without a valid Created: refused\n");
        return AUTH_REFUSE;
    }
    const int64_t now = CameraClock_UtcNow();
    if (created < now - window || created > now + window) {
        LOG_WARN("UsernameToken created %lld s from the camera's clock: refused\n",
                 static_cast<long long>(created - now));
        return AUTH_REFUSE;
    }
    use->token.nonce = auth->tokenNonce ? auth->tokenNonce : "";
    use->token.created = auth->tokenCreated;
    use->token.createdSec = created;
    use->token.client = client;
    use->nowSec = now;
    if (Replay_TokenCheck(use->token, now) == REPLAY_SEEN) {
        LOG_WARN("UsernameToken nonce and Created used again: refused\n");
        return AUTH_REFUSE;
    }
    use->set = true;
    return AUTH_HANDLE;
}

}  // namespace

// ---- the configuration service's checks -----------------------------------

int RestOnvif_PasswordCheck(AuthResult *auth) {
    if (!auth) return -1;
    RestRequest request;
    memset(&request, 0, sizeof(request));
    request.method = REST_METHOD_GET;
    request.uri = "/Access/UserCfg";
    request.credentials = auth;
    request.data = nullptr;
    CommonJson *result = nullptr;
    int status =
        RestOnvif_RestMethod(RestOnvif_ModuleHandle(), &request, &result, kPasswordCheckTimeoutMs);
    Common_Json_Delete(result);
    if (status == ACCESS_ERR_AUTH) LOG_ERR("Auth Failed!\n");
    return status;
}

int RestOnvif_IsDefaultPassword(void) {
    const uint64_t now = Common_GetSystemCount64();
    {
        std::lock_guard<std::mutex> guard(s_default_pwd_cache.lock);
        if (s_default_pwd_cache.testedAtMs != 0 &&
            now - s_default_pwd_cache.testedAtMs < kDefaultPwdCacheMs) {
            return s_default_pwd_cache.result;
        }
        s_default_pwd_cache.testedAtMs = now ? now : 1;
    }

    // Built here, not through the channel: its literals ("Usercfg", "Get")
    // are what the configuration service expects for this query.
    JsonPtr request(Common_Json_New());
    if (!request) return -1;
    if (Common_Json_SetText(request.get(), "Header/Uri", "/Access/Usercfg") != 0 ||
        Common_Json_SetText(request.get(), "Header/Method", "Get") != 0 ||
        Common_Json_SetInt(request.get(), "Header/Auth/Method", AUTH_METHOD_INTERNAL) != 0 ||
        Common_Json_SetText(request.get(), "Header/Auth/UserName", "(null)") != 0 ||
        Common_Json_SetText(request.get(), "Header/Auth/Password",
                            Settings_Get().servicePassword.c_str()) != 0) {
        return -1;
    }

    CommonJson *rawReply = nullptr;
    Access_CallFunctions(RestOnvif_ModuleHandle(), request.get(), &rawReply, kDefaultPwdTimeoutMs);
    JsonPtr reply(rawReply);
    int result = 0;
    if (reply) {
        const CommonJson *list = Common_Json_GetItem(reply.get(), "Data/ResList");
        const CommonJson *first =
            list && cJSON_IsArray(list) ? cJSON_GetArrayItem(list, 0) : nullptr;
        if (first) {
            const char *defaultPwd = StringMember(first, "DefaultPwd");
            const char *password = StringMember(first, "Password");
            if (!defaultPwd && !password) {
                result = 1;
            } else if (defaultPwd && password) {
                result = strcmp(defaultPwd, password) == 0 ? 1 : 0;
            }
        }
    }

    std::lock_guard<std::mutex> guard(s_default_pwd_cache.lock);
    s_default_pwd_cache.result = result;
    return result;
}

// ---- policy ---------------------------------------------------------------

AuthOutcome Auth_Decide(int authEnable, int needAuth, AuthResult *auth, const std::string &target,
                        const std::string &client) {
    if (auth) auth->nonceStale = 0;
    if (authEnable == 0) return AUTH_HANDLE_UNCHECKED;
    if (authEnable == 2 && RestOnvif_IsDefaultPassword() == 1) return AUTH_HANDLE_UNCHECKED;
    if (!needAuth) return AUTH_HANDLE;
    if (!auth || !auth->present) return AUTH_CHALLENGE;

    DigestUse digest;
    TokenUse token;
    if (auth->method == AUTH_METHOD_DIGEST) {
        // The response would be checked as MD5 whatever the client computed.
        if (auth->algorithm && strcasecmp(auth->algorithm, "MD5") != 0) {
            LOG_WARN("Digest algorithm %s is not supported: refused\n",
                     LogText(auth->algorithm, 32).c_str());
            return AUTH_REFUSE;
        }
        // Only answers to our own, recent challenges reach the configuration
        // service: a captured Authorization header cannot be replayed later.
        switch (Auth_CheckNonce(auth->nonce, Auth_NonceClock())) {
        case AUTH_NONCE_VALID: break;
        case AUTH_NONCE_STALE: auth->nonceStale = 1; return AUTH_CHALLENGE;
        case AUTH_NONCE_FORGED: return AUTH_CHALLENGE;
        }
        const AuthOutcome checked = CheckDigestUse(auth, target, &digest);
        if (checked != AUTH_HANDLE) return checked;
    } else if (auth->method == AUTH_METHOD_USERNAME_TOKEN) {
        const AuthOutcome checked = CheckTokenUse(auth, client, &token);
        if (checked != AUTH_HANDLE) return checked;
    }
    const int status = RestOnvif_PasswordCheck(auth);
    if (status == 0) {
        // Recorded only once accepted, so that unverified requests can never
        // fill the tables; two copies of one answer both verified meanwhile:
        // the second is the replay.
        if (digest.set &&
            Replay_DigestCommit(digest.nonce, digest.nc, digest.issuedSec, Auth_NonceClock(),
                                Auth_NonceLifetime()) == REPLAY_SEEN) {
            LOG_WARN("Digest nonce count %u used again: refused\n", digest.nc);
            auth->nonceStale = 1;
            return AUTH_CHALLENGE;
        }
        if (token.set && Replay_TokenCommit(token.token, token.nowSec,
                                            Settings_Get().tokenWindowSec) == REPLAY_SEEN) {
            LOG_WARN("UsernameToken nonce and Created used again: refused\n");
            return AUTH_REFUSE;
        }
        return AUTH_HANDLE;
    }
    // A service that does not answer has refused nothing.
    return RestOnvif_IsUnreachableStatus(status) ? AUTH_UNAVAILABLE : AUTH_REFUSE;
}

bool Auth_NeedsDeviceCall(int authEnable, int needAuth, const AuthResult *auth) {
    if (authEnable == 0) return false;
    if (authEnable == 2) {
        std::lock_guard<std::mutex> guard(s_default_pwd_cache.lock);
        const uint64_t now = Common_GetSystemCount64();
        if (s_default_pwd_cache.testedAtMs == 0 ||
            now - s_default_pwd_cache.testedAtMs >= kDefaultPwdCacheMs)
            return true;
        if (s_default_pwd_cache.result == 1) return false;
    }
    return needAuth && auth && auth->present;
}

// ---- the challenge --------------------------------------------------------

int HttpRsp_Unauth401(std::string *reply) { return BuildUnauth401(reply, false); }

int HttpRsp_Unauth401Stale(std::string *reply) { return BuildUnauth401(reply, true); }

// ---- cache reset --------------------------------------------------------

void Auth_ResetDefaultPasswordCache(void) {
    std::lock_guard<std::mutex> guard(s_default_pwd_cache.lock);
    s_default_pwd_cache.testedAtMs = 0;
    s_default_pwd_cache.result = 0;
}
