// PTZ movement: the request's velocity, focus speed and time-out, checked,
// turned into the dome's query URI or the lens command, and sent. Called by
// the handler table.
#include "services/ptz/ptz_moves.h"

#include "services/media/media_tokens.h"

#include <string.h>

#include "platform/common_log.h"
#include "runtime/manager_context.h"
#include "services/ptz/ptz_device.h"
#include "services/ptz/ptz_templates.h"
#include "soap/action_table.h"
#include "soap/element_text.h"
#include "soap/envelope.h"
#include "soap/envelope_templates.h"
#include "soap/soap_fault.h"

namespace {

// Attribute `name` of `el` as a value in -1..1; a missing one reads as 0.
int UnitAttr(mxml_node_t *el, const char *name, double *value) {
    const char *text = mxmlElementGetAttr(el, name);
    *value = 0;
    // A PanTilt with only x is therefore valid and has y = 0. Text that is present but malformed
    // or out of range gives -1, and *value stays 0.
    return text ? PtzParseUnitValue(text, value) : 0;
}

void EmptyResponse(std::string *reply, const char *element) {
    const XmlText e = XmlText::Trusted(element);
    HttpRsp_Frame200(reply, XmlFormat<ONVIF_HTTP_PTZ_BODY>(ONVIF_XMLNS, e, XmlText(), e));
}

// Sends `command` and answers with `element`: 0, or -1 with the receiver fault.
int Send(std::string *reply, const PtzCommand &command, const char *element) {
    if (RestOnvif_RequestPtzCommand(command) != 0) {
        HttpRsp_Fault(reply, FAULT_DEVICE_FAILED);
        return -1;
    }
    EmptyResponse(reply, element);
    return 0;
}

}  // namespace

bool PtzProfileKnown(std::string *reply, const XmlDetail *detail) {
    std::string token;
    if (detail == nullptr ||
        XmlParam_Token(detail->actionNode, ONVIF_NS_TPTZ, "ProfileToken", &token) !=
            XML_PARAM_FOUND ||
        MediaToken_ProfileStream(token.c_str()) >= 0)
        return true;
    HttpRsp_Fault(reply, FAULT_NO_PROFILE);
    return false;
}

bool PtzMovingKind(std::string *reply, const XmlDetail *detail, PtzDeviceKind *kind) {
    const DeviceKind k = OnvifMgr_DeviceKind();
    *kind = PtzKindOf(k.IsOfDome, k.LensSupport);
    if (*kind == PTZ_KIND_NONE) {
        HttpRsp_Fault(reply, FAULT_PTZ_NOT_SUPPORTED);
        return false;
    }
    return PtzProfileKnown(reply, detail);
}

// ---- request parsers ---------------------------------------------------------

int XmlParser_ContinuousMove(const XmlDetail *detail, PtzVelocity *velocity, int *timeoutS,
                             SoapFaultId *fault) {
    if (!detail || !velocity || !timeoutS || !fault) return -1;
    *fault = FAULT_INVALID_VELOCITY;
    mxml_node_t *v = XmlParam_Find(detail->actionNode, ONVIF_NS_TPTZ, "Velocity");
    if (!v) return -1;
    if (mxml_node_t *pt = XmlParam_Find(v, ONVIF_NS_TT, "PanTilt")) {
        velocity->hasPanTilt = true;
        if (UnitAttr(pt, "x", &velocity->x) != 0 || UnitAttr(pt, "y", &velocity->y) != 0) return -1;
    }
    if (mxml_node_t *z = XmlParam_Find(v, ONVIF_NS_TT, "Zoom")) {
        velocity->hasZoom = true;
        if (UnitAttr(z, "x", &velocity->zoom) != 0) return -1;
    }
    *timeoutS = 0;
    std::string timeout;
    if (XmlParam_Token(detail->actionNode, ONVIF_NS_TPTZ, "Timeout", &timeout) == XML_PARAM_FOUND) {
        *fault = FAULT_TIMEOUT_NOT_SUPPORTED;
        int s = 0;
        if (PtzParseDuration(timeout.c_str(), &s) != 0 || s > PTZ_TIMEOUT_MAX_S) return -1;
        *timeoutS = s;
        LOG_DBG("timeout=%d\n", s);
    }
    return 0;
}

int XmlParser_FocusMove(const XmlDetail *detail, double *speed) {
    if (!detail || !speed) return -1;
    mxml_node_t *focus = XmlParam_Find(detail->actionNode, ONVIF_NS_TIMG, "Focus");
    mxml_node_t *cont = XmlParam_Find(focus, ONVIF_NS_TT, "Continuous");
    std::string text;
    if (XmlParam_Token(cont, ONVIF_NS_TT, "Speed", &text) != XML_PARAM_FOUND) return -1;
    return PtzParseUnitValue(text.c_str(), speed);
}

// ---- action handlers ----------------------------------------------------------

int OnvifAction_ContinuousMove(std::string *reply, XmlDetail *detail, const char * /*body*/) {
    PtzDeviceKind kind;
    if (!PtzMovingKind(reply, detail, &kind)) return -1;
    PtzVelocity velocity;
    int timeoutS = 0;
    SoapFaultId fault = FAULT_INVALID_VELOCITY;
    if (XmlParser_ContinuousMove(detail, &velocity, &timeoutS, &fault) != 0) {
        return HttpRsp_Fault(reply, fault);
    }
    const PtzCommand command = PtzContinuousMoveCommand(kind, velocity, timeoutS);
    if (command.kind == PtzCommand::NONE) {
        // A lens camera asked to pan or tilt only: told so, nothing sent.
        return HttpRsp_Fault(reply, FAULT_SPACE_NOT_SUPPORTED);
    }
    return Send(reply, command, "tptz:ContinuousMoveResponse");
}

int OnvifAction_Move(std::string *reply, XmlDetail *detail, const char * /*body*/) {
    PtzDeviceKind kind;
    if (!PtzMovingKind(reply, detail, &kind)) return -1;
    double speed = 0;
    if (XmlParser_FocusMove(detail, &speed) != 0) {
        return HttpRsp_Fault(reply, FAULT_FOCUS_MOVE_INVALID);
    }
    return Send(reply, PtzFocusMoveCommand(kind, speed), "timg:MoveResponse");
}

int OnvifAction_Stop(std::string *reply, XmlDetail *detail, const char * /*body*/) {
    PtzDeviceKind kind;
    if (!PtzMovingKind(reply, detail, &kind)) return -1;
    return Send(reply, PtzStopCommand(kind), "tptz:StopResponse");
}

int OnvifAction_ImagingStop(std::string *reply, XmlDetail *detail, const char * /*body*/) {
    PtzDeviceKind kind;
    if (!PtzMovingKind(reply, detail, &kind)) return -1;
    return Send(reply, PtzStopCommand(kind), "timg:StopResponse");
}
