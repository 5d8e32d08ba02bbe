// camsim's alarms area: motion detection attributes and grid, and the alarm
// sources whose changes camsimctl asks for (sim/camsim_alarms.h). Used by
// camsim's URI dispatch, its fresh state and its server.
#include "sim/camsim_alarms.h"

#include <string.h>

#include "sim/camsim_area.h"

namespace {

// A refusal of values the camera cannot take.
constexpr int kCodeInvalidParam = -5;

// A change of the motion attributes, checked as the camera checks it: the
// switch and the level in range, and a grid of exactly BlockW x BlockH
// blocks. A refusal changes nothing.
int MotionPut(CamsimUriContext *ctx, const std::string &path, const std::string &query,
              const cJSON *data, WireDoc *out, std::string *describe) {
    // The row matches every path below the attribute URI, so a parent object can arrive here too.
    // Only an object that holds BlockW is a channel's attribute set, such as the one at
    // Device0/Channel0; anything else is answered as an unknown URI.
    const cJSON *stored = CamsimState_Find(ctx->state->Device(), path, false);
    if (!cJSON_IsObject(stored) || !cJSON_GetObjectItem(stored, "BlockW")) {
        *describe = "No such Uri";
        return CAMSIM_CODE_NO_URI;
    }
    if (!cJSON_IsObject(data)) {
        *describe = "Data is not an object";
        return CAMSIM_CODE_FAILED;
    }
    const cJSON *enable = cJSON_GetObjectItem(data, "Enable");
    const cJSON *level = cJSON_GetObjectItem(data, "Sensitivity");
    const cJSON *rect = cJSON_GetObjectItem(data, "Rect");
    // Both members are optional: an absent one passes the check and keeps its stored value,
    // because the put at the end is a merge.
    if ((enable && (!cJSON_IsNumber(enable) || enable->valueint < 0 || enable->valueint > 1)) ||
        (level && (!cJSON_IsNumber(level) || level->valueint < 0 || level->valueint > 5))) {
        *describe = "Enable or Sensitivity out of range";
        return kCodeInvalidParam;
    }
    if (rect) {
        // The grid is measured against the stored block counts. The fresh state's 32 x 32 blocks
        // require a string of exactly 1024 characters, one per block.
        const size_t blocks = static_cast<size_t>(CamsimArea_Number(stored, "BlockW", 0)) *
                              static_cast<size_t>(CamsimArea_Number(stored, "BlockH", 0));
        if (!cJSON_IsString(rect) || strlen(rect->valuestring) != blocks) {
            *describe = "Rect does not match BlockW x BlockH";
            return kCodeInvalidParam;
        }
    }
    return CamsimArea_TreePut(ctx, path, query, data, out, describe);
}

// The whole 32 x 32 motion grid watched: one row of the grid a line.
const char kFresh[] = R"({
 "BoardSys": {
  "Event": {"Motion": {"Attribute": {"Device0": {"Channel0": {"Enable": 1, "Sensitivity": 3,
    "BlockW": 32, "BlockH": 32, "Rect": ")"
                      "11111111111111111111111111111111"
                      "11111111111111111111111111111111"
                      "11111111111111111111111111111111"
                      "11111111111111111111111111111111"
                      "11111111111111111111111111111111"
                      "11111111111111111111111111111111"
                      "11111111111111111111111111111111"
                      "11111111111111111111111111111111"
                      "11111111111111111111111111111111"
                      "11111111111111111111111111111111"
                      "11111111111111111111111111111111"
                      "11111111111111111111111111111111"
                      "11111111111111111111111111111111"
                      "11111111111111111111111111111111"
                      "11111111111111111111111111111111"
                      "11111111111111111111111111111111"
                      "11111111111111111111111111111111"
                      "11111111111111111111111111111111"
                      "11111111111111111111111111111111"
                      "11111111111111111111111111111111"
                      "11111111111111111111111111111111"
                      "11111111111111111111111111111111"
                      "11111111111111111111111111111111"
                      "11111111111111111111111111111111"
                      "11111111111111111111111111111111"
                      "11111111111111111111111111111111"
                      "11111111111111111111111111111111"
                      "11111111111111111111111111111111"
                      "11111111111111111111111111111111"
                      "11111111111111111111111111111111"
                      "11111111111111111111111111111111"
                      "11111111111111111111111111111111"
                      R"("}}}}}
 },
 "Alarm": {"Subscribe": {"Status": {"ResList": []}}}
})";

// Only the motion attributes need checks of their own. The alarm status URI has no row, so it is
// served straight from the state tree that the functions below maintain.
const CamsimUriRow kRows[] = {
    {"/BoardSys/Event/Motion/Attribute", CamsimArea_TreeGet, MotionPut, nullptr, nullptr},
};

// The camera's alarm sources: motion detection, and the video-hide (tamper)
// detector, which reports under two names.
struct Source {
    // The word a caller passes to CamsimAlarms_Set. It need not be unique, while name is what a
    // record carries as AlarmName and what Find looks for.
    const char *kind;
    const char *name;
    int type;
};
// "tamper" stands in two rows, so one tamper change updates and reports both Vhide and Hide, in
// this order.
const Source kSources[] = {{"motion", "Motion", 1}, {"tamper", "Vhide", 2}, {"tamper", "Hide", 3}};
// Stands for "no time" in StartTime and StopTime, with the same 14 digits as a real time so that
// the field keeps its width.
const char kNoTime[] = "00000000000000";

