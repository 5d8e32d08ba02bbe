// SOAP faults: the fault table and its one builder. Called by handlers and
// the dispatcher that answer with a fault.
#include "soap/soap_fault.h"

#include "soap/envelope.h"
#include "soap/envelope_templates.h"

namespace {

// The same list also expands into the enumerators of SoapFaultId, so an entry added to it gets its
// id and its row together.
constexpr SoapFaultRow kFaults[] = {
#define ONVIF_FAULT(id, code, status, subcode, subSubcode, reason) \
    {id, code, status, subcode, subSubcode, reason},
#include "soap/soap_fault.def"
#undef ONVIF_FAULT
};
static_assert(sizeof(kFaults) / sizeof(kFaults[0]) == SOAP_FAULT_COUNT, "one row per fault id");

// Evaluated at compile time: SoapFault_Row indexes the table by id without a search, so a row out
// of place would answer with another fault.
constexpr bool RowsInIdOrder() {
    for (int i = 0; i < SOAP_FAULT_COUNT; ++i) {
        if (kFaults[i].id != i) return false;
        // The SOAP HTTP binding: a sender fault is a 400, a receiver fault a 500.
        if (kFaults[i].status != (kFaults[i].code == SOAP_FAULT_SENDER ? 400 : 500)) return false;
        // HttpRsp_Fault reads the nested subcode only under an outer one, so alone it would be
        // dropped silently.
        if (kFaults[i].subSubcode && !kFaults[i].subcode) return false;
    }
    return true;
}
static_assert(RowsInIdOrder(), "fault rows in id order, status by code, nested subcodes nested");

XmlText Subcode(const char *value, const XmlText &inner) {
    return XmlFormat<ONVIF_HTTP_FAULT_SUBCODE>(XmlText::Trusted(value), inner);
}

}  // namespace

const SoapFaultRow &SoapFault_Row(SoapFaultId id) {
    // An id outside the table, SOAP_FAULT_COUNT included, gets the device failure row instead of a
    // read past the end.
    return kFaults[id < SOAP_FAULT_COUNT ? id : FAULT_DEVICE_FAILED];
}

int HttpRsp_Fault(std::string *reply, SoapFaultId id, const XmlText &reason) {
    if (!reply) return -1;
    const SoapFaultRow &row = SoapFault_Row(id);
    XmlText subcodes;
    if (row.subcode) {
        // Built from the inside out: the nested subcode is printed first, then passed as markup
        // into the outer one.
        subcodes =
            Subcode(row.subcode, row.subSubcode ? Subcode(row.subSubcode, XmlText()) : XmlText());
    }
    const bool receiver = row.code == SOAP_FAULT_RECEIVER;
    HttpRsp_Frame(
        reply, row.status == 400 ? ONVIF_HTTP_400_HEAD : ONVIF_HTTP_500_HEAD,
        XmlFormat<ONVIF_HTTP_FAULT_BODY>(
            ONVIF_XMLNS, XmlText::Trusted(receiver ? "SOAP-ENV:Receiver" : "SOAP-ENV:Sender"),
            subcodes, reason));
    return -1;
}

int HttpRsp_Fault(std::string *reply, SoapFaultId id) {
    return HttpRsp_Fault(reply, id, XmlEscape(SoapFault_Row(id).reason));
}

int HttpRsp_ActionNotSupported(std::string *reply, const XmlText &action) {
    XmlText reason = XmlEscape(SoapFault_Row(FAULT_ACTION_NOT_SUPPORTED).reason);
    // Without a name, the separating space is left out too.
    if (!action.empty()) {
        reason += XmlText::Trusted(" ");
        reason += action;
    }
    return HttpRsp_Fault(reply, FAULT_ACTION_NOT_SUPPORTED, reason);
}
