// camsim's PTZ area: presets (set, go to, remove) and the move and stop
// commands of a dome. Used by camsim's URI dispatch and fresh state.
#include "sim/camsim_area.h"

#include <stdio.h>

namespace {

// ---- presets -------------------------------------------------------------

cJSON *Presets(CamsimUriContext *ctx) {
    cJSON *node = CamsimState_Find(ctx->state->Device(), "/Ptz/Preset", true);
    cJSON *list = cJSON_GetObjectItem(node, "Presets");
    // A missing or non-array "Presets" is replaced by an empty array, so callers get a list to
    // search and append to. The old member goes first because cJSON adds without replacing: a
    // second "Presets" would sit behind the old one and lookups would still find the old one.
    if (!cJSON_IsArray(list)) {
        cJSON_DeleteItemFromObject(node, "Presets");
        list = cJSON_AddArrayToObject(node, "Presets");
    }
    return list;
}

// Gives the position in the array, not the token, because that is what removal by index takes.
// With tokens 3 and 7 stored, looking for 7 gives 1 and looking for 5 gives -1.
int FindPreset(cJSON *list, int token) {
    int i = 0;
    const cJSON *p;
    cJSON_ArrayForEach(p, list) {
        if (CamsimArea_Number(p, "Token", -1) == token) return i;
        i++;
    }
    return -1;
}

// One call serves both set and go to, and a Token within 1 to 255 wins over Goto. Token=300&Goto=4
// falls through to the go-to branch.
int PresetPut(CamsimUriContext *ctx, const std::string &, const std::string &query, const cJSON *,
              WireDoc *, std::string *describe) {
    cJSON *list = Presets(ctx);
    int token = CamsimArea_QueryNumber(query, "Token");
    int go = CamsimArea_QueryNumber(query, "Goto");
    if (token >= 1 && token <= 255) {
        // Setting a token that is already stored succeeds and leaves its entry and the changed
        // flag alone, so tokens stay unique in the list.
        if (FindPreset(list, token) < 0) {
            cJSON *p = cJSON_CreateObject();
            char name[32];
            // Token 7 is named "Preset007".
            snprintf(name, sizeof name, "Preset%03d", token);
            cJSON_AddNumberToObject(p, "Token", token);
            cJSON_AddStringToObject(p, "Name", name);
            cJSON_AddItemToArray(list, p);
            ctx->changed = true;
        }
        return 0;
    }
    if (go >= 0) {
        // Going to a preset only checks that it is stored; no position is kept, so the state does
        // not change.
        if (FindPreset(list, go) >= 0) return 0;
        *describe = "No such preset";
        return CAMSIM_CODE_FAILED;
    }
    *describe = "Preset number out of range";
    return CAMSIM_CODE_FAILED;
}

int PresetDelete(CamsimUriContext *ctx, const std::string &, const std::string &query,
                 const cJSON *, WireDoc *, std::string *describe) {
    cJSON *list = Presets(ctx);
    int at = FindPreset(list, CamsimArea_QueryNumber(query, "Token"));
    if (at < 0) {
        *describe = "No such preset";
        return CAMSIM_CODE_FAILED;
    }
    cJSON_DeleteItemFromArray(list, at);
    ctx->changed = true;
    return 0;
}

// ---- moves ---------------------------------------------------------------

// Pan, tilt, zoom, focus and stop: journaled, and only a dome has the head
// that takes them.
int MovePut(CamsimUriContext *ctx, const std::string &path, const std::string &query,
            const cJSON *data, WireDoc *out, std::string *describe) {
    const cJSON *version = CamsimState_Find(ctx->state->Device(), "/Core/Version", false);
    // Read from the state on each call; a version object without "IsOfDome" counts as 0 and is
    // refused.
    if (CamsimArea_Number(version, "IsOfDome", 0) <= 0) {
        *describe = "No PTZ head";
        return CAMSIM_CODE_NO_URI;
    }
    return CamsimArea_Accept(ctx, path, query, data, out, describe);
}

const char kFresh[] = R"({
 "Ptz": {"Preset": {"Presets": []}, "Move": {"Continuous": {}}, "Stop": {}}
})";

// Continuous moves and stop share MovePut, so the dome check covers both. A null slot means the
// path has no handler for that method.
const CamsimUriRow kRows[] = {
    {"/Ptz/Preset", CamsimArea_TreeGet, PresetPut, nullptr, PresetDelete},
    {"/Ptz/Move/Continuous", nullptr, MovePut, nullptr, nullptr},
    {"/Ptz/Stop", nullptr, MovePut, nullptr, nullptr},
};

}  // namespace

// extern is needed because a const at namespace scope is otherwise local to its file in C++.
extern const CamsimArea kCamsimAreaPtz = {"ptz", kFresh, kRows, sizeof(kRows) / sizeof(kRows[0])};
