// SOAP action recognition: the 76-action table and the walk of the SOAP body
// that finds the action element and any UsernameToken credentials. Called by
// the dispatcher; handlers read their parameters through XmlDetail.
#pragma once

#include <stdint.h>

#include <mxml.h>

struct AuthResult;
struct HttpRequest;

#define ONVIF_ACTION_COUNT 76

struct OnvifActionEntry {
    int32_t id;
    int32_t needAuth;
    const char *name;
};

struct XmlDetail {
    int32_t actionId;
    const char *actionName;
    char actionNs[64];
    mxml_node_t *xmlTree;
    mxml_node_t *actionNode;
    int32_t media20;
    const HttpRequest *request;
};

// Action ids; each is also the row of the handler table.
enum OnvifActionId {
    ONVIF_ACTION_GetDeviceInformation = 0,
    ONVIF_ACTION_GetDNS = 1,
    ONVIF_ACTION_GetCapabilities = 2,
    ONVIF_ACTION_GetScopes = 3,
    ONVIF_ACTION_SetScopes = 4,
    ONVIF_ACTION_GetSystemDateAndTime = 5,
    ONVIF_ACTION_GetNetworkInterfaces = 6,
    ONVIF_ACTION_GetProfiles = 7,
    ONVIF_ACTION_GetServices = 8,
    ONVIF_ACTION_GetVideoSources = 9,
    ONVIF_ACTION_GetProfile = 10,
    ONVIF_ACTION_GetStreamUri = 11,
    ONVIF_ACTION_GetVideoSourceConfiguration = 12,
    ONVIF_ACTION_GetOSDs = 13,
    ONVIF_ACTION_SetOSD = 14,
    ONVIF_ACTION_GetImagingSettings = 15,
    ONVIF_ACTION_GetOptions = 16,
    ONVIF_ACTION_SetImagingSettings = 17,
    ONVIF_ACTION_GetVideoEncoderConfigurationOptions = 18,
    ONVIF_ACTION_SetVideoEncoderConfiguration = 19,
    ONVIF_ACTION_SetNetworkInterfaces = 20,
    ONVIF_ACTION_SetNetworkDefaultGateway = 21,
    ONVIF_ACTION_GetOSDOptions = 22,
    ONVIF_ACTION_GetMoveOptions = 23,
    ONVIF_ACTION_SetSystemDateAndTime = 24,
    ONVIF_ACTION_GetVideoAnalyticsConfigurations = 25,
    ONVIF_ACTION_GetAnalyticsModules = 26,
    ONVIF_ACTION_ModifyAnalyticsModules = 27,
    ONVIF_ACTION_GetVideoEncoderConfiguration = 28,
    ONVIF_ACTION_GetAudioEncoderConfigurationOptions = 29,
    ONVIF_ACTION_GetAudioEncoderConfiguration = 30,
    ONVIF_ACTION_GetRules = 31,
    ONVIF_ACTION_ModifyRules = 32,
    ONVIF_ACTION_SetVideoAnalyticsConfiguration = 33,
    ONVIF_ACTION_Subscribe = 34,
    ONVIF_ACTION_Renew = 35,
    ONVIF_ACTION_Unsubscribe = 36,
    ONVIF_ACTION_GetServiceCapabilities = 37,
    ONVIF_ACTION_CreateOSD = 38,
    ONVIF_ACTION_DeleteOSD = 39,
    ONVIF_ACTION_GetEventProperties = 40,
    ONVIF_ACTION_CreatePullPointSubscription = 41,
    ONVIF_ACTION_PullMessages = 42,
    ONVIF_ACTION_GetAudioSources = 43,
    ONVIF_ACTION_GetAudioSourceConfigurations = 44,
    ONVIF_ACTION_GetSnapshotUri = 45,
    ONVIF_ACTION_GetOSD = 46,
    ONVIF_ACTION_GetNetworkProtocols = 47,
    ONVIF_ACTION_GetVideoEncoderConfigurations = 48,
    ONVIF_ACTION_GetAudioEncoderConfigurations = 49,
    ONVIF_ACTION_GetConfigurations = 50,
    ONVIF_ACTION_GetConfiguration = 51,
    ONVIF_ACTION_GetConfigurationOptions = 52,
    ONVIF_ACTION_GetPresetTours = 53,
    ONVIF_ACTION_GetPresetTour = 54,
    ONVIF_ACTION_GetNode = 55,
    ONVIF_ACTION_GetNodes = 56,
    ONVIF_ACTION_GetPresets = 57,
    ONVIF_ACTION_SetPreset = 58,
    ONVIF_ACTION_GotoPreset = 59,
    ONVIF_ACTION_RemovePreset = 60,
    ONVIF_ACTION_ContinuousMove = 61,
    ONVIF_ACTION_Move = 62,
    ONVIF_ACTION_Stop = 63,
    ONVIF_ACTION_GetPrivacyMaskOptions = 64,
    ONVIF_ACTION_GetPrivacyMasks = 65,
    ONVIF_ACTION_SetSynchronizationPoint = 66,
    ONVIF_ACTION_GetVideoSourceConfigurations = 67,
    ONVIF_ACTION_GetNTP = 68,
    ONVIF_ACTION_GetDiscoveryMode = 69,
    ONVIF_ACTION_GetNetworkDefaultGateway = 70,
    ONVIF_ACTION_GetHostname = 71,
    ONVIF_ACTION_SystemReboot = 72,
    ONVIF_ACTION_GetSupportedAnalyticsModules = 73,
    ONVIF_ACTION_GetSupportedRules = 74,
    ONVIF_ACTION_AddVideoEncoderConfiguration = 75,
};

extern const OnvifActionEntry s_onvif_action_table[ONVIF_ACTION_COUNT];

// The action id (0..75), or -1 when the body is not XML or names no action.
int XmlParserActionAndDetail(const char *body, int bodyLen, AuthResult *auth,
                             OnvifActionEntry *entry, XmlDetail *detail);
void XmlParser_FreeDetail(XmlDetail *detail);
