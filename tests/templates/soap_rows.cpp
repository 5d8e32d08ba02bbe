// Template table rows of the SOAP front end: the fault bodies of the 400 and
// 401 replies and every row of the fault table (ONVIF_HTTP_FAULT_BODY with
// its subcodes, ONVIF_HTTP_FAULT_SUBCODE).
#include <string>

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

const TemplateRows kRows("soap", [] {
    std::vector<TemplateRow> rows{
        {"ONVIF_HTTP_400_BODY", StrFormat(ONVIF_HTTP_400_BODY, ONVIF_HTTP_XMLNS)},
        {"ONVIF_HTTP_401_BODY", StrFormat(ONVIF_HTTP_401_BODY, ONVIF_HTTP_XMLNS)},
    };
    // ONVIF_HTTP_FAULT_BODY and ONVIF_HTTP_FAULT_SUBCODE, once for each fault.
    const struct {
        const char *name;
        SoapFaultId id;
    } faults[] = {
#define ONVIF_FAULT(id, code, status, subcode, subSubcode, reason) \
    {"ONVIF_HTTP_FAULT_BODY " #id, id},
#include "soap/soap_fault.def"
#undef ONVIF_FAULT
    };
    for (const auto &f : faults) {
        std::string reply;
        HttpRsp_Fault(&reply, f.id, XmlEscape("a <reason> & more"));
        rows.push_back({f.name, BodyOf(reply)});
    }
    return rows;
});

}  // namespace
