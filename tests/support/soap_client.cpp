// Test helper: SOAP requests and client credentials for the device service.
#include "tests/support/soap_client.h"

#include <stdlib.h>
#include <time.h>

#include <vector>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

// Builds SOAP requests as plain text and takes the replies apart again. The hash helpers feed two
// kinds of credentials: a Digest value that goes into the Authorization argument of a POST, and a
// UsernameToken element that goes into the header argument of the envelope. On the way back a
// reply is split at its first empty line, its Content-Length is compared with the body, and the
// body is parsed with mxml; the element lookups all end in XmlElementTexts. Checks are gtest
// expectations that do not stop the test, so each function still returns something usable after a
// failed one.
const char kSoapDeviceServiceUri[] = "/onvif/device_service";

namespace {

// High half of each byte first, leading zeros kept: 0x0a gives "0a". The letters must stay lower
// case, because the Digest response hashes this text again.
std::string Hex(const unsigned char *p, unsigned n) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < n; ++i) {
        out += kHex[p[i] >> 4];
        out += kHex[p[i] & 15];
    }
    return out;
}

// Returns the raw bytes, 16 for MD5 and 20 for SHA-1. They may include zero bytes, so the string
// is built with its length and must not be handled as a C string.
std::string Digest(const std::string &text, const EVP_MD *md) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    EVP_Digest(text.data(), text.size(), out, &n, md, nullptr);
    return std::string(reinterpret_cast<char *>(out), n);
}

std::string Md5Hex(const std::string &text) {
    const std::string md = Digest(text, EVP_md5());
    return Hex(reinterpret_cast<const unsigned char *>(md.data()),
               static_cast<unsigned>(md.size()));
}

std::string Base64(const std::string &raw) {
    // Four characters for every three bytes begun, and one for the NUL that EVP_EncodeBlock adds:
    // 20 bytes of SHA-1 need 4 * 7 + 1 = 29. The returned count leaves the NUL out.
    std::vector<unsigned char> out(4 * ((raw.size() + 2) / 3) + 1);
    int n = EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char *>(raw.data()),
                            static_cast<int>(raw.size()));
    return std::string(reinterpret_cast<char *>(out.data()), n > 0 ? static_cast<size_t>(n) : 0);
}

}  // namespace

// Both arguments are inserted without escaping, so they must be well-formed XML already. Prefixes
// other than s, tds and tt have to be declared inside them, as TokenSecurity does for wsse and
// wsu.
std::string SoapEnvelope(const std::string &body, const std::string &header) {
    std::string e =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\""
        " xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\""
        " xmlns:tt=\"http://www.onvif.org/ver10/schema\">";
    if (!header.empty()) e += "<s:Header>" + header + "</s:Header>";
    return e + "<s:Body>" + body + "</s:Body></s:Envelope>";
}

std::string SoapPost(const std::string &envelope, const std::string &authorization,
                     const std::string &hostAddr) {
    return SoapPostTo(kSoapDeviceServiceUri, envelope, authorization, hostAddr);
}

std::string SoapPostTo(const std::string &path, const std::string &envelope,
                       const std::string &authorization, const std::string &hostAddr) {
    std::string r = "POST " + path;
    r += " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!authorization.empty()) r += "Authorization: " + authorization + "\r\n";
    // The length counts the envelope's bytes, not its characters, so text in UTF-8 is framed
    // correctly.
    return r + "RemoteAddr: 127.0.0.1\r\nHostAddr: " + hostAddr +
           "\r\nContent-Type: application/soap+xml; charset=utf-8\r\nContent-Length: " +
           std::to_string(envelope.size()) + "\r\n\r\n" + envelope;
}

std::string DigestAuthorization(const std::string &user, const std::string &password,
                                const std::string &realm, const std::string &nonce, bool withQop,
                                const std::string &opaque) {
    return DigestAuthorizationFor("POST", kSoapDeviceServiceUri, user, password, realm, nonce,
                                  withQop, opaque);
}

