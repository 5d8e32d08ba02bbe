// Image-attribute adapters: "/BoardSys/Image/Attribute/Device0" read and
// changed one attribute group ("Type") at a time. Called by the imaging
// handlers.
#include "services/imaging/imaging_device.h"

#include <functional>
#include <initializer_list>
#include <string>

#include "bridge/object_change.h"
#include "bridge/rest_channel.h"
#include "platform/common_json.h"
#include "platform/common_log.h"

namespace {

constexpr char kImageAttrUri[] = "/BoardSys/Image/Attribute/Device0";
constexpr int kTimeoutMs = 1000;
// Attribute groups of the image-attribute object, chosen by "Type".
constexpr int kTypeColour = 15;    // Brightness, Saturation, Contrast
constexpr int kTypeSharpness = 4;  // Enable, Level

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

// One attribute group as a change reads it: chosen by the Type sent with the
// read, with the members the write carries back.
DeviceObjectRef Group(int type, std::initializer_list<const char *> members) {
    DeviceObjectRef ref;
    ref.uri = kImageAttrUri;
    ref.required.assign(members.begin(), members.end());
    ref.query = "{\"Type\":" + std::to_string(type) + "}";
    ref.timeoutMs = kTimeoutMs;
    return ref;
}

// Reads one group, lets `change` set its members and puts it back whole,
// with its Type.
int ChangeGroup(const DeviceObjectEdit &edit, int type, std::initializer_list<const char *> members,
                const std::function<void(CommonJson *)> &change) {
    return edit.Change(Group(type, members), [&](CommonJson *group, JsonPtr *) {
        change(group);
        return Common_Json_SetInt(group, "Type", type) == 0 ? 0
                                                            : static_cast<int>(DEVICE_UNWRITTEN);
    });
}

void ReadInt(const CommonJson *obj, const char *key, int32_t *out) {
    int v = 0;
    if (Common_Json_GetInt(obj, key, &v) == 0) *out = v;
}

}  // namespace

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
    const DeviceObjectEdit edit(OBJECT_IMAGE_ATTR);
    if ((change.brightness >= 0 || change.saturation >= 0 || change.contrast >= 0) &&
        ChangeGroup(edit, kTypeColour, {"Brightness", "Saturation", "Contrast"},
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
        ChangeGroup(edit, kTypeSharpness, {"Enable", "Level"}, [&change](CommonJson *sharpness) {
            // Sharpness 0 is the sharpening switched off; its level stays.
            // Sharpening on at level 0 shows 0 already and stays as it is.
            int level = 0;
            if (change.sharpness == 0 && Common_Json_GetInt(sharpness, "Level", &level) == 0 &&
                level == 0)
                return;
            Common_Json_SetInt(sharpness, "Enable", change.sharpness > 0 ? 1 : 0);
            if (change.sharpness > 0) Common_Json_SetInt(sharpness, "Level", change.sharpness);
        }) != 0) {
        LOG_ERR("error\n");
        return -1;
    }
    return 0;
}
