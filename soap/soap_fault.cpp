// SOAP faults: the general fault builder and the receiver fault. Called by
// handlers that answer with a fault.
#include "soap/soap_fault.h"

#include "soap/envelope.h"
#include "soap/envelope_templates.h"
#include "soap/xml_escape.h"

// Builds a SOAP fault from the inside out: the optional nested subcodes first, then the body with
// fault code and reason, then the HTTP frame around it. The other functions are fixed choices of
// code, subcode and reason passed through this one, so escaping and the choice of HTTP status
// happen here alone.
int HttpRsp_SoapFault(std::string *reply, SoapFaultCode code, const char *subcode,
                      const char *subSubcode, const char *reason) {
    if (!reply) return -1;
    std::string subcodes;
    if (subcode) {
        // The inner subcode is finished first because it becomes an argument of the outer one. A
        // subSubcode without a subcode is ignored.
        const std::string inner =
            subSubcode ? StrFormat(ONVIF_HTTP_FAULT_SUBCODE, XmlEscape(subSubcode).c_str(), "")
                       : std::string();
        // `inner` is already markup, so it goes in unescaped; escaping it would turn its tags into
        // text.
        subcodes = StrFormat(ONVIF_HTTP_FAULT_SUBCODE, XmlEscape(subcode).c_str(), inner.c_str());
    }
    // Any code other than SOAP_FAULT_RECEIVER is answered as a Sender fault with the 400 head.
    const bool receiver = code == SOAP_FAULT_RECEIVER;
    const std::string body = StrFormat(ONVIF_HTTP_FAULT_BODY, ONVIF_HTTP_XMLNS,
                                       receiver ? "SOAP-ENV:Receiver" : "SOAP-ENV:Sender",
                                       subcodes.c_str(), XmlEscape(reason).c_str());
    return HttpRsp_Frame(reply, receiver ? ONVIF_HTTP_500_HEAD : ONVIF_HTTP_400_HEAD, body);
}

int HttpRsp_ReceiverFault(std::string *reply) {
    return HttpRsp_SoapFault(reply, SOAP_FAULT_RECEIVER, "ter:Action", nullptr,
                             ONVIF_RECEIVER_FAULT_REASON);
}

int HttpRsp_NotReadyFault(std::string *reply) {
    return HttpRsp_SoapFault(reply, SOAP_FAULT_RECEIVER, "ter:Action", nullptr,
                             ONVIF_NOT_READY_FAULT_REASON);
}

int HttpRsp_ActionNotSupported(std::string *reply, const std::string &action) {
    // The action name is joined in raw, since HttpRsp_SoapFault escapes the whole reason; escaping
    // here too would double it.
    const std::string reason = action.empty()
                                   ? std::string("The camera does not implement the action")
                                   : "The camera does not implement the action " + action;
    return HttpRsp_SoapFault(reply, SOAP_FAULT_RECEIVER, "ter:ActionNotSupported", nullptr,
                             reason.c_str());
}

int HttpRsp_NotWellFormed(std::string *reply) {
    return HttpRsp_SoapFault(reply, SOAP_FAULT_SENDER, "ter:WellFormed", nullptr,
                             "The request is not well-formed XML");
}
