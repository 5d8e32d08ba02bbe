// camsim's check of the credentials in a device request envelope: the
// daemon's internal identity, HTTP Digest and WS-UsernameToken. Used by camsim's server.
#pragma once

#include <string>
#include <vector>

#include <cjson/cJSON.h>

// Looks up the stored password of a camera user; null when there is no such user.
typedef const char *(*CamsimPasswordLookup)(const std::string &user, void *ctx);

struct CamsimAuthConfig {
    std::string realm;            // Digest realm the camera issues
    std::string servicePassword;  // the daemon's internal identity; empty: refused
    CamsimPasswordLookup lookup = nullptr;
    void *lookupCtx = nullptr;
};

// 0 when "Header/Auth" of `envelope` holds valid credentials, -8 otherwise.
// *user receives the user name that was checked (for the journal).
int CamsimAuth_Verify(const cJSON *envelope, const CamsimAuthConfig &config, std::string *user,
                      int *method);

// RFC 2617 response: MD5(HA1:nonce:nc:cnonce:qop:HA2), or MD5(HA1:nonce:HA2)
// when qop is empty; HA1 = MD5(user:realm:password), HA2 = MD5(method:uri).
std::string CamsimAuth_DigestResponse(const std::string &user, const std::string &realm,
                                      const std::string &password, const std::string &method,
                                      const std::string &uri, const std::string &nonce,
                                      const std::string &nc, const std::string &cnonce,
                                      const std::string &qop);
// WS-UsernameToken: Base64(SHA-1(nonce bytes + created + password)); -1 on a
// nonce that is not base64.
int CamsimAuth_TokenDigest(const std::string &nonceB64, const std::string &created,
                           const std::string &password, std::string *digest);

std::string CamsimAuth_Md5Hex(const std::string &text);
// Keyed SHA-256 (HMAC) in hex with a key drawn once per process: equal texts
// give equal values, and a value cannot be tried against a word list offline.
std::string CamsimAuth_PasswordTag(const std::string &password);
bool CamsimAuth_Base64Decode(const std::string &in, std::vector<unsigned char> *out);
std::string CamsimAuth_Base64Encode(const unsigned char *data, size_t len);
bool CamsimAuth_Equal(const std::string &a, const std::string &b);  // constant time
