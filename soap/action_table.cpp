// SOAP action recognition: the 76-action table and the walk of the SOAP body
// that finds the action element and any UsernameToken credentials. Called by
// the dispatcher; handlers read their parameters through XmlDetail.
#include "soap/action_table.h"

#include <string.h>

#include <memory>
#include <string>

#include "platform/common_log.h"
#include "soap/auth.h"
#include "soap/envelope.h"

// {id, needAuth, name}: needAuth 1 = the action demands credentials while
// authentication is on. Lookup is by name; the id is the handler table row.
const OnvifActionEntry s_onvif_action_table[ONVIF_ACTION_COUNT] = {
    {ONVIF_ACTION_GetDeviceInformation, 0, "GetDeviceInformation"},
    {ONVIF_ACTION_GetDNS, 0, "GetDNS"},
    {ONVIF_ACTION_GetCapabilities, 1, "GetCapabilities"},
    {ONVIF_ACTION_GetScopes, 0, "GetScopes"},
    {ONVIF_ACTION_SetScopes, 1, "SetScopes"},
    {ONVIF_ACTION_GetSystemDateAndTime, 0, "GetSystemDateAndTime"},
    {ONVIF_ACTION_GetNetworkInterfaces, 1, "GetNetworkInterfaces"},
    {ONVIF_ACTION_GetProfiles, 1, "GetProfiles"},
    {ONVIF_ACTION_GetServices, 1, "GetServices"},
    {ONVIF_ACTION_GetVideoSources, 1, "GetVideoSources"},
    {ONVIF_ACTION_GetProfile, 1, "GetProfile"},
    {ONVIF_ACTION_GetStreamUri, 1, "GetStreamUri"},
    {ONVIF_ACTION_GetVideoSourceConfiguration, 1, "GetVideoSourceConfiguration"},
    {ONVIF_ACTION_GetOSDs, 1, "GetOSDs"},
    {ONVIF_ACTION_SetOSD, 1, "SetOSD"},
    {ONVIF_ACTION_GetImagingSettings, 1, "GetImagingSettings"},
    {ONVIF_ACTION_GetOptions, 1, "GetOptions"},
    {ONVIF_ACTION_SetImagingSettings, 1, "SetImagingSettings"},
    {ONVIF_ACTION_GetVideoEncoderConfigurationOptions, 1, "GetVideoEncoderConfigurationOptions"},
    {ONVIF_ACTION_SetVideoEncoderConfiguration, 1, "SetVideoEncoderConfiguration"},
    {ONVIF_ACTION_SetNetworkInterfaces, 1, "SetNetworkInterfaces"},
    {ONVIF_ACTION_SetNetworkDefaultGateway, 1, "SetNetworkDefaultGateway"},
    {ONVIF_ACTION_GetOSDOptions, 1, "GetOSDOptions"},
    {ONVIF_ACTION_GetMoveOptions, 1, "GetMoveOptions"},
    {ONVIF_ACTION_SetSystemDateAndTime, 1, "SetSystemDateAndTime"},
    {ONVIF_ACTION_GetVideoAnalyticsConfigurations, 1, "GetVideoAnalyticsConfigurations"},
    {ONVIF_ACTION_GetAnalyticsModules, 1, "GetAnalyticsModules"},
    {ONVIF_ACTION_ModifyAnalyticsModules, 1, "ModifyAnalyticsModules"},
    {ONVIF_ACTION_GetVideoEncoderConfiguration, 1, "GetVideoEncoderConfiguration"},
    {ONVIF_ACTION_GetAudioEncoderConfigurationOptions, 1, "GetAudioEncoderConfigurationOptions"},
    {ONVIF_ACTION_GetAudioEncoderConfiguration, 1, "GetAudioEncoderConfiguration"},
    {ONVIF_ACTION_GetRules, 1, "GetRules"},
    {ONVIF_ACTION_ModifyRules, 1, "ModifyRules"},
    {ONVIF_ACTION_SetVideoAnalyticsConfiguration, 1, "SetVideoAnalyticsConfiguration"},
    {ONVIF_ACTION_Subscribe, 1, "Subscribe"},
    {ONVIF_ACTION_Renew, 1, "Renew"},
    {ONVIF_ACTION_Unsubscribe, 1, "Unsubscribe"},
    {ONVIF_ACTION_GetServiceCapabilities, 1, "GetServiceCapabilities"},
    {ONVIF_ACTION_CreateOSD, 1, "CreateOSD"},
    {ONVIF_ACTION_DeleteOSD, 1, "DeleteOSD"},
    {ONVIF_ACTION_GetEventProperties, 1, "GetEventProperties"},
    {ONVIF_ACTION_CreatePullPointSubscription, 1, "CreatePullPointSubscription"},
    {ONVIF_ACTION_PullMessages, 0, "PullMessages"},
    {ONVIF_ACTION_GetAudioSources, 1, "GetAudioSources"},
    {ONVIF_ACTION_GetAudioSourceConfigurations, 1, "GetAudioSourceConfigurations"},
    {ONVIF_ACTION_GetSnapshotUri, 1, "GetSnapshotUri"},
    {ONVIF_ACTION_GetOSD, 1, "GetOSD"},
    {ONVIF_ACTION_GetNetworkProtocols, 1, "GetNetworkProtocols"},
    {ONVIF_ACTION_GetVideoEncoderConfigurations, 1, "GetVideoEncoderConfigurations"},
    {ONVIF_ACTION_GetAudioEncoderConfigurations, 1, "GetAudioEncoderConfigurations"},
    {ONVIF_ACTION_GetConfigurations, 1, "GetConfigurations"},
    {ONVIF_ACTION_GetConfiguration, 1, "GetConfiguration"},
    {ONVIF_ACTION_GetConfigurationOptions, 1, "GetConfigurationOptions"},
    {ONVIF_ACTION_GetPresetTours, 1, "GetPresetTours"},
    {ONVIF_ACTION_GetPresetTour, 1, "GetPresetTour"},
    {ONVIF_ACTION_GetNode, 1, "GetNode"},
    {ONVIF_ACTION_GetNodes, 1, "GetNodes"},
    {ONVIF_ACTION_GetPresets, 1, "GetPresets"},
    {ONVIF_ACTION_SetPreset, 1, "SetPreset"},
    {ONVIF_ACTION_GotoPreset, 1, "GotoPreset"},
    {ONVIF_ACTION_RemovePreset, 1, "RemovePreset"},
    {ONVIF_ACTION_ContinuousMove, 1, "ContinuousMove"},
    {ONVIF_ACTION_Move, 1, "Move"},
    {ONVIF_ACTION_Stop, 1, "Stop"},
    {ONVIF_ACTION_GetPrivacyMaskOptions, 1, "GetPrivacyMaskOptions"},
    {ONVIF_ACTION_GetPrivacyMasks, 1, "GetPrivacyMasks"},
    {ONVIF_ACTION_SetSynchronizationPoint, 0, "SetSynchronizationPoint"},
    {ONVIF_ACTION_GetVideoSourceConfigurations, 0, "GetVideoSourceConfigurations"},
    {ONVIF_ACTION_GetNTP, 1, "GetNTP"},
    {ONVIF_ACTION_GetDiscoveryMode, 1, "GetDiscoveryMode"},
    {ONVIF_ACTION_GetNetworkDefaultGateway, 1, "GetNetworkDefaultGateway"},
    {ONVIF_ACTION_GetHostname, 1, "GetHostname"},
    {ONVIF_ACTION_SystemReboot, 1, "SystemReboot"},
    {ONVIF_ACTION_GetSupportedAnalyticsModules, 1, "GetSupportedAnalyticsModules"},
    {ONVIF_ACTION_GetSupportedRules, 1, "GetSupportedRules"},
    {ONVIF_ACTION_AddVideoEncoderConfiguration, 1, "AddVideoEncoderConfiguration"},
};

