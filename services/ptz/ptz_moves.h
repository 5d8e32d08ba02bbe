// PTZ movement: ContinuousMove, the focus Move and Stop, sent as "/Ptz" query
// URIs to a dome or as lens commands to a camera with a motorised lens; a
// camera with neither answers with a fault. Called by the handler table.
#pragma once

#include <string>

#include "services/ptz/ptz_params.h"
#include "soap/soap_fault.h"

struct XmlDetail;

// The kind of the camera, read at start; false with the PTZNotSupported fault
// in *reply for a camera that can neither pan nor drive its lens (also used by
// the preset actions).
bool PtzMovingKind(std::string *reply, const XmlDetail *detail, PtzDeviceKind *kind);
// Whether the request's ProfileToken names a media profile (or it names
// none): false with ter:NoProfile in *reply. PtzMovingKind checks it too.
bool PtzProfileKnown(std::string *reply, const XmlDetail *detail);

// The velocity and time-out of a ContinuousMove. 0, or the fault
// (FAULT_INVALID_VELOCITY, FAULT_TIMEOUT_NOT_SUPPORTED) in *fault and -1.
int XmlParser_ContinuousMove(const XmlDetail *detail, PtzVelocity *velocity, int *timeoutS,
                             SoapFaultId *fault);
// The continuous focus speed of a Move. 0, or -1 when the request holds no
// continuous focus move with a speed in -1..1.
int XmlParser_FocusMove(const XmlDetail *detail, double *speed);

int OnvifAction_ContinuousMove(std::string *reply, XmlDetail *detail, const char *body);
int OnvifAction_Move(std::string *reply, XmlDetail *detail, const char *body);
// Stop of the PTZ service and of the imaging service (the focus): one stop
// command either way, answered in the service's own reply.
int OnvifAction_Stop(std::string *reply, XmlDetail *detail, const char *body);
int OnvifAction_ImagingStop(std::string *reply, XmlDetail *detail, const char *body);
