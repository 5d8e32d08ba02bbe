// OSD adapters: the three slot objects of the configuration service (channel
// name, date and time, extra text), read and changed by read-modify-write
// under the one OSD lock. Called by the OSD handlers.
#include "services/osd/osd_device.h"

#include <functional>
#include <initializer_list>
#include <string>

#include "bridge/object_change.h"
#include "platform/common_json.h"
#include "platform/common_log.h"

namespace {

constexpr int kTimeoutMs = 1000;

constexpr char kChanUri[] = "/BoardSys/Osd/ChannelName/Attribute/All";
constexpr char kTimeUri[] = "/BoardSys/Osd/Time/Attribute/All";
constexpr char kMulUri[] = "/BoardSys/Osd/MulString/Attribute/All";

// A slot's object as read: null when the get failed, answered without Data,
// or when element 0 of its list lacks one of `members` (another object).
// Those are what a write carries back from the read (the slot's state,
// position, formats): taken as 0 they would show a slot in use as free and
// move it.
JsonPtr ReadSlot(const char *uri, const char *list, std::initializer_list<const char *> members) {
    DeviceObjectRef ref;
    ref.uri = uri;
    for (const char *m : members) ref.required.push_back(std::string(list) + "/" + m);
    ref.element = 0;
    ref.timeoutMs = kTimeoutMs;
    JsonPtr obj;
    DeviceObject_Read(ref, &obj);
    return obj;
}

int Member(const CommonJson *obj, const char *path) {
    int v = 0;
    Common_Json_GetIntAt(obj, 0, path, &v);
    return v;
}

// A slot's text whole, however long the camera keeps it: a reply shows what
// the camera holds, never a cut of it.
std::string TextMember(const CommonJson *obj, const char *path) {
    const char *text =
        cJSON_GetStringValue(Common_Json_GetAttrValue(obj, 0, path, nullptr, nullptr, nullptr, 0));
    return text ? text : "";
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
// nothing on the camera and counts as a failure. 0, -1, or 1 when `inUse`
// asks for a slot that is on and it is off (nothing written).
int ChangeSlot(const DeviceObjectEdit &edit, const char *uri, const char *list,
               const std::function<void(CommonJson *, int)> &change, bool inUse = false) {
    DeviceObjectRef ref;
    ref.uri = uri;
    ref.required = {std::string(list) + "/Enable"};
    ref.element = 0;
    ref.timeoutMs = kTimeoutMs;
    const int r = edit.Change(ref, [&](CommonJson *obj, JsonPtr *) {
        if (inUse && Member(obj, (std::string(list) + "/Enable").c_str()) != 1) return 1;
        const int count = Common_Json_ArraySize(Common_Json_GetItem(obj, list));
        for (int i = 0; i < count; ++i) change(obj, i);
        return 0;
    });
    return r == DEVICE_CHANGED ? 0 : r > 0 ? 1 : -1;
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

namespace {

// Whether element i of a slot the camera draws from a bitmap (uploaded
// through its web page) stays one: the text and font size written are those
// shown (the slot moved, or sent back as read). A new text or size is drawn
// as text.
bool KeepsBitmap(const CommonJson *obj, int i, const std::string &list, const std::string &text,
                 int size) {
    int bitmap = 0, bitmapSize = 0;
    Common_Json_GetIntAt(obj, i, (list + "/UseRemoteBm").c_str(), &bitmap);
    Common_Json_GetIntAt(obj, i, (list + "/BitMapSize").c_str(), &bitmapSize);
    const char *shown = cJSON_GetStringValue(
        Common_Json_GetAttrValue(obj, i, (list + "/String").c_str(), nullptr, nullptr, nullptr, 0));
    return bitmap == 1 && shown && text == shown &&
           OsdFontSize_FromDevice(size) == OsdFontSize_FromDevice(bitmapSize);
}

// Element i of a text slot (the channel name, the extra text): its text,
// switch and position; drawn as text in the size sent (element 0) unless it
// keeps its bitmap. `clearBitmapSize`: the slot also forgets its bitmap's size.
void WriteTextSlot(CommonJson *obj, int i, const std::string &list, const std::string &text,
                   int32_t enable, float x, float y, int32_t size, bool clearBitmapSize) {
    const bool bitmap = KeepsBitmap(obj, i, list, text, size);
    SetText(obj, i, list + "/String", text);
    SetInt(obj, i, list + "/Enable", enable);
    SetPosition(obj, i, list, x, y);
    if (bitmap) return;
    SetInt(obj, i, list + "/UseRemoteBm", 0);
    if (clearBitmapSize) SetInt(obj, i, list + "/BitMapSize", 0);
    if (i == 0 && size != 0) SetInt(obj, i, list + "/Size", size);
}

// Every slot of `rec` whose Enable is not -1, under `edit`.
int WriteSlots(const DeviceObjectEdit &edit, const OsdRecord &rec) {
    if (rec.chanEnable != -1 &&
        ChangeSlot(edit, kChanUri, "NameOsdList", [&rec](CommonJson *obj, int i) {
            WriteTextSlot(obj, i, "NameOsdList", rec.chanText, rec.chanEnable, rec.chanX, rec.chanY,
                          rec.chanSize, false);
        }) != 0) {
        LOG_ERR("error\n");
        return -1;
    }
    if (rec.timeEnable != -1 &&
        ChangeSlot(edit, kTimeUri, "TimeOsdList", [&rec](CommonJson *obj, int i) {
            SetInt(obj, i, "TimeOsdList/Enable", rec.timeEnable);
            if (rec.dateFormat) SetInt(obj, i, "TimeOsdList/Style", rec.dateFormat->style);
            if (rec.timeFormat) SetInt(obj, i, "TimeOsdList/HourStyle", rec.timeFormat->style);
            SetPosition(obj, i, "TimeOsdList", rec.timeX, rec.timeY);
            if (i == 0 && rec.timeSize != 0) SetInt(obj, i, "TimeOsdList/Size", rec.timeSize);
        }) != 0) {
        LOG_ERR("error\n");
        return -1;
    }
    if (rec.mulEnable != -1 &&
        ChangeSlot(edit, kMulUri, "MulOsdList", [&rec](CommonJson *obj, int i) {
            WriteTextSlot(obj, i, "MulOsdList", rec.mulText, rec.mulEnable, rec.mulX, rec.mulY,
                          rec.mulSize, true);
        }) != 0) {
        LOG_ERR("error\n");
        return -1;
    }
    return 0;
}

}  // namespace

int RestOnvif_RequestSetOsd(const OsdRecord &rec) {
    const DeviceObjectEdit edit(OBJECT_OSD);
    return WriteSlots(edit, rec);
}

int RestOnvif_ChangeOsd(const std::function<int(OsdRecord *rec)> &change) {
    const DeviceObjectEdit edit(OBJECT_OSD);
    OsdRecord rec;
    if (RestOnvif_RequestOsd(&rec) != 0 || RestOnvif_RequestMultiOsd(&rec) != 0) {
        return DEVICE_UNREADABLE;
    }
    const int changed = change(&rec);
    if (changed != 0) return changed;
    return WriteSlots(edit, rec) == 0 ? DEVICE_CHANGED : DEVICE_UNWRITTEN;
}

int RestOnvif_RequestDeleteOsd(int chanOption, int timeOption, int mulOption) {
    const DeviceObjectEdit edit(OBJECT_OSD);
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
        const int r = ChangeSlot(
            edit, s.uri, s.list, [&](CommonJson *obj, int i) { SetInt(obj, i, enable, s.option); },
            true);
        if (r != 0) {
            LOG_ERR("error\n");
            return r;
        }
    }
    return 0;
}
