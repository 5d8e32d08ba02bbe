// Test helper: the client side of a device-service request, as a recorder
// builds it: the SOAP envelope, the HTTP POST that nginx hands to onvifd, and
// the HTTP Digest and WS-UsernameToken credentials, and the reply as the
// client reads it. Used by the service and integration tests.
#pragma once

#include <mxml.h>

#include <string>
#include <vector>

// The path every request goes to; the Digest response covers it.
extern const char kSoapDeviceServiceUri[];

// A SOAP 1.2 envelope (tds and tt declared) around `body`; `header`, when
// not empty, becomes the content of <s:Header>.
std::string SoapEnvelope(const std::string &body, const std::string &header = "");

// A POST of `envelope` to the device service with nginx's RemoteAddr and
// HostAddr headers, and an Authorization header when `authorization` is set.
std::string SoapPost(const std::string &envelope, const std::string &authorization = "",
                     const std::string &hostAddr = "127.0.0.1");

// The same POST to another service's path ("/onvif/Media20").
std::string SoapPostTo(const std::string &path, const std::string &envelope,
                       const std::string &authorization = "",
                       const std::string &hostAddr = "127.0.0.1");

// An Authorization header answering a Digest challenge for a POST to the
// device service (RFC 2617, qop "auth" with nc 00000001, or no qop).
std::string DigestAuthorization(const std::string &user, const std::string &password,
                                const std::string &realm, const std::string &nonce, bool withQop,
                                const std::string &opaque = "");
// The same for any method and request target ("GET", "/onvif/GetSnapshot?stream=1"),
// and with qop "auth" any nonce count (eight hex digits).
std::string DigestAuthorizationFor(const std::string &method, const std::string &uri,
                                   const std::string &user, const std::string &password,
                                   const std::string &realm, const std::string &nonce, bool withQop,
                                   const std::string &opaque = "",
                                   const std::string &nc = "00000001");

// A <wsse:Security> header element with a PasswordDigest UsernameToken over
// a fresh random nonce and the current UTC time; withNonce false leaves the
// Nonce element out (the digest still covers the nonce).
std::string UsernameTokenSecurity(const std::string &user, const std::string &password,
                                  bool withNonce = true);
// The same over a given raw nonce and Created text.
std::string UsernameTokenSecurityOf(const std::string &user, const std::string &password,
                                    const std::string &rawNonce, const std::string &created);

// Texts of every element named `name` below `tree`, in document order (an
// element without text gives "").
std::vector<std::string> XmlElementTexts(mxml_node_t *tree, const char *name);
// The same on a reply body; a body that is not well-formed XML fails the test.
std::vector<std::string> SoapBodyTexts(const std::string &body, const char *name);
// The first of them, "<absent>" when there is none.
std::string SoapBodyText(const std::string &body, const char *name);
// The body of a framed reply, after checking with test expectations that its
// head ends in an empty line and its Content-Length equals the body.
std::string SoapReplyBody(const std::string &reply);

// Expects (test expectations) the project's receiver fault: HTTP 500, codes
// SOAP-ENV:Receiver / ter:Action, Content-Length equal to the body.
void ExpectReceiverFault(const std::string &reply);

// A fault reply in short: the HTTP status and the fault's code values, for
// example "400 SOAP-ENV:Sender ter:InvalidArgVal ter:NoToken"; framing and XML
// are checked as by SoapReplyBody.
std::string SoapFaultOf(const std::string &reply);

// A 200 reply as a client reads it: the status line, a Content-Length equal
// to the body and a well-formed XML body are each checked with a test
// expectation; the element texts are then read from the parsed body.
class SoapReply {
public:
    explicit SoapReply(const std::string &reply);
    ~SoapReply();
    SoapReply(const SoapReply &) = delete;
    SoapReply &operator=(const SoapReply &) = delete;

    // Texts of every element named `name`, in document order.
    std::vector<std::string> All(const char *name) const;
    // The first of them, "<none>" when there is none.
    std::string First(const char *name) const;
    // The parsed body (null when it is not XML).
    mxml_node_t *Tree() const { return tree_; }

private:
    mxml_node_t *tree_ = nullptr;
};
