// PTZ adapters: move commands and presets through the request channel.
// Called by the PTZ handlers.
#include "services/ptz/ptz_device.h"

#include <stdio.h>

#include "bridge/rest_channel.h"
#include "platform/common_json.h"
#include "platform/common_log.h"

namespace {

constexpr char kPresetUri[] = "/Ptz/Preset";
constexpr int kTimeoutMs = 3000;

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
