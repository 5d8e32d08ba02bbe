// SOAP faults: how a handler reports that it could not do what was asked.
// Every fault the camera answers with has an id; one table (soap/soap_fault.def)
// maps each id to its SOAP code, HTTP status, ONVIF subcodes and reason, and
// one builder prints it. Used by every handler (and the dispatcher) that
// answers with a fault.
#pragma once

#include <string>

#include "soap/xml_escape.h"

enum SoapFaultCode {
    SOAP_FAULT_SENDER = 0,    // the request is wrong: HTTP 400
    SOAP_FAULT_RECEIVER = 1,  // the device failed: HTTP 500
};

enum SoapFaultId : unsigned char {
#define ONVIF_FAULT(id, code, status, subcode, subSubcode, reason) id,
#include "soap/soap_fault.def"
#undef ONVIF_FAULT
    SOAP_FAULT_COUNT
};

struct SoapFaultRow {
    SoapFaultId id;
    SoapFaultCode code;
    int status;              // 400 or 500
    const char *subcode;     // outermost ONVIF subcode, or null
    const char *subSubcode;  // the one nested in it, or null
    const char *reason;      // the reason when the handler gives none
};

// The row of `id` (a table of SOAP_FAULT_COUNT rows in id order).
const SoapFaultRow &SoapFault_Row(SoapFaultId id);

// The complete fault reply of `id`, with its row's reason. Returns -1, the
// result of a handler that answered with a fault (so `return HttpRsp_Fault(..)`);
// a null reply builds nothing.
int HttpRsp_Fault(std::string *reply, SoapFaultId id);
// The same with the reason this request earned in place of the row's (a
// parser's explanation of what it refused).
int HttpRsp_Fault(std::string *reply, SoapFaultId id, const XmlText &reason);

// FAULT_ACTION_NOT_SUPPORTED with the action's name after the row's reason
// (the row's reason alone when the name is empty).
int HttpRsp_ActionNotSupported(std::string *reply, const XmlText &action);
