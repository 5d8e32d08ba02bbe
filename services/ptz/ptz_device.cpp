// PTZ adapters: move commands and presets through the request channel.
// Called by the PTZ handlers.
#include "services/ptz/ptz_device.h"

#include <stdio.h>
#include <string.h>

#include "bridge/rest_channel.h"
#include "platform/common_json.h"
#include "platform/common_log.h"
#include "runtime/manager_context.h"
#include "runtime/mq.h"

namespace {

constexpr char kPresetUri[] = "/Ptz/Preset";
constexpr int kTimeoutMs = 3000;
constexpr char kNames[] = "PresetNames";

int PresetUri(const char *format, int number, int method) {
    char uri[32];
    snprintf(uri, sizeof uri, format, number);
    return RestOnvif_RequestUri(uri, method);
}

}  // namespace

int RestOnvif_RequestBoardLensZoom(int type, int speed) {
    JsonPtr body(Common_Json_New());
    if (!body) return -1;
    Common_Json_SetInt(body.get(), "Type", type);
    Common_Json_SetInt(body.get(), "CmdParam/Device", 0);
    if (speed != 0) {
        Common_Json_SetInt(body.get(), "CmdParam/Speed", speed);
        Common_Json_SetInt(body.get(), "CmdParam/Stop", 0);
    } else {
        Common_Json_SetInt(body.get(), "CmdParam/Stop", 1);
    }
    LOG_WARN("Type:%d Speed:%d\n", type, speed);
    return RestOnvif_SelfRequest(REST_METHOD_PUT, "/BoardSys/Image/Cmd", body.release(), nullptr,
                                 kTimeoutMs);
}

int RestOnvif_RequestPtzCommand(const PtzCommand &command) {
    switch (command.kind) {
    case PtzCommand::URI:
        LOG_DBG("uri=%s\n", command.uri.c_str());
        return RestOnvif_RequestUri(command.uri.c_str(), REST_METHOD_PUT);
    case PtzCommand::LENS:
        return RestOnvif_RequestBoardLensZoom(command.lensType, command.lensSpeed);
    default: return -1;
    }
}

int RestOnvif_RequestGetPresets(std::vector<int> *tokens) {
    if (!tokens) return -1;
    JsonPtr data;
    if (RestOnvif_SelfRequest(REST_METHOD_GET, kPresetUri, nullptr, &data, kTimeoutMs) != 0) {
        LOG_ERR("error\n");
        return -1;
    }
    int type = -1;
    const CommonJson *list =
        data ? Common_Json_GetAttrValue(data.get(), -1, "Presets", &type, nullptr, nullptr, 0)
             : nullptr;
    // A reply without the list says nothing about which numbers are taken.
    if (!list || type != COMMON_JSON_ARRAY) {
        LOG_ERR("error\n");
        return -1;
    }
    const int count = Common_Json_ArraySize(list);
    LOG_DBG("cnt=%d\n", count);
    for (int i = 0; i < count; ++i) {
        int token = 0;
        // A preset without a number cannot be addressed: it is not listed.
        if (Common_Json_GetIntAt(data.get(), i, "Presets/Token", &token) == 0) {
            tokens->push_back(token);
        }
    }
    return 0;
}

int RestOnvif_RequestSetPreset(int number) {
    return PresetUri("/Ptz/Preset?Token=%d", number, REST_METHOD_PUT);
}

int RestOnvif_RequestGotoPreset(int number) {
    return PresetUri("/Ptz/Preset?Goto=%d", number, REST_METHOD_PUT);
}

int RestOnvif_RequestRemovePreset(int number) {
    return PresetUri("/Ptz/Preset?Token=%d", number, REST_METHOD_DELETE);
}

JsonPtr RestOnvif_GetPresetNames() {
    JsonPtr out(Common_Json_New());
    char name[sizeof kNames];
    memcpy(name, kNames, sizeof kNames);
    int32_t result = -1;
    if (!out ||
        Mq_Request(s_onvif_mgr_ct.mqHandle.load(), ONVIF_REQ_GET_CFG_ITEM, name,
                   static_cast<int>(strlen(name)), &result, out.get(), 0) != 0 ||
        result != 0) {
        return nullptr;
    }
    return out;
}

std::string RestOnvif_PresetName(const CommonJson *names, int number, bool orNumber) {
    char path[32];
    snprintf(path, sizeof path, "%s/%d", kNames, number);
    const char *name = names ? cJSON_GetStringValue(Common_Json_GetAttrValue(
                                   names, -1, path, nullptr, nullptr, nullptr, 0))
                             : nullptr;
    if (name && *name) return name;
    if (!orNumber) return std::string();
    snprintf(path, sizeof path, "Preset%03d", number);
    return path;
}

int RestOnvif_SetPresetName(int number, const char *name) {
    JsonPtr obj(Common_Json_New());
    char path[32];
    snprintf(path, sizeof path, "%s/%d", kNames, number);
    int32_t result = -1;
    if (!obj || Common_Json_SetText(obj.get(), path, name) != 0 ||
        Mq_Request(s_onvif_mgr_ct.mqHandle.load(), ONVIF_REQ_MERGE_CFG, obj.get(), 0, &result,
                   nullptr, 0) != 0 ||
        result != 0) {
        LOG_ERR("error\n");
        return -1;
    }
    return 0;
}
