// Motion-detection adapters: "/BoardSys/Event/Motion/Attribute/Device0/Channel0"
// read and written. Called by the analytics actions and the media profiles.
#include "services/analytics/motion_device.h"

#include "bridge/object_change.h"
#include "bridge/rest_channel.h"
#include "platform/common_json.h"
#include "platform/common_log.h"

namespace {

constexpr char kMotionUri[] = "/BoardSys/Event/Motion/Attribute/Device0/Channel0";
constexpr int kTimeoutMs = 1000;

// The motion attributes as a change reads them: the members
// RestOnvif_SetMotionAttr sends (the grid size is only read).
DeviceObjectRef MotionObject() {
    DeviceObjectRef ref;
    ref.uri = kMotionUri;
    ref.required = {"Enable", "Sensitivity", "Rect"};
    ref.timeoutMs = kTimeoutMs;
    return ref;
}

void MotionAttrOf(const CommonJson *root, MotionAttr *attr) {
    int v = 0;
    if (Common_Json_GetInt(root, "Enable", &v) == 0) attr->enable = v;
    if (Common_Json_GetInt(root, "Sensitivity", &v) == 0) attr->level = v;
    if (Common_Json_GetInt(root, "BlockW", &v) == 0) attr->blockW = v;
    if (Common_Json_GetInt(root, "BlockH", &v) == 0) attr->blockH = v;
    const CommonJson *rect = Common_Json_GetItem(root, "Rect");
    attr->rect = cJSON_IsString(rect) && rect->valuestring != nullptr ? rect->valuestring : "";
}

// The three members the camera takes; null when it could not be built.
JsonPtr MotionBody(const MotionAttr &attr) {
    JsonPtr body(Common_Json_New());
    if (!body || Common_Json_SetInt(body.get(), "Enable", attr.enable) != 0 ||
        Common_Json_SetInt(body.get(), "Sensitivity", attr.level) != 0 ||
        Common_Json_SetText(body.get(), "Rect", attr.rect.c_str()) != 0) {
        return nullptr;
    }
    return body;
}

}  // namespace

int RestOnvif_RequestMotionAttr(MotionAttr *attr) {
    if (attr == nullptr) {
        return -1;
    }
    JsonPtr data;
    if (RestOnvif_SelfRequest(REST_METHOD_GET, kMotionUri, nullptr, &data, kTimeoutMs) != 0) {
        LOG_ERR("error\n");
        return -1;
    }
    MotionAttrOf(data.get(), attr);
    return 0;
}

int RestOnvif_SetMotionAttr(const MotionAttr &attr) {
    JsonPtr body = MotionBody(attr);
    if (!body) {
        LOG_ERR("error\n");
        return -1;
    }
    if (RestOnvif_SelfRequest(REST_METHOD_PUT, kMotionUri, body.release(), nullptr, kTimeoutMs) !=
        0) {
        LOG_ERR("error\n");
        return -1;
    }
    return 0;
}

int RestOnvif_ChangeMotionAttr(const std::function<int(MotionAttr *attr)> &change) {
    return DeviceObject_Change(OBJECT_MOTION, 0, MotionObject(),
                               [&change](CommonJson *object, JsonPtr *body) {
                                   MotionAttr attr;
                                   MotionAttrOf(object, &attr);
                                   const int changed = change(&attr);
                                   if (changed != 0) return changed;
                                   *body = MotionBody(attr);
                                   return *body ? 0 : static_cast<int>(DEVICE_UNWRITTEN);
                               });
}