namespace {

struct MxmlTreeDelete {
    void operator()(mxml_node_t *node) const { mxmlDelete(node); }
};
using MxmlTree = std::unique_ptr<mxml_node_t, MxmlTreeDelete>;

const OnvifActionEntry *FindAction(const char *name, size_t len)
{
    for (const OnvifActionEntry &entry : s_onvif_action_table) {
        if (strlen(entry.name) == len && memcmp(entry.name, name, len) == 0) {
            return &entry;
        }
    }
    return nullptr;
}

// Comments, CDATA sections, declarations and processing instructions are
// element nodes in Mini-XML whose "name" is their whole text; they are no
// request elements.
bool IsMarkup(const char *name)
{
    return name[0] == '!' || name[0] == '?';
}

// The UsernameToken parts; true when the element was one of them.
bool TakeCredential(mxml_node_t *node, const char *name, AuthResult *auth)
{
    if (strstr(name, "Username") != nullptr) {
        const char *text = XmlParser_NodeText(node);
        if (text != nullptr && auth != nullptr) {
            if (auth->userName != nullptr) {
                LOG_WARN("free username [%s]\n", auth->userName);
            }
            AuthResult_SetText(&auth->userName, text, -1);
        }
        return true;
    }
    char **field = nullptr;
    if (strstr(name, "Nonce") != nullptr) {
        field = auth != nullptr ? &auth->tokenNonce : nullptr;
    } else if (strstr(name, "Password") != nullptr) {
        field = auth != nullptr ? &auth->tokenPasswordDigest : nullptr;
    } else if (strstr(name, "Created") != nullptr) {
        field = auth != nullptr ? &auth->tokenCreated : nullptr;
    } else {
        return false;
    }
    const char *text = XmlParser_NodeText(node);
    if (field != nullptr && text != nullptr) {
        AuthResult_SetText(field, text, -1);
    }
    return true;
}

// Mini-XML reports parse errors through a per-thread callback that prints on
// standard error by default; send them to the daemon's log instead.
void XmlErrorToLog(const char *message)
{
    LOG_DBG("xml: %s\n", message != nullptr ? message : "");
}

}  // namespace

