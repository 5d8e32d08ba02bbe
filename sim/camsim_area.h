// camsim's areas: the device URIs with a camera's own semantics and the
// fresh camera state, kept per area (core, media, imaging and OSD, PTZ,
// alarms) in one file each, camsim_area_<area>.cpp. An area adds rows to its
// table and members to its fresh state; every other URI reads and merges the
// state tree. Used by camsim's URI dispatch and its fresh state.
#pragma once

#include <stddef.h>
#include <time.h>

#include <string>

#include "sim/camsim_uri.h"

// The codes an area's handlers answer besides 0.
enum { CAMSIM_CODE_FAILED = -1, CAMSIM_CODE_NO_URI = -3, CAMSIM_CODE_NO_METHOD = -4 };

// One device request: the path without query (trailing slashes removed), the
// query after "?", the request's Data (may be null). *out receives the
// reply's Data, *describe the "Header/Decribe" of a failure. Returns the code.
typedef int (*CamsimUriHandler)(CamsimUriContext *ctx, const std::string &path,
                                const std::string &query, const cJSON *data, WireDoc *out,
                                std::string *describe);

struct CamsimUriRow {
    const char *uri;  // matches itself and everything below it (letter case ignored)
    CamsimUriHandler get;
    CamsimUriHandler put;
    CamsimUriHandler post;
    CamsimUriHandler del;
};

struct CamsimArea {
    const char *name;
    // Members of the state's "Device" tree on a freshly flashed camera (JSON
    // text, merged over the other areas'); identity, network and ports are
    // filled in by CamsimState_Fresh.
    const char *freshDevice;
    const CamsimUriRow *rows;
    size_t rowCount;
};

// The areas, each defined in its own camsim_area_<area>.cpp.
extern const CamsimArea kCamsimAreaCore;
extern const CamsimArea kCamsimAreaMedia;
extern const CamsimArea kCamsimAreaImaging;
extern const CamsimArea kCamsimAreaPtz;
extern const CamsimArea kCamsimAreaAlarms;

// Every area, in the order their rows are matched.
const CamsimArea *const *CamsimArea_All(size_t *count);

// Handlers every area may put in its rows: the state tree's get and put (a
// put merges Data into the object at the path) and a command that only the
// journal records.
int CamsimArea_TreeGet(CamsimUriContext *ctx, const std::string &path, const std::string &query,
                       const cJSON *data, WireDoc *out, std::string *describe);
int CamsimArea_TreePut(CamsimUriContext *ctx, const std::string &path, const std::string &query,
                       const cJSON *data, WireDoc *out, std::string *describe);
int CamsimArea_Accept(CamsimUriContext *ctx, const std::string &path, const std::string &query,
                      const cJSON *data, WireDoc *out, std::string *describe);

// Helpers of the handlers: a number member by path ("TimeZone/Zone"), the
// value of "key=" in a query (-1 when absent), the context's clock.
int CamsimArea_Number(const cJSON *obj, const char *path, int fallback);
int CamsimArea_QueryNumber(const std::string &query, const char *key);
time_t CamsimArea_Now(const CamsimUriContext *ctx);
