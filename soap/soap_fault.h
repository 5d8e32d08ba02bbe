// SOAP faults: how a handler reports that it could not do what was asked.
// One general builder for the standard ONVIF faults and the project's one
// receiver fault for a device that failed to apply or read what a request
// needs. Used by every handler (and the dispatcher) that answers with a fault.
#pragma once

#include <string>

enum SoapFaultCode {
    SOAP_FAULT_SENDER = 0,    // the request is wrong: HTTP 400
    SOAP_FAULT_RECEIVER = 1,  // the device failed: HTTP 500
};

// A complete fault reply: SOAP-ENV:Sender or SOAP-ENV:Receiver, up to two
// nested ONVIF subcodes (outermost first, null for none; for example
// "ter:InvalidArgVal", "ter:NoProfile"), and the reason text (escaped here).
// 0, or -1 for a null reply.
int HttpRsp_SoapFault(std::string *reply, SoapFaultCode code, const char *subcode,
                      const char *subSubcode, const char *reason);

// The receiver fault: SOAP-ENV:Receiver, subcode ter:Action, reason
// ONVIF_RECEIVER_FAULT_REASON. The answer of every Set whose device write
// failed or did not happen (a failure is never answered as success).
int HttpRsp_ReceiverFault(std::string *reply);

inline constexpr char ONVIF_RECEIVER_FAULT_REASON[] = "The device could not complete the request";

// The receiver fault of a camera that is not ready: its configuration
// service does not answer (stopped, stalled, restarting), or the request
// could not wait its turn. Same codes as HttpRsp_ReceiverFault, reason
// ONVIF_NOT_READY_FAULT_REASON.
int HttpRsp_NotReadyFault(std::string *reply);

inline constexpr char ONVIF_NOT_READY_FAULT_REASON[] =
    "The camera is not ready: its configuration service does not answer";

// The fault of an action the camera does not implement (a name outside the
// action table, or a row without a handler): SOAP-ENV:Receiver (HTTP 500),
// subcode ter:ActionNotSupported, the action's name in the reason (none when
// empty).
int HttpRsp_ActionNotSupported(std::string *reply, const std::string &action);

// The fault of a body that is not well-formed XML: SOAP-ENV:Sender (HTTP
// 400), subcode ter:WellFormed.
int HttpRsp_NotWellFormed(std::string *reply);