int XmlParserActionAndDetail(const char *body, int bodyLen, AuthResult *auth,
                             OnvifActionEntry *entry, XmlDetail *detail)
{
    if (body == nullptr || bodyLen <= 0 || detail == nullptr) {
        return -1;
    }
    mxmlSetErrorCallback(XmlErrorToLog);
    MxmlTree doc(mxmlNewXML("1.0"));
    if (!doc) {
        LOG_ERR("new node is null\n");
        return -1;
    }
    // The receive buffer is zero-terminated only when the request did not
    // fill it: parse a bounded copy. Element content is loaded as opaque
    // nodes so that a text with spaces stays one node (mxmlGetOpaque).
    const std::string text(body, static_cast<size_t>(bodyLen));
    if (mxmlLoadString(doc.get(), text.c_str(), MXML_OPAQUE_CALLBACK) == nullptr) {
        LOG_ERR("parser xml string failed\n");
        return -1;
    }
    detail->xmlTree = doc.release();
    mxml_node_t *top = detail->xmlTree;

    int result = -1;
    for (mxml_node_t *node = mxmlGetFirstChild(top); node != nullptr;
         node = mxmlWalkNext(node, top, MXML_DESCEND)) {
        if (mxmlGetType(node) != MXML_ELEMENT) {
            continue;
        }
        const char *name = mxmlGetElement(node);
        if (name == nullptr || name[0] == '\0' || IsMarkup(name)) {
            continue;
        }
        if (TakeCredential(node, name, auth)) {
            continue;
        }

        const char *colon = strchr(name, ':');
        const char *local = colon != nullptr ? colon + 1 : name;
        const size_t prefixLen = colon != nullptr ? static_cast<size_t>(colon - name) : 0;
        if (prefixLen > sizeof(detail->actionNs) - 1) {
            LOG_ERR("name space is too big %d\n", static_cast<int>(prefixLen));
            continue;
        }
        const OnvifActionEntry *match = FindAction(local, strlen(local));
        if (match == nullptr) {
            continue;
        }

        LOG_DBG("match id %s %d\n", match->name, match->id);
        if (entry != nullptr) {
            *entry = *match;
        }
        if (prefixLen > 0) {
            memcpy(detail->actionNs, name, prefixLen);
            detail->actionNs[prefixLen] = '\0';
        }
        LOG_DBG("xmlDetail->actionNs = @%s@\n", detail->actionNs);
        detail->actionName = match->name;
        detail->actionId = match->id;
        detail->actionNode = node;

        const int attrCount = mxmlElementGetAttrCount(node);
        LOG_WARN("[%s][%d]\n", local, attrCount);
        if (attrCount > 0) {
            const char *xmlns = mxmlElementGetAttr(node, "xmlns");
            if (xmlns != nullptr) {
                LOG_WARN("[%d]token:[%s]\n", attrCount, xmlns);
                if (strstr(xmlns, "ver20/media") != nullptr) {
                    detail->media20 = 1;
                }
            }
        }
        result = match->id;
        break;
    }

    if (auth != nullptr && auth->userName != nullptr && auth->tokenNonce != nullptr &&
        auth->tokenPasswordDigest != nullptr) {
        auth->present = 1;
        auth->method = AUTH_METHOD_USERNAME_TOKEN;
    }
    return result;
}

void XmlParser_FreeDetail(XmlDetail *detail)
{
    if (detail == nullptr) {
        return;
    }
    if (detail->xmlTree != nullptr) {
        mxmlDelete(detail->xmlTree);
        detail->xmlTree = nullptr;
    }
    detail->actionNode = nullptr;
}
