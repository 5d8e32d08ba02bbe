// camsim's device URIs: a table of URIs with the semantics a camera gives
// them (time, user check, device name, presets, ...); every other URI reads
// and merges the state tree. Used by camsim's server.
#pragma once

#include <stdint.h>
#include <time.h>

#include <string>

#include "sim/camsim_state.h"

struct CamsimUriContext {
    CamsimState *state = nullptr;
    const CamsimSettings *settings = nullptr;
    int authMethod = 0;    // credentials of the caller: 1 is the daemon itself
    std::string user;      // the checked user name
    time_t now = 0;        // host time (UTC seconds); 0: the system clock
    bool changed = false;  // set when the state must be saved
};

// Runs one request. *data receives the reply's "Data" (may stay null) and
// *describe a text for "Header/Decribe". Returns the "Header/Code".
int CamsimUri_Handle(CamsimUriContext *ctx, const std::string &method, const std::string &uri,
                     const cJSON *request, WireDoc *data, std::string *describe);

// Local offset from UTC in minutes for the "/Core/Time/AllTime" object at
// UTC time `utc`: zone index (table of 34 offsets), zone bias and, inside the
// daylight-saving period, the DST bias.
int CamsimTime_LocalOffsetMinutes(const cJSON *allTime, time_t utc);
// The offset of zone `index` as hours x 100 + minutes (clamped to the table).
int CamsimTime_ZoneOffset(int index);