std::string DigestAuthorizationFor(const std::string &method, const std::string &uri,
                                   const std::string &user, const std::string &password,
                                   const std::string &realm, const std::string &nonce, bool withQop,
                                   const std::string &opaque, const std::string &nc) {
    // The user, realm and password are hashed first, then the method and target. The uri must be
    // the request target exactly as sent, query included, since the server hashes the same text.
    const std::string ha1 = Md5Hex(user + ":" + realm + ":" + password);
    const std::string ha2 = Md5Hex(method + ":" + uri);
    // A fixed client nonce makes the header the same for the same arguments.
    const std::string cnonce = "0a4f113b";
    // With qop the hash also covers nc and cnonce, so the header has to carry those same two
    // values. Without qop, nc has no effect.
    const std::string response =
        withQop ? Md5Hex(ha1 + ":" + nonce + ":" + nc + ":" + cnonce + ":auth:" + ha2)
                : Md5Hex(ha1 + ":" + nonce + ":" + ha2);
    std::string h = "Digest username=\"" + user + "\", realm=\"" + realm + "\", nonce=\"" + nonce +
                    "\", uri=\"" + uri + "\", response=\"" + response + "\"";
    if (withQop) h += ", qop=auth, nc=" + nc + ", cnonce=\"" + cnonce + "\"";
    if (!opaque.empty()) h += ", opaque=\"" + opaque + "\"";
    return h;
}

namespace {

std::string TokenSecurity(const std::string &user, const std::string &password,
                          const std::string &rawNonce, const std::string &created, bool withNonce) {
    // The nonce goes into the hash as raw bytes but into its element as Base64, and the Created
    // text must be the same in both places. A receiver that hashes the Base64 form, or reformats
    // the time, gets another digest.
    const std::string digest = Base64(Digest(rawNonce + created + password, EVP_sha1()));
    std::string h =
        "<wsse:Security xmlns:wsse=\"http://docs.oasis-open.org/wss/2004/01/"
        "oasis-200401-wss-wssecurity-secext-1.0.xsd\" xmlns:wsu=\"http://docs.oasis-open.org/"
        "wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd\"><wsse:UsernameToken>"
        "<wsse:Username>" +
        user +
        "</wsse:Username>"
        "<wsse:Password Type=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-"
        "username-token-profile-1.0#PasswordDigest\">" +
        digest + "</wsse:Password>";
    if (withNonce) {
        h += "<wsse:Nonce EncodingType=\"http://docs.oasis-open.org/wss/2004/01/"
             "oasis-200401-wss-soap-message-security-1.0#Base64Binary\">" +
             Base64(rawNonce) + "</wsse:Nonce>";
    }
    return h + "<wsu:Created>" + created + "</wsu:Created></wsse:UsernameToken></wsse:Security>";
}

}  // namespace

std::string UsernameTokenSecurity(const std::string &user, const std::string &password,
                                  bool withNonce) {
    unsigned char nonce[16];
    RAND_bytes(nonce, sizeof(nonce));
    // The length is passed because a random nonce may contain zero bytes, where a C string would
    // end.
    const std::string rawNonce(reinterpret_cast<const char *>(nonce), sizeof(nonce));
    char created[32];
    time_t now = time(nullptr);
    struct tm utc;
    gmtime_r(&now, &utc);
    // The trailing Z states UTC, hence gmtime_r and not local time. The text takes 20 characters
    // and a NUL, which fit in created.
    strftime(created, sizeof(created), "%Y-%m-%dT%H:%M:%SZ", &utc);
    return TokenSecurity(user, password, rawNonce, created, withNonce);
}

std::string UsernameTokenSecurityOf(const std::string &user, const std::string &password,
                                    const std::string &rawNonce, const std::string &created) {
    return TokenSecurity(user, password, rawNonce, created, true);
}

