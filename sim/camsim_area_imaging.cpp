// camsim's imaging and OSD area: image attributes by attribute group, lens
// commands, the OSD slots. Used by camsim's URI dispatch and fresh state.
#include "sim/camsim_area.h"

#include <string.h>

namespace {

// Groups of "/BoardSys/Image/Attribute/Device0", chosen by the request's
// "Type" as the camera's image module does.
const struct {
    int type;
    const char *group;
} kImageGroups[] = {
    {15, "Color"},     // Brightness, Saturation, Contrast, Hue
    {4, "Sharpness"},  // Enable, Level
};

// The group a request's Data names: *group stays null without a "Type";
// -1 for a type the camera does not have.
int ImageGroup(CamsimUriContext *ctx, const std::string &path, const cJSON *data, cJSON **group,
               std::string *describe) {
    *group = nullptr;
    const cJSON *type = cJSON_GetObjectItem(data, "Type");
    if (!type) return 0;
    cJSON *attr = CamsimState_Find(ctx->state->Device(), path, false);
    if (!cJSON_IsObject(attr)) {
        *describe = "No such Uri";
        return CAMSIM_CODE_NO_URI;
    }
    for (const auto &g : kImageGroups) {
        if (cJSON_IsNumber(type) && type->valueint == g.type) {
            *group = cJSON_GetObjectItem(attr, g.group);
            if (!cJSON_IsObject(*group)) *group = cJSON_AddObjectToObject(attr, g.group);
            return 0;
        }
    }
    *describe = "Type not supported";
    return CAMSIM_CODE_FAILED;
}

int ImageAttrGet(CamsimUriContext *ctx, const std::string &path, const std::string &query,
                 const cJSON *data, WireDoc *out, std::string *describe) {
    cJSON *group = nullptr;
    int rc = ImageGroup(ctx, path, data, &group, describe);
    if (rc != 0) return rc;
    if (!group) return CamsimArea_TreeGet(ctx, path, query, data, out, describe);
    out->reset(cJSON_Duplicate(group, 1));
    return 0;
}

// A put with a "Type" changes that group (the type itself is not stored).
int ImageAttrPut(CamsimUriContext *ctx, const std::string &path, const std::string &query,
                 const cJSON *data, WireDoc *out, std::string *describe) {
    cJSON *group = nullptr;
    int rc = ImageGroup(ctx, path, data, &group, describe);
    if (rc != 0) return rc;
    if (!group) return CamsimArea_TreePut(ctx, path, query, data, out, describe);
    WireDoc values(cJSON_Duplicate(data, 1));
    cJSON_DeleteItemFromObject(values.get(), "Type");
    CamsimState_Merge(group, values.get());
    ctx->changed = true;
    return 0;
}

// The camera's text fields hold 127 bytes: a longer "String" in any OSD
// list is refused, as the OSD module does.
int OsdPut(CamsimUriContext *ctx, const std::string &path, const std::string &query,
           const cJSON *data, WireDoc *out, std::string *describe) {
    const cJSON *member;
    cJSON_ArrayForEach(member, data) {
        const cJSON *element;
        if (!cJSON_IsArray(member)) continue;
        cJSON_ArrayForEach(element, member) {
            const cJSON *text = cJSON_GetObjectItem(element, "String");
            if (cJSON_IsString(text) && strlen(text->valuestring) > 127) {
                *describe = "String too long";
                return CAMSIM_CODE_FAILED;
            }
        }
    }
    return CamsimArea_TreePut(ctx, path, query, data, out, describe);
}

// Lens commands need a lens the camera can drive.
int LensCmdPut(CamsimUriContext *ctx, const std::string &path, const std::string &query,
               const cJSON *data, WireDoc *out, std::string *describe) {
    const cJSON *version = CamsimState_Find(ctx->state->Device(), "/Core/Version", false);
    if (CamsimArea_Number(version, "LensSupport", 0) != 1 &&
        CamsimArea_Number(version, "IsOfDome", 0) <= 0) {
        *describe = "No motorised lens";
        return CAMSIM_CODE_NO_URI;
    }
    return CamsimArea_Accept(ctx, path, query, data, out, describe);
}

const char kFresh[] = R"({
 "BoardSys": {
  "Image": {"Attribute": {"Device0": {
    "Color": {"Brightness": 128, "Contrast": 128, "Saturation": 128, "Hue": 128},
    "Sharpness": {"Enable": 1, "Level": 128}}}, "Cmd": {}},
  "Osd": {
   "ChannelName": {"Attribute": {"All": {"NameOsdList": [{"String": "Camera 01", "Enable": 1,
     "Size": 30, "UseRemoteBm": 0, "BitMapSize": 0, "X": 16, "Y": 920}]}}},
   "Time": {"Attribute": {"All": {"TimeOsdList": [{"Enable": 1, "Size": 30, "X": 16, "Y": 16,
     "Style": 0, "HourStyle": 0}]}}},
   "MulString": {"Attribute": {"All": {"MulOsdList": [{"String": "", "Enable": 0, "X": 16,
     "Y": 600, "Size": 30, "UseRemoteBm": 0, "BitMapSize": 0}]}}}
  }
 }
})";

const CamsimUriRow kRows[] = {
    {"/BoardSys/Image/Attribute", ImageAttrGet, ImageAttrPut, nullptr, nullptr},
    {"/BoardSys/Image/Cmd", nullptr, LensCmdPut, nullptr, nullptr},
    {"/BoardSys/Osd", CamsimArea_TreeGet, OsdPut, nullptr, nullptr},
};

}  // namespace

extern const CamsimArea kCamsimAreaImaging = {"imaging", kFresh, kRows,
                                              sizeof(kRows) / sizeof(kRows[0])};
