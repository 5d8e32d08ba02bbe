// Test fixture: a SOAP request parsed by the daemon's action recognition.
// Used by the handler tests.
#include "tests/support/soap_request.h"

// Wraps an action in an envelope and runs the daemon's own recognition on it, so that a handler
// gets the same kind of detail as in service. The HTTP part, the detail and the texts they point
// to are members, so the object must outlive any use of detail() or body(). SetUrl frees the first
// results and recognises the same body again, and the destructor frees the last ones.
ParsedRequest::ParsedRequest(const std::string &actionXml, const std::string &hostAddr,
                             const std::string &header)
    : host_(hostAddr) {
    body_ =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\""
        " xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\""
        " xmlns:tt=\"http://www.onvif.org/ver10/schema\""
        " xmlns:trt=\"http://www.onvif.org/ver10/media/wsdl\""
        " xmlns:tr2=\"http://www.onvif.org/ver20/media/wsdl\""
        " xmlns:timg=\"http://www.onvif.org/ver20/imaging/wsdl\""
        " xmlns:tptz=\"http://www.onvif.org/ver20/ptz/wsdl\""
        " xmlns:tev=\"http://www.onvif.org/ver10/events/wsdl\">" +
        (header.empty() ? std::string() : "<s:Header>" + header + "</s:Header>") + "<s:Body>" +
        actionXml + "</s:Body></s:Envelope>";
    if (!host_.empty()) {
        http_.hostAddr = host_.data();
        http_.hostAddrSize = static_cast<int32_t>(host_.size() + 1);
    }
    detail_.request = &http_;
    id_ = XmlParserActionAndDetail(body_.c_str(), static_cast<int>(body_.size()), &auth_, &entry_,
                                   &detail_);
}

void ParsedRequest::SetUrl(const std::string &url) {
    // Copied first, because http_ keeps a pointer to the text after this call.
    url_ = url;
    http_.url = url_.c_str();
    http_.urlLen = static_cast<int32_t>(url_.size());
    // Recognition decides the service with the URL: recognised anew.
    XmlParser_FreeDetail(&detail_);
    // Freed before the structs are cleared below, which would otherwise lose what they own.
    FreeAuthResult(&auth_);
    auth_ = AuthResult{};
    entry_ = OnvifActionEntry{};
    detail_ = XmlDetail{};
    // Clearing detail_ dropped this link, and recognition needs it to see the URL.
    detail_.request = &http_;
    id_ = XmlParserActionAndDetail(body_.c_str(), static_cast<int>(body_.size()), &auth_, &entry_,
                                   &detail_);
}

ParsedRequest::~ParsedRequest() {
    XmlParser_FreeDetail(&detail_);
    FreeAuthResult(&auth_);
}

std::string RunHandler(int (*handler)(std::string *, XmlDetail *, const char *),
                       ParsedRequest *request) {
    std::string reply;
    handler(&reply, request->detail(), request->body());
    return reply;
}
