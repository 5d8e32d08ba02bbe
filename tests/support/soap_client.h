// Test helper: the client side of a device-service request, as a recorder
// builds it: the SOAP envelope, the HTTP POST that nginx hands to onvifd, and
// the HTTP Digest and WS-UsernameToken credentials. Used by the integration tests.
#pragma once

#include <string>

// The path every request goes to; the Digest response covers it.
extern const char kSoapDeviceServiceUri[];

// A SOAP 1.2 envelope (tds and tt declared) around `body`; `header`, when
// not empty, becomes the content of <s:Header>.
std::string SoapEnvelope(const std::string &body, const std::string &header = "");

// A POST of `envelope` to the device service with nginx's RemoteAddr and
// HostAddr headers, and an Authorization header when `authorization` is set.
std::string SoapPost(const std::string &envelope, const std::string &authorization = "",
                     const std::string &hostAddr = "127.0.0.1");

// An Authorization header answering a Digest challenge for a POST to the
// device service (RFC 2617, qop "auth" with nc 00000001, or no qop).
std::string DigestAuthorization(const std::string &user, const std::string &password,
                                const std::string &realm, const std::string &nonce,
                                bool withQop, const std::string &opaque = "");

// A <wsse:Security> header element with a PasswordDigest UsernameToken over
// a fresh random nonce and the current UTC time; withNonce false leaves the
// Nonce element out (the digest still covers the nonce).
std::string UsernameTokenSecurity(const std::string &user, const std::string &password,
                                  bool withNonce = true);
