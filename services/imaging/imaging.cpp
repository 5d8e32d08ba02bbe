// Imaging service: the image settings read from and written to the camera's
// image attributes, and the fixed option ranges. Called by the handler table.
#include "services/imaging/imaging.h"

#include <string.h>

#include <functional>
#include <initializer_list>

#include "bridge/object_lock.h"
#include "bridge/rest_channel.h"
#include "platform/common_json.h"
#include "platform/common_log.h"
#include "services/imaging/imaging_templates.h"
#include "soap/action_table.h"
#include "soap/element_text.h"
#include "soap/envelope.h"
#include "soap/envelope_templates.h"
#include "soap/soap_fault.h"
#include "soap/xs_value.h"

namespace {

constexpr char kImageAttrUri[] = "/BoardSys/Image/Attribute/Device0";
constexpr int kTimeoutMs = 1000;
// Attribute groups of the image-attribute object, chosen by "Type".
constexpr int kTypeColour = 15;    // Brightness, Saturation, Contrast
constexpr int kTypeSharpness = 4;  // Enable, Level
constexpr int kAttrMax = 255;

// A get of one attribute group; null when it failed.
JsonPtr GetGroup(int type) {
    JsonPtr body(Common_Json_New());
    if (!body || Common_Json_SetInt(body.get(), "Type", type) != 0) return nullptr;
    JsonPtr data;
    if (RestOnvif_SelfRequest(REST_METHOD_GET, kImageAttrUri, body.release(), &data, kTimeoutMs) !=
        0) {
        return nullptr;
    }
    return data ? std::move(data) : JsonPtr(Common_Json_New());
}

// Reads one group, lets `change` set its members and puts it back whole. A
// group whose reply lacks one of `members` is not written: what would go back
// is not what the camera holds.
int ChangeGroup(int type, std::initializer_list<const char *> members,
                const std::function<void(CommonJson *)> &change) {
    JsonPtr group = GetGroup(type);
    if (!group) return -1;
    for (const char *m : members) {
        if (!Common_Json_GetItem(group.get(), m)) return -1;
    }
    change(group.get());
    if (Common_Json_SetInt(group.get(), "Type", type) != 0) return -1;
    return RestOnvif_SelfRequest(REST_METHOD_PUT, kImageAttrUri, group.release(), nullptr,
                                 kTimeoutMs) == 0
               ? 0
               : -1;
}

void ReadInt(const CommonJson *obj, const char *key, int32_t *out) {
    int v = 0;
    if (Common_Json_GetInt(obj, key, &v) == 0) *out = v;
}

// One value of the request's ImagingSettings: -1 in *value when absent or
// empty; an error when the text is no number in 0..255.
int ReadSetting(mxml_node_t *settings, const char *qname, const char *plain, int32_t *value) {
    mxml_node_t *el = XmlParser_FindElementNs(settings, ONVIF_NS_TT, qname);
    if (!el) el = XmlParser_FindElement(settings, plain);
    const std::string text = el ? XmlParser_ElementText(el) : std::string();
    if (text.empty()) return 0;
    double v = 0;
    if (XsParseFloat(text.c_str(), &v) != 0 || v < 0 || v > kAttrMax) return -1;
    *value = static_cast<int32_t>(v);
    return 0;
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

}  // namespace

// ---- device adapters --------------------------------------------------------

int RestOnvif_RequestImageAttr(ImageAttr *attr) {
    if (!attr) return -1;
    JsonPtr colour = GetGroup(kTypeColour);
    if (!colour) {
        LOG_ERR("error\n");
        return -1;
    }
    ReadInt(colour.get(), "Brightness", &attr->brightness);
    ReadInt(colour.get(), "Saturation", &attr->saturation);
    ReadInt(colour.get(), "Contrast", &attr->contrast);
    JsonPtr sharpness = GetGroup(kTypeSharpness);
    if (!sharpness) {
        LOG_ERR("error\n");
        return -1;
    }
    int enable = 0;
    Common_Json_GetInt(sharpness.get(), "Enable", &enable);
    attr->sharpness = 0;
    if (enable != 0) ReadInt(sharpness.get(), "Level", &attr->sharpness);
    return 0;
}

int RestOnvif_SetImageAttr(const ImageAttrChange &change) {
    ObjectLockGuard lock(OBJECT_IMAGE_ATTR);
    if ((change.brightness >= 0 || change.saturation >= 0 || change.contrast >= 0) &&
        ChangeGroup(kTypeColour, {"Brightness", "Saturation", "Contrast"},
                    [&change](CommonJson *colour) {
                        if (change.brightness >= 0)
                            Common_Json_SetInt(colour, "Brightness", change.brightness);
                        if (change.saturation >= 0)
                            Common_Json_SetInt(colour, "Saturation", change.saturation);
                        if (change.contrast >= 0)
                            Common_Json_SetInt(colour, "Contrast", change.contrast);
                    }) != 0) {
        LOG_ERR("error\n");
        return -1;
    }
    if (change.sharpness >= 0 &&
        ChangeGroup(kTypeSharpness, {"Enable", "Level"}, [&change](CommonJson *sharpness) {
            // Sharpness 0 is the sharpening switched off; its level stays.
            Common_Json_SetInt(sharpness, "Enable", change.sharpness > 0 ? 1 : 0);
            if (change.sharpness > 0) Common_Json_SetInt(sharpness, "Level", change.sharpness);
        }) != 0) {
        LOG_ERR("error\n");
        return -1;
    }
    return 0;
}

// ---- request parser ---------------------------------------------------------

int XmlParser_SetImagingSettings(const XmlDetail *detail, ImageAttrChange *change) {
    if (!detail || !detail->actionNode || !change) return -1;
    mxml_node_t *settings =
        XmlParser_FindElementNs(detail->actionNode, ONVIF_NS_TIMG, "timg:ImagingSettings");
    if (settings && !OnlyCameraSettings(settings)) return -1;
    if (!settings) settings = detail->actionNode;
    if (ReadSetting(settings, "tt:Brightness", "Brightness", &change->brightness) != 0 ||
        ReadSetting(settings, "tt:ColorSaturation", "ColorSaturation", &change->saturation) != 0 ||
        ReadSetting(settings, "tt:Contrast", "Contrast", &change->contrast) != 0 ||
        ReadSetting(settings, "tt:Sharpness", "Sharpness", &change->sharpness) != 0) {
        return -1;
    }
    return 0;
}

// ---- action handlers --------------------------------------------------------

int OnvifAction_GetImagingSettings(std::string *reply, XmlDetail * /*detail*/,
                                   const char * /*body*/) {
    if (!reply) return 0;
    ImageAttr attr = {};
    // A failed read shows zeros.
    RestOnvif_RequestImageAttr(&attr);
    HttpRsp_Frame200(reply, StrFormat(ONVIF_HTTP_IMAGE_SET_BODY, ONVIF_HTTP_XMLNS, attr.brightness,
                                      attr.saturation, attr.contrast, attr.sharpness));
    return 0;
}

int OnvifAction_GetOptions(std::string *reply, XmlDetail * /*detail*/, const char * /*body*/) {
    if (reply) HttpRsp_Fixed(reply, ONVIF_HTTP_GET_OPTIONS_BODY);
    return 0;
}

int OnvifAction_SetImagimgSetting(std::string *reply, XmlDetail *detail, const char * /*body*/) {
    if (!reply) return 0;
    ImageAttrChange change;
    if (XmlParser_SetImagingSettings(detail, &change) != 0) {
        HttpRsp_SoapFault(
            reply, SOAP_FAULT_SENDER, "ter:InvalidArgVal", "ter:SettingsInvalid",
            "The camera takes Brightness, ColorSaturation, Contrast and Sharpness, each from 0 "
            "to 255");
        return -1;
    }
    LOG_DBG("%d %d %d %d\n", change.brightness, change.saturation, change.contrast,
            change.sharpness);
    if (RestOnvif_SetImageAttr(change) != 0) {
        HttpRsp_ReceiverFault(reply);
        return -1;
    }
    HttpRsp_Fixed(reply, ONVIF_HTTP_SET_IMAGING_BODY);
    return 0;
}

int OnvifAction_GetMoveOptions(std::string *reply, XmlDetail * /*detail*/, const char * /*body*/) {
    if (reply) HttpRsp_Fixed(reply, ONVIF_HTTP_GETMOVEOPTIONS);
    return 0;
}
