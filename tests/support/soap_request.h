// Test fixture: a SOAP request parsed as the dispatcher parses it, ready for
// a handler: the body, its XmlDetail (action node, prefix, service), the
// collected credentials and the forwarded HostAddr header. Used by the
// handler tests of every service.
#pragma once

#include <string>

#include "bridge/credentials.h"
#include "soap/action_table.h"
#include "soap/http_intake.h"

class ParsedRequest {
public:
    // `actionXml` is the Body's content, e.g. "<tds:GetScopes/>"; it is put
    // into a SOAP 1.2 envelope that declares tds, tt, trt, tr2, timg,
    // tptz and tev. `header` (optional) becomes the Header's content.
    explicit ParsedRequest(const std::string &actionXml, const std::string &hostAddr = "",
                           const std::string &header = "");
    ~ParsedRequest();
    ParsedRequest(const ParsedRequest &) = delete;
    ParsedRequest &operator=(const ParsedRequest &) = delete;

    // The request line's URL ("/onvif/Media20" makes a request without a
    // namespace media2); none by default. The request is recognised anew.
    void SetUrl(const std::string &url);

    // The recognised action id, or -1.
    int id() const { return id_; }
    XmlDetail *detail() { return &detail_; }
    const AuthResult &auth() const { return auth_; }
    const char *body() const { return body_.c_str(); }

private:
    std::string body_;
    std::string host_;
    std::string url_;
    HttpRequest http_{};
    AuthResult auth_{};
    OnvifActionEntry entry_{};
    XmlDetail detail_{};
    int id_ = -1;
};

// Runs `handler` on the request as the dispatcher's first call does and
// returns the reply text (empty when the handler wrote none).
std::string RunHandler(int (*handler)(std::string *, XmlDetail *, const char *),
                       ParsedRequest *request);
