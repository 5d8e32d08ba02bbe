// camsim's device URIs: dispatch of one device request to the row of the area
// that gives the URI a camera's own semantics (sim/camsim_area.h), else to
// the state tree; and the state tree's handlers. Used by camsim's server.
#include "sim/camsim_uri.h"

#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "sim/camsim_area.h"

namespace {

// Areas are searched in this order and the first matching row wins. A row for a short URI hides
// rows for longer URIs under it that come later, in its own area or in a following one.
const CamsimArea *const kAreas[] = {&kCamsimAreaCore, &kCamsimAreaMedia, &kCamsimAreaImaging,
                                    &kCamsimAreaPtz, &kCamsimAreaAlarms};

// The fallback row has no post or delete handler, so those methods on a plain tree URI end in
// CAMSIM_CODE_NO_METHOD.
const CamsimUriRow kTreeRow = {"", CamsimArea_TreeGet, CamsimArea_TreePut, nullptr, nullptr};

// Case-insensitive prefix match that must end at a component border: "/Core/Time" covers
// "/Core/Time/AllTime" but not "/Core/Timer".
bool Below(const std::string &path, const char *uri) {
    size_t n = strlen(uri);
    return strncasecmp(path.c_str(), uri, n) == 0 && (path.size() == n || path[n] == '/');
}

}  // namespace

const CamsimArea *const *CamsimArea_All(size_t *count) {
    *count = sizeof(kAreas) / sizeof(kAreas[0]);
    return kAreas;
}

// A missing item and one that is not a number both give `fallback`, because cJSON_IsNumber is
// false for null. The const_cast relies on the lookup being made without `create`.
int CamsimArea_Number(const cJSON *obj, const char *path, int fallback) {
    const cJSON *item = CamsimState_Find(const_cast<cJSON *>(obj), path, false);
    return cJSON_IsNumber(item) ? item->valueint : fallback;
}

// Scans the query one "key=value" part at a time and returns -1 when the key is absent. In
// "a=5&Channel=2" the second part starts at 4, its '=' is at 4 + 7 and atoi reads "2". A value
// without digits gives 0.
int CamsimArea_QueryNumber(const std::string &query, const char *key) {
    size_t klen = strlen(key);
    for (size_t pos = 0; pos < query.size();) {
        size_t amp = query.find('&', pos);
        if (amp == std::string::npos) amp = query.size();
        // The length test comes first so that the '=' looked up at pos + klen lies inside this
        // part, not in the next one.
        if (amp - pos > klen && strncasecmp(query.c_str() + pos, key, klen) == 0 &&
            query[pos + klen] == '=')
            return atoi(query.c_str() + pos + klen + 1);
        pos = amp + 1;
    }
    return -1;
}

time_t CamsimArea_Now(const CamsimUriContext *ctx) { return ctx->now ? ctx->now : time(nullptr); }

int CamsimArea_TreeGet(CamsimUriContext *ctx, const std::string &path, const std::string &,
                       const cJSON *, WireDoc *out, std::string *describe) {
    cJSON *node = CamsimState_Find(ctx->state->Device(), path, false);
    if (!node) {
        *describe = "No such Uri";
        return CAMSIM_CODE_NO_URI;
    }
    // The reply gets a deep copy, since the tree keeps ownership of its own node.
    out->reset(cJSON_Duplicate(node, 1));
    return 0;
}

int CamsimArea_TreePut(CamsimUriContext *ctx, const std::string &path, const std::string &,
                       const cJSON *data, WireDoc *, std::string *describe) {
    // Looked up without `create`: a put merges into an object that exists and does not add new
    // URIs to the tree.
    cJSON *node = CamsimState_Find(ctx->state->Device(), path, false);
    if (!cJSON_IsObject(node)) {
        *describe = "No such Uri";
        return CAMSIM_CODE_NO_URI;
    }
    // A put without data succeeds and leaves `changed` alone, so it asks for no save.
    if (!data) return 0;
    if (!cJSON_IsObject(data)) {
        *describe = "Data is not an object";
        return CAMSIM_CODE_FAILED;
    }
    CamsimState_Merge(node, data);
    ctx->changed = true;
    return 0;
}

// Commands whose meaning is in the URI itself (reboot, lens, PTZ moves):
// the journal records them; the state does not change.
int CamsimArea_Accept(CamsimUriContext *, const std::string &, const std::string &, const cJSON *,
                      WireDoc *, std::string *) {
    return 0;
}

int CamsimUri_Handle(CamsimUriContext *ctx, const std::string &method, const std::string &uri,
                     const cJSON *request, WireDoc *data, std::string *describe) {
    size_t q = uri.find('?');
    std::string path = q == std::string::npos ? uri : uri.substr(0, q);
    std::string query = q == std::string::npos ? "" : uri.substr(q + 1);
    while (path.size() > 1 && path.back() == '/') path.pop_back();

    const CamsimUriRow *row = &kTreeRow;
    for (const CamsimArea *area : kAreas) {
        // A row still equal to &kTreeRow means nothing has matched yet. After a match this test
        // fails at once for the remaining areas, which keeps the first match.
        for (size_t i = 0; i < area->rowCount && row == &kTreeRow; i++)
            if (Below(path, area->rows[i].uri)) row = &area->rows[i];
    }
    CamsimUriHandler handler = nullptr;
    if (strcasecmp(method.c_str(), "get") == 0)
        handler = row->get;
    else if (strcasecmp(method.c_str(), "put") == 0)
        handler = row->put;
    else if (strcasecmp(method.c_str(), "post") == 0)
        handler = row->post;
    else if (strcasecmp(method.c_str(), "delete") == 0)
        handler = row->del;
    if (!handler) {
        *describe = "No such method";
        return CAMSIM_CODE_NO_METHOD;
    }
    return handler(ctx, path, query, request, data, describe);
}
