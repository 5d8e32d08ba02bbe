// OSD adapters: the three slot objects of the configuration service (channel
// name, date and time, extra text), read and changed by read-modify-write.
// Called by the OSD handlers under the OSD lock.
#include "services/osd/osd_device.h"

#include <functional>
#include <initializer_list>

#include "bridge/rest_channel.h"
#include "platform/common_json.h"
#include "platform/common_log.h"

namespace {

constexpr int kTimeoutMs = 1000;

constexpr char kChanUri[] = "/BoardSys/Osd/ChannelName/Attribute/All";
constexpr char kTimeUri[] = "/BoardSys/Osd/Time/Attribute/All";
constexpr char kMulUri[] = "/BoardSys/Osd/MulString/Attribute/All";

JsonPtr GetObject(const char *uri) {
    JsonPtr data;
    if (RestOnvif_SelfRequest(REST_METHOD_GET, uri, nullptr, &data, kTimeoutMs) != 0)
        return nullptr;
    return data ? std::move(data) : JsonPtr(Common_Json_New());
}

// A slot's object as read: null when the get failed, or when element 0 of its
// list lacks one of `members` (a reply without Data, another object). Those
// are what a write carries back from the read (the slot's state, position,
// formats): taken as 0 they would show a slot in use as free and move it.
JsonPtr ReadSlot(const char *uri, const char *list, std::initializer_list<const char *> members) {
    JsonPtr obj = GetObject(uri);
    if (!obj) return nullptr;
    for (const char *m : members) {
        int v = 0;
        if (Common_Json_GetIntAt(obj.get(), 0, (std::string(list) + "/" + m).c_str(), &v) != 0) {
            LOG_ERR("%s without %s/%s\n", uri, list, m);
            return nullptr;
        }
    }
    return obj;
}

int Member(const CommonJson *obj, const char *path) {
    int v = 0;
    Common_Json_GetIntAt(obj, 0, path, &v);
    return v;
}

std::string TextMember(const CommonJson *obj, const char *path) {
    char text[OSD_TEXT_MAX + 1] = "";
    Common_Json_GetTextAt(obj, 0, path, text, sizeof text);
    return text;
}

// Size as the slot shows it: the bitmap's when the camera draws a bitmap.
int SlotSize(const CommonJson *obj, const char *list) {
    const std::string l(list);
    return Member(obj, (l + "/UseRemoteBm").c_str()) == 1 ? Member(obj, (l + "/BitMapSize").c_str())
                                                          : Member(obj, (l + "/Size").c_str());
}

void SetInt(CommonJson *obj, int index, const std::string &path, double value) {
    Common_Json_SetAttrValue(obj, index, path.c_str(), COMMON_JSON_NUMBER, value, nullptr);
}

void SetText(CommonJson *obj, int index, const std::string &path, const std::string &text) {
    Common_Json_SetAttrValue(obj, index, path.c_str(), COMMON_JSON_STRING, 0, text.c_str());
}

// Reads the object of `uri`, lets `change` set the members of each element of
// its list, and puts the whole object back. A list without elements changes
// nothing on the camera and counts as a failure.
int ChangeSlot(const char *uri, const char *list,
               const std::function<void(CommonJson *, int)> &change) {
    JsonPtr obj = GetObject(uri);
    if (!obj) return -1;
    const int count = Common_Json_ArraySize(Common_Json_GetItem(obj.get(), list));
    if (count < 1) return -1;
    for (int i = 0; i < count; ++i) change(obj.get(), i);
    return RestOnvif_SelfRequest(REST_METHOD_PUT, uri, obj.release(), nullptr, kTimeoutMs) == 0
               ? 0
               : -1;
}

void SetPosition(CommonJson *obj, int index, const std::string &list, float x, float y) {
    int devX = 0, devY = 0;
    if (OsdPos_ToDevice(x, y, &devX, &devY) != 0) return;  // checked when parsed
    SetInt(obj, index, list + "/X", devX);
    SetInt(obj, index, list + "/Y", devY);
}

}  // namespace