// Builds an inactive record that belongs to the caller until it is put into an array or a WireDoc.
cJSON *NewRecord(const Source &source, int channel) {
    cJSON *r = cJSON_CreateObject();
    cJSON_AddStringToObject(r, "AlarmName", source.name);
    cJSON_AddNumberToObject(r, "AlarmType", source.type);
    cJSON_AddNumberToObject(r, "AlarmSrcType", 0);
    cJSON_AddStringToObject(r, "DevName", "IPC");
    cJSON_AddNumberToObject(r, "Device", 0);
    cJSON_AddNumberToObject(r, "Channel", channel);
    cJSON_AddNumberToObject(r, "RegionId", 0);
    cJSON_AddNumberToObject(r, "Stream", 0);
    cJSON_AddNumberToObject(r, "Status", 0);
    cJSON_AddStringToObject(r, "StartTime", kNoTime);
    cJSON_AddStringToObject(r, "StopTime", kNoTime);
    return r;
}

// Sets a member whether or not it exists, and hands value over to obj. Both branches are needed:
// cJSON's replace fails on a missing name, and its add would append a second member with the same
// name.
void SetMember(cJSON *obj, const char *name, cJSON *value) {
    if (cJSON_GetObjectItemCaseSensitive(obj, name))
        cJSON_ReplaceItemInObjectCaseSensitive(obj, name, value);
    else
        cJSON_AddItemToObject(obj, name, value);
}

// A missing or non-string member reads as "", so the result can go straight to strcmp. The text
// belongs to the item and is gone once that member is replaced or deleted.
const char *TextOf(const cJSON *obj, const char *name) {
    const cJSON *item = cJSON_GetObjectItemCaseSensitive(obj, name);
    return cJSON_IsString(item) ? item->valuestring : "";
}

// The "ResList" array, created when missing or not an array.
cJSON *Sources(cJSON *device) {
    // The array returned stays part of the device tree, so callers may edit it but must not free
    // it. They also have to handle null, which means the status object could not be had.
    cJSON *status = CamsimState_Find(device, CAMSIM_ALARM_URI, true);
    if (!status) return nullptr;
    cJSON *list = cJSON_GetObjectItemCaseSensitive(status, "ResList");
    if (!cJSON_IsArray(list)) {
        list = cJSON_CreateArray();
        SetMember(status, "ResList", list);
    }
    return list;
}

// Name and channel must both match, since Vhide and Hide share a channel and one name may occur on
// several. A record without a numeric Channel is passed over.
cJSON *Find(cJSON *list, const char *name, int channel) {
    cJSON *r = nullptr;
    cJSON_ArrayForEach(r, list) {
        const cJSON *ch = cJSON_GetObjectItemCaseSensitive(r, "Channel");
        if (strcmp(TextOf(r, "AlarmName"), name) == 0 && cJSON_IsNumber(ch) &&
            ch->valueint == channel)
            return r;
    }
    return nullptr;
}

}  // namespace

extern const CamsimArea kCamsimAreaAlarms = {"alarms", kFresh, kRows,
                                             sizeof(kRows) / sizeof(kRows[0])};

// Empties the list before refilling it, so repeated calls leave one record per source, all on
// channel 0. CamsimAlarms_Set adds none, so a channel that is not in the list stays out of it.
void CamsimAlarms_Clear(cJSON *device) {
    cJSON *list = Sources(device);
    if (!list) return;
    while (cJSON_GetArraySize(list) > 0) cJSON_DeleteItemFromArray(list, 0);
    for (const Source &source : kSources) cJSON_AddItemToArray(list, NewRecord(source, 0));
}

WireDoc CamsimAlarms_Report(cJSON *device) {
    WireDoc report(cJSON_CreateObject());
    cJSON *data = cJSON_AddObjectToObject(report.get(), "Data");
    cJSON *list = Sources(device);
    // The report gets a deep copy because it frees its whole tree; attaching the stored list
    // itself would give that list two owners. Without a list the report still has an empty
    // ResList.
    cJSON_AddItemToObject(data, "ResList", list ? cJSON_Duplicate(list, 1) : cJSON_CreateArray());
    return report;
}

bool CamsimAlarms_Set(cJSON *device, const std::string &kind, int status, int channel,
                      const std::string &now, std::vector<WireDoc> *reports) {
    bool known = false;
    cJSON *list = Sources(device);
    for (const Source &source : kSources) {
        if (kind != source.kind) continue;
        known = true;
        // With a stored record the change is made in place and shows up in the state tree.
        // Otherwise passing owns a temporary record that lives only for this round of the loop.
        cJSON *stored = list ? Find(list, source.name, channel) : nullptr;
        WireDoc passing;
        cJSON *record = stored;
        if (!record) {
            passing.reset(NewRecord(source, channel));
            record = passing.get();
        }
        // Has to be read before Status is overwritten below, as it decides whether StartTime may
        // change. A temporary record is new and thus inactive, so its StartTime becomes now in
        // either direction.
        const cJSON *was = cJSON_GetObjectItemCaseSensitive(record, "Status");
        bool active = cJSON_IsNumber(was) && was->valueint == 1;
        if (status) {
            // A repeated start keeps the first time: raised at 20240501120000 and again at
            // 20240501120500, StartTime stays at 12:00:00. StopTime goes back to zeros so that the
            // end of an earlier alarm does not linger.
            if (!active) SetMember(record, "StartTime", cJSON_CreateString(now.c_str()));
            SetMember(record, "StopTime", cJSON_CreateString(kNoTime));
        } else {
            // Clearing a source that was not active gives it equal start and stop times instead of
            // a stop without a start.
            if (!active) SetMember(record, "StartTime", cJSON_CreateString(now.c_str()));
            SetMember(record, "StopTime", cJSON_CreateString(now.c_str()));
        }
        SetMember(record, "Status", cJSON_CreateNumber(status ? 1 : 0));
        // Each report owns a copy, so it outlives the temporary record and does not follow later
        // changes to the stored one.
        reports->emplace_back(cJSON_Duplicate(record, 1));
    }
    return known;
}
