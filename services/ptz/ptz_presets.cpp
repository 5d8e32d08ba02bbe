// PTZ presets over the camera's "/Ptz/Preset" commands (services/ptz/ptz_device):
// the list, storing a preset under a given or the smallest free number, going
// to one and removing one. Called by the handler table.
#include "services/ptz/ptz_presets.h"

#include <stdio.h>

#include <algorithm>

#include "bridge/object_lock.h"
#include "platform/common_log.h"
#include "services/ptz/ptz_device.h"
#include "services/ptz/ptz_moves.h"
#include "services/ptz/ptz_params.h"
#include "services/ptz/ptz_templates.h"
#include "soap/action_table.h"
#include "soap/element_text.h"
#include "soap/envelope.h"
#include "soap/envelope_templates.h"
#include "soap/soap_fault.h"

namespace {

// The PresetToken of the request: 1 with a usable number, 0 when there is
// none (absent or empty), -1 when it names no preset the camera can have.
int ReadPresetToken(const XmlDetail *detail, int *number) {
    mxml_node_t *action = detail ? detail->actionNode : nullptr;
    std::string text;
    if (XmlParam_Token(action, ONVIF_NS_TPTZ, "PresetToken", &text) != XML_PARAM_FOUND) return 0;
    *number = PtzPreset_ParseToken(text.c_str());
    LOG_DBG("preset_num=%d\n", *number);
    return *number < 0 ? -1 : 1;
}

void EmptyResponse(std::string *reply, const char *element) {
    const XmlText e = XmlText::Trusted(element);
    HttpRsp_Frame200(reply, XmlFormat<ONVIF_HTTP_PTZ_BODY>(ONVIF_XMLNS, e, XmlText(), e));
}

int NoTokenFault(std::string *reply) { return HttpRsp_Fault(reply, FAULT_NO_PRESET); }

// The longest preset name kept, in bytes.
constexpr size_t kPresetNameMax = 64;

// GotoPreset and RemovePreset: the request's preset, the command, the
// answer. 0, or -1 with the fault in *reply.
int PresetCommand(std::string *reply, const XmlDetail *detail, int (*command)(int),
                  const char *element) {
    PtzDeviceKind kind;
    if (!PtzMovingKind(reply, detail, &kind)) return -1;
    int number = -1;
    if (ReadPresetToken(detail, &number) <= 0) {
        NoTokenFault(reply);
        return -1;
    }
    ObjectLockGuard lock(OBJECT_PTZ_PRESETS);
    // The camera's refusal of a number it does not hold reads like any failure:
    // the list tells the client's mistake from the camera's. Without the list
    // the camera decides.
    std::vector<int> tokens;
    if (RestOnvif_RequestGetPresets(&tokens) == 0 &&
        std::find(tokens.begin(), tokens.end(), number) == tokens.end()) {
        NoTokenFault(reply);
        return -1;
    }
    if (command(number) != 0) {
        HttpRsp_Fault(reply, FAULT_DEVICE_FAILED);
        return -1;
    }
    // A preset removed takes its name along (a later one of that number is
    // named anew anyway).
    if (command == RestOnvif_RequestRemovePreset) RestOnvif_SetPresetName(number, "");
    EmptyResponse(reply, element);
    return 0;
}

}  // namespace

// ---- action handlers --------------------------------------------------------

int OnvifAction_GetPresets(std::string *reply, XmlDetail *detail, const char * /*body*/) {
    if (!PtzProfileKnown(reply, detail)) return -1;
    std::vector<int> tokens;
    // A list that cannot be read is answered empty.
    RestOnvif_RequestGetPresets(&tokens);
    LOG_DBG("presetsNum=%d\n", static_cast<int>(tokens.size()));
    const JsonPtr names = tokens.empty() ? nullptr : RestOnvif_GetPresetNames();
    XmlText items;
    for (int t : tokens) {
        char token[16];
        snprintf(token, sizeof token, "%d", t);
        XmlAppend<ONVIF_HTTP_GetPresets_ITEM>(&items, XmlEscape(token),
                                              XmlEscape(RestOnvif_PresetName(names.get(), t)));
    }
    const XmlText element = XmlText::Trusted("tptz:GetPresetsResponse");
    HttpRsp_Frame200(reply, XmlFormat<ONVIF_HTTP_PTZ_BODY>(ONVIF_XMLNS, element, items, element));
    return 0;
}