int RestOnvif_RequestOsd(OsdRecord *rec) {
    if (!rec) return -1;
    int rc = 0;
    // Each slot on its own: one that cannot be read shows as off, not the other.
    if (JsonPtr chan = ReadSlot(kChanUri, "NameOsdList", {"Enable", "X", "Y"})) {
        rec->chanText = TextMember(chan.get(), "NameOsdList/String");
        rec->chanEnable = Member(chan.get(), "NameOsdList/Enable");
        rec->chanSize = SlotSize(chan.get(), "NameOsdList");
        OsdPos_FromDevice(Member(chan.get(), "NameOsdList/X"), Member(chan.get(), "NameOsdList/Y"),
                          &rec->chanX, &rec->chanY);
    } else {
        LOG_ERR("error\n");
        rc = -1;
    }
    if (JsonPtr time =
            ReadSlot(kTimeUri, "TimeOsdList", {"Enable", "X", "Y", "Style", "HourStyle"})) {
        rec->timeEnable = Member(time.get(), "TimeOsdList/Enable");
        rec->timeSize = Member(time.get(), "TimeOsdList/Size");
        OsdPos_FromDevice(Member(time.get(), "TimeOsdList/X"), Member(time.get(), "TimeOsdList/Y"),
                          &rec->timeX, &rec->timeY);
        rec->dateFormat = OsdDateFormat_FromStyle(Member(time.get(), "TimeOsdList/Style"));
        rec->timeFormat = OsdTimeFormat_FromStyle(Member(time.get(), "TimeOsdList/HourStyle"));
    } else {
        LOG_ERR("error\n");
        rc = -1;
    }
    return rc;
}

int RestOnvif_RequestMultiOsd(OsdRecord *rec) {
    if (!rec) return -1;
    JsonPtr mul = ReadSlot(kMulUri, "MulOsdList", {"Enable", "X", "Y"});
    if (!mul) {
        LOG_ERR("error\n");
        return -1;
    }
    rec->mulText = TextMember(mul.get(), "MulOsdList/String");
    rec->mulEnable = Member(mul.get(), "MulOsdList/Enable");
    rec->mulSize = SlotSize(mul.get(), "MulOsdList");
    OsdPos_FromDevice(Member(mul.get(), "MulOsdList/X"), Member(mul.get(), "MulOsdList/Y"),
                      &rec->mulX, &rec->mulY);
    return 0;
}

int RestOnvif_RequestSetOsd(const OsdRecord &rec) {
    if (rec.chanEnable != -1 && ChangeSlot(kChanUri, "NameOsdList", [&rec](CommonJson *obj, int i) {
                                    SetText(obj, i, "NameOsdList/String", rec.chanText);
                                    SetInt(obj, i, "NameOsdList/Enable", rec.chanEnable);
                                    SetPosition(obj, i, "NameOsdList", rec.chanX, rec.chanY);
                                    SetInt(obj, i, "NameOsdList/UseRemoteBm", 0);
                                    if (i == 0 && rec.chanSize != 0)
                                        SetInt(obj, i, "NameOsdList/Size", rec.chanSize);
                                }) != 0) {
        LOG_ERR("error\n");
        return -1;
    }
    if (rec.timeEnable != -1 && ChangeSlot(kTimeUri, "TimeOsdList", [&rec](CommonJson *obj, int i) {
                                    SetInt(obj, i, "TimeOsdList/Enable", rec.timeEnable);
                                    if (rec.dateFormat)
                                        SetInt(obj, i, "TimeOsdList/Style", rec.dateFormat->style);
                                    if (rec.timeFormat)
                                        SetInt(obj, i, "TimeOsdList/HourStyle",
                                               rec.timeFormat->style);
                                    SetPosition(obj, i, "TimeOsdList", rec.timeX, rec.timeY);
                                    if (i == 0 && rec.timeSize != 0)
                                        SetInt(obj, i, "TimeOsdList/Size", rec.timeSize);
                                }) != 0) {
        LOG_ERR("error\n");
        return -1;
    }
    if (rec.mulEnable != -1 && ChangeSlot(kMulUri, "MulOsdList", [&rec](CommonJson *obj, int i) {
                                   SetInt(obj, i, "MulOsdList/Enable", rec.mulEnable);
                                   SetText(obj, i, "MulOsdList/String", rec.mulText);
                                   SetPosition(obj, i, "MulOsdList", rec.mulX, rec.mulY);
                                   SetInt(obj, i, "MulOsdList/UseRemoteBm", 0);
                                   SetInt(obj, i, "MulOsdList/BitMapSize", 0);
                                   if (i == 0 && rec.mulSize != 0)
                                       SetInt(obj, i, "MulOsdList/Size", rec.mulSize);
                               }) != 0) {
        LOG_ERR("error\n");
        return -1;
    }
    return 0;
}

int RestOnvif_RequestDeleteOsd(int chanOption, int timeOption, int mulOption) {
    const struct {
        int option;
        const char *uri;
        const char *list;
    } slots[] = {
        {chanOption, kChanUri, "NameOsdList"},
        {timeOption, kTimeUri, "TimeOsdList"},
        {mulOption, kMulUri, "MulOsdList"},
    };
    for (const auto &s : slots) {
        if (s.option == -1) continue;
        const std::string enable = std::string(s.list) + "/Enable";
        if (ChangeSlot(s.uri, s.list,
                       [&](CommonJson *obj, int i) { SetInt(obj, i, enable, s.option); }) != 0) {
            LOG_ERR("error\n");
            return -1;
        }
    }
    return 0;
}
