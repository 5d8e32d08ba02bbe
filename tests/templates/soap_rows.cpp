// Template table rows of the SOAP front end: the fault bodies of the 400 and
// 401 replies and of HttpRsp_SoapFault.
#include "soap/envelope.h"
#include "soap/envelope_templates.h"
#include "soap/soap_fault.h"
#include "tests/templates/template_rows.h"

namespace {

// Registers the SOAP error bodies as the "soap" group; the fault rows come from real
// HttpRsp_SoapFault replies, whose HTTP head is cut off at the first blank line.
std::string BodyOf(const std::string &reply) {
    const size_t end = reply.find("\r\n\r\n");
    // Skips the four separator characters; a reply without them is returned whole.
    return end == std::string::npos ? reply : reply.substr(end + 4);
}

// The reason holds a raw < and &, so a reply that carried it unescaped would fail the parse.
std::string Fault(SoapFaultCode code, const char *subcode, const char *subSubcode) {
    std::string reply;
    HttpRsp_SoapFault(&reply, code, subcode, subSubcode, "a <reason> & more");
    return BodyOf(reply);
}

const TemplateRows kRows("soap", [] {
    return std::vector<TemplateRow>{
        {"ONVIF_HTTP_400_BODY", StrFormat(ONVIF_HTTP_400_BODY, ONVIF_HTTP_XMLNS)},
        {"ONVIF_HTTP_401_BODY", StrFormat(ONVIF_HTTP_401_BODY, ONVIF_HTTP_XMLNS)},
        {"ONVIF_HTTP_FAULT_BODY", Fault(SOAP_FAULT_RECEIVER, nullptr, nullptr)},
        {"ONVIF_HTTP_FAULT_SUBCODE",
         Fault(SOAP_FAULT_SENDER, "ter:InvalidArgVal", "ter:NoProfile")},
    };
});

}  // namespace
