// Device identity: GetDeviceInformation, GetCapabilities, GetServices,
// GetScopes, SetScopes, GetServiceCapabilities and SystemReboot (the
// "/Core/Version" read that fills the camera identity cache is in
// services/device/system_device.h). Called by the handler table.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "services/device/system_device.h"

struct CoreVersionInfo;
struct XmlDetail;

// Decodes "+" and "%XX" in place; a "%" not followed by two hex digits stays
// as it is. Never reads past the terminating NUL.
void UrlDecode(char *text);
// `text` as one segment of a scope URI: bytes other than letters, digits and
// "-._~!$()*,;=" as %XX (UTF-8 byte by byte), so UrlDecode gives it back.
std::string UrlEncode(const std::string &text);
// The text after "onvif://www.onvif.org/name/" of the last name scope among
// the first "Scopes" element (any prefix) and its following Scopes siblings,
// as sent (URL-encoded). 0, or -1 when there is none. `others` (may be null)
// receives the other scopes: the text of each element without a name scope
// (one scope, or several separated by spaces), and each other URI of an
// element that has one.
int XmlParser_SetScope(const XmlDetail *detail, std::string *name,
                       std::vector<std::string> *others = nullptr);
// The scopes GetScopes shows besides the name, for the camera's identity
// (the table ONVIF_CAMERA_SCOPES of its reply template).
std::vector<std::string> Scopes_OfCamera(const CoreVersionInfo &info);

int OnvifAction_GetDeviceInfo(std::string *reply, XmlDetail *detail, const char *body);
int OnvifAction_GetCapabilities(std::string *reply, XmlDetail *detail, const char *body);
int OnvifAction_GetServices(std::string *reply, XmlDetail *detail, const char *body);
int OnvifAction_GetScopes(std::string *reply, XmlDetail *detail, const char *body);
int OnvifAction_SetScopes(std::string *reply, XmlDetail *detail, const char *body);
int OnvifAction_GetServiceCapabilities(std::string *reply, XmlDetail *detail, const char *body);
int OnvifAction_SystemReboot(std::string *reply, XmlDetail *detail, const char *body);