SoapReply::SoapReply(const std::string &reply) {
    // rfind with position 0 can match only at the start, so this tests a prefix without searching
    // the whole reply.
    EXPECT_EQ(reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << reply;
    size_t split = reply.find("\r\n\r\n");
    EXPECT_NE(split, std::string::npos) << reply;
    if (split == std::string::npos) return;
    const std::string body = reply.substr(split + 4);
    size_t cl = reply.find("Content-Length: ");
    EXPECT_NE(cl, std::string::npos) << reply;
    if (cl != std::string::npos) {
        // 16 is the length of "Content-Length: ", so atoi starts at the first digit.
        EXPECT_EQ(atoi(reply.c_str() + cl + 16), static_cast<int>(body.size()));
    }
    // The opaque callback keeps each text as one string, spaces included. XmlElementTexts reads it
    // with mxmlGetOpaque and depends on this mode.
    tree_ = mxmlLoadString(nullptr, body.c_str(), MXML_OPAQUE_CALLBACK);
    EXPECT_NE(tree_, nullptr) << body;
}

SoapReply::~SoapReply() {
    // The tree belongs to this object, so a pointer obtained from Tree() must not outlive it.
    if (tree_) mxmlDelete(tree_);
}

std::vector<std::string> XmlElementTexts(mxml_node_t *tree, const char *name) {
    std::vector<std::string> out;
    if (!tree) return out;
    // Each search continues from the last match but stays below tree, and descends, so matches
    // nested in other matches are found too. A null tree gives an empty list.
    for (mxml_node_t *n = mxmlFindElement(tree, tree, name, nullptr, nullptr, MXML_DESCEND); n;
         n = mxmlFindElement(n, tree, name, nullptr, nullptr, MXML_DESCEND)) {
        mxml_node_t *child = mxmlGetFirstChild(n);
        const char *text = child ? mxmlGetOpaque(child) : nullptr;
        // An element without text still adds an entry, so the positions in the list match those in
        // the document.
        out.push_back(text ? text : "");
    }
    return out;
}

std::vector<std::string> SoapBodyTexts(const std::string &body, const char *name) {
    mxml_node_t *tree = mxmlLoadString(nullptr, body.c_str(), MXML_OPAQUE_CALLBACK);
    EXPECT_NE(tree, nullptr) << "reply is not well-formed XML:\n" << body;
    std::vector<std::string> out = XmlElementTexts(tree, name);
    // The texts in out are copies and stay valid after the tree is deleted.
    if (tree) mxmlDelete(tree);
    return out;
}

std::string SoapBodyText(const std::string &body, const char *name) {
    std::vector<std::string> all = SoapBodyTexts(body, name);
    return all.empty() ? "<absent>" : all[0];
}

std::string SoapReplyBody(const std::string &reply) {
    const size_t split = reply.find("\r\n\r\n");
    EXPECT_NE(split, std::string::npos) << reply;
    if (split == std::string::npos) return "";
    const std::string body = reply.substr(split + 4);
    const size_t cl = reply.find("Content-Length: ");
    EXPECT_NE(cl, std::string::npos);
    // Only a Content-Length found before the empty line is compared; the same words inside the
    // body are not taken for the header.
    if (cl != std::string::npos && cl < split) {
        EXPECT_EQ(atoi(reply.c_str() + cl + 16), static_cast<int>(body.size()));
    }
    return body;
}

void ExpectReceiverFault(const std::string &reply) {
    EXPECT_EQ(reply.rfind("HTTP/1.1 500 Internal Server Error\r\n", 0), 0u) << reply;
    const std::string body = SoapReplyBody(reply);
    // Comparing whole lists checks the order as well, and fails on a missing or an additional
    // code.
    EXPECT_EQ(SoapBodyTexts(body, "SOAP-ENV:Value"),
              (std::vector<std::string>{"SOAP-ENV:Receiver", "ter:Action"}))
        << body;
}

std::string SoapFaultOf(const std::string &reply) {
    // "HTTP/1.1 " is 9 characters long, so the three from position 9 are the status, as 400 in
    // "HTTP/1.1 400 Bad Request".
    std::string out = reply.size() > 12 ? reply.substr(9, 3) : "<no status>";
    for (const std::string &v : SoapBodyTexts(SoapReplyBody(reply), "SOAP-ENV:Value"))
        out += " " + v;
    return out;
}

std::vector<std::string> SoapReply::All(const char *name) const {
    return XmlElementTexts(tree_, name);
}

std::string SoapReply::First(const char *name) const {
    std::vector<std::string> all = All(name);
    return all.empty() ? "<none>" : all[0];
}