int OnvifAction_SetPreset(std::string *reply, XmlDetail *detail, const char * /*body*/) {
    PtzDeviceKind kind;
    if (!PtzMovingKind(reply, detail, &kind)) return -1;
    int number = -1;
    const int given = ReadPresetToken(detail, &number);
    if (given < 0) {
        NoTokenFault(reply);
        return -1;
    }
    // The name as the client wrote it, spaces and all.
    std::string name;
    const bool named = XmlParam_Text(detail ? detail->actionNode : nullptr, ONVIF_NS_TPTZ,
                                     "PresetName", &name) == XML_PARAM_FOUND;
    if (name.size() > kPresetNameMax) return HttpRsp_Fault(reply, FAULT_INVALID_PRESET_NAME);
    // From the list read to the store, so two requests cannot take one number.
    ObjectLockGuard lock(OBJECT_PTZ_PRESETS);
    std::vector<int> tokens;
    // Without the list a number in use could be overwritten, or a name taken twice.
    if ((given == 0 || named) && RestOnvif_RequestGetPresets(&tokens) != 0) {
        HttpRsp_Fault(reply, FAULT_DEVICE_FAILED);
        return -1;
    }
    if (given == 0) {
        number = PtzPreset_FreeNumber(tokens);
        LOG_DBG("preset_num=%d\n", number);
        if (number < 0) {
            return HttpRsp_Fault(reply, FAULT_TOO_MANY_PRESETS);
        }
    }
    const bool rename = named || given == 0;
    const JsonPtr names = rename ? RestOnvif_GetPresetNames() : nullptr;
    // A name is one preset's: GotoPreset by name would be a guess otherwise.
    if (named && !name.empty()) {
        for (int t : tokens) {
            if (t != number && RestOnvif_PresetName(names.get(), t) == name)
                return HttpRsp_Fault(reply, FAULT_PRESET_EXISTS);
        }
    }
    // The camera keeps no names: the name is stored first, so that a preset
    // never shows without the name sent, and put back when the camera refuses
    // the preset. A new preset without one is named by its number; a stored
    // one keeps its name.
    const std::string before = rename ? RestOnvif_PresetName(names.get(), number, false) : "";
    if (rename && RestOnvif_SetPresetName(number, name.c_str()) != 0) {
        HttpRsp_Fault(reply, FAULT_DEVICE_FAILED);
        return -1;
    }
    if (RestOnvif_RequestSetPreset(number) != 0) {
        if (rename && before != name) RestOnvif_SetPresetName(number, before.c_str());
        HttpRsp_Fault(reply, FAULT_DEVICE_FAILED);
        return -1;
    }
    const XmlText tptz = XmlText::Trusted("tptz");
    HttpRsp_Frame200(
        reply, XmlFormat<ONVIF_HTTP_SetPreset_BODY>(ONVIF_XMLNS, tptz, tptz, number, tptz, tptz));
    return 0;
}

int OnvifAction_GotoPreset(std::string *reply, XmlDetail *detail, const char * /*body*/) {
    return PresetCommand(reply, detail, RestOnvif_RequestGotoPreset, "tptz:GotoPresetResponse");
}

int OnvifAction_RemovePreset(std::string *reply, XmlDetail *detail, const char * /*body*/) {
    return PresetCommand(reply, detail, RestOnvif_RequestRemovePreset, "tptz:RemovePresetResponse");
}
