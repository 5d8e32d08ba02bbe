// Device identity: GetDeviceInformation, GetCapabilities, GetServices,
// GetScopes, SetScopes, GetServiceCapabilities and SystemReboot, with the
// camera identity cache and the web-server port query used for service
// addresses. Called by the handler table and the manager start.
#pragma once

#include <stdint.h>

#include <string>

struct XmlDetail;

struct WebServerPorts {
    int32_t httpPort;
    int32_t httpsPort;
};

// Refreshes the manager's CoreVersionInfo from "/Core/Version" (keys absent
// from the reply keep their values). 0, or -1 when the request failed.
int RestOnvif_RequestCoreVersion(void);
// 0, or -1 (ports stay as the caller set them).
int RestOnvif_RequestWebServer(WebServerPorts *ports);

// The host part of service addresses: the request's HostAddr header.
std::string DeviceInfo_HostAddr(const XmlDetail *detail);

int OnvifAction_GetDeviceInfo(std::string *reply, XmlDetail *detail, const char *body);
int OnvifAction_GetCapabilities(std::string *reply, XmlDetail *detail, const char *body);
int OnvifAction_GetServices(std::string *reply, XmlDetail *detail, const char *body);
int OnvifAction_GetScopes(std::string *reply, XmlDetail *detail, const char *body);
int OnvifAction_SetScopes(std::string *reply, XmlDetail *detail, const char *body);
int OnvifAction_GetServiceCapabilities(std::string *reply, XmlDetail *detail, const char *body);
int OnvifAction_SystemReboot(std::string *reply, XmlDetail *detail, const char *body);
