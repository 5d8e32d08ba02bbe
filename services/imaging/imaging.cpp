// Imaging service: the request parser and the actions over the camera's image
// attributes, and the fixed option ranges. Called by the handler table.
#include "services/imaging/imaging.h"

#include <string.h>

#include <initializer_list>

#include "platform/common_log.h"
#include "services/imaging/imaging_templates.h"
#include "soap/action_table.h"
#include "soap/element_text.h"
#include "soap/envelope.h"
#include "soap/envelope_templates.h"
#include "soap/soap_fault.h"
#include "soap/xs_value.h"

namespace {

constexpr int kAttrMax = 255;
constexpr char kVideoSource[] = "VideoSource_1";

// One value of the request's ImagingSettings: left at -1 when absent; an
// error when it is no whole number in 0..255 (the camera keeps whole steps:
// 60.7 would be stored as 60).
int ReadSetting(mxml_node_t *settings, const char *local, int32_t *value) {
    double v = 0;
    std::string why;
    switch (XmlParam_Float(settings, ONVIF_NS_TT, local, &v, &why)) {
    case XML_PARAM_ABSENT: return 0;
    case XML_PARAM_FOUND:
        if (v >= 0 && v <= kAttrMax && v == static_cast<int32_t>(v)) {
            *value = static_cast<int32_t>(v);
            return 0;
        }
        LOG_WARN("%s is no step of 0..255\n", local);
        return -1;
    default: LOG_WARN("%s\n", why.c_str()); return -1;
    }
}

// The settings of ImagingSettings the camera has: what GetOptions lists.
bool IsCameraSetting(const char *local) {
    for (const char *name : {"Brightness", "ColorSaturation", "Contrast", "Sharpness"}) {
        if (strcmp(local, name) == 0) return true;
    }
    return false;
}

// Whether every setting of the request is one the camera has (an Extension
// that holds nothing asks for nothing). A request that also asks for
// exposure, white balance, IR cut filter ... is refused whole, as ONVIF
// wants for settings outside the options.
bool OnlyCameraSettings(mxml_node_t *settings) {
    for (mxml_node_t *n = mxmlGetFirstChild(settings); n; n = mxmlGetNextSibling(n)) {
        const char *local = XmlParser_LocalName(n);
        if (!local || IsCameraSetting(local)) continue;
        if (strcmp(local, "Extension") == 0) {
            bool empty = true;
            for (mxml_node_t *c = mxmlGetFirstChild(n); c && empty; c = mxmlGetNextSibling(c)) {
                empty = XmlParser_LocalName(c) == nullptr;
            }
            if (empty) continue;
        }
        LOG_ERR("setting %s not supported\n", local);
        return false;
    }
    return true;
}

// Whether the request names a video source the camera does not have: it has
// one, and a request for another must not read or change that one. A request
// without a token is taken for the camera's source.
bool UnknownSource(const XmlDetail *detail) {
    std::string token;
    if (!detail || XmlParam_Token(detail->actionNode, ONVIF_NS_TIMG, "VideoSourceToken", &token) !=
                       XML_PARAM_FOUND) {
        return false;
    }
    if (token == kVideoSource) return false;
    LOG_WARN("no video source %s\n", token.c_str());
    return true;
}

}  // namespace

// ---- request parser ---------------------------------------------------------

int XmlParser_SetImagingSettings(const XmlDetail *detail, ImageAttrChange *change) {
    if (!detail || !detail->actionNode || !change) return -1;
    mxml_node_t *settings = XmlParam_Find(detail->actionNode, ONVIF_NS_TIMG, "ImagingSettings");
    if (settings && !OnlyCameraSettings(settings)) return -1;
    if (!settings) settings = detail->actionNode;
    if (ReadSetting(settings, "Brightness", &change->brightness) != 0 ||
        ReadSetting(settings, "ColorSaturation", &change->saturation) != 0 ||
        ReadSetting(settings, "Contrast", &change->contrast) != 0 ||
        ReadSetting(settings, "Sharpness", &change->sharpness) != 0) {
        return -1;
    }
    return 0;
}

// ---- action handlers --------------------------------------------------------

int OnvifAction_GetImagingSettings(std::string *reply, XmlDetail *detail, const char * /*body*/) {
    if (UnknownSource(detail)) return HttpRsp_Fault(reply, FAULT_NO_SOURCE);
    ImageAttr attr = {};
    // A failed read shows zeros.
    RestOnvif_RequestImageAttr(&attr);
    HttpRsp_Frame200(
        reply, XmlFormat<ONVIF_HTTP_IMAGE_SET_BODY>(ONVIF_XMLNS, attr.brightness, attr.saturation,
                                                    attr.contrast, attr.sharpness));
    return 0;
}

int OnvifAction_GetOptions(std::string *reply, XmlDetail *detail, const char * /*body*/) {
    if (UnknownSource(detail)) return HttpRsp_Fault(reply, FAULT_NO_SOURCE);
    if (reply) HttpRsp_Fixed<ONVIF_HTTP_GET_OPTIONS_BODY>(reply);
    return 0;
}

int OnvifAction_SetImagimgSetting(std::string *reply, XmlDetail *detail, const char * /*body*/) {
    if (UnknownSource(detail)) return HttpRsp_Fault(reply, FAULT_NO_SOURCE);
    ImageAttrChange change;
    if (XmlParser_SetImagingSettings(detail, &change) != 0) {
        return HttpRsp_Fault(reply, FAULT_IMAGING_SETTINGS_INVALID);
    }
    LOG_DBG("%d %d %d %d\n", change.brightness, change.saturation, change.contrast,
            change.sharpness);
    if (RestOnvif_SetImageAttr(change) != 0) {
        HttpRsp_Fault(reply, FAULT_DEVICE_FAILED);
        return -1;
    }
    HttpRsp_Fixed<ONVIF_HTTP_SET_IMAGING_BODY>(reply);
    return 0;
}

int OnvifAction_GetMoveOptions(std::string *reply, XmlDetail *detail, const char * /*body*/) {
    if (UnknownSource(detail)) return HttpRsp_Fault(reply, FAULT_NO_SOURCE);
    if (reply) HttpRsp_Fixed<ONVIF_HTTP_GETMOVEOPTIONS>(reply);
    return 0;
}
