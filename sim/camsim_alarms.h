// camsim's alarm sources: the state of "Motion", "Vhide" and "Hide" on
// channel 0, kept in the state tree at "/Alarm/Subscribe/Status" (so the
// device URI and the alarm-status command answer from it), and the alarm
// reports a subscribed module receives: the whole state as a "Data.ResList"
// array when it subscribes, one flat object per source when a source
// changes. Used by camsim's server (camsimctl alarm ...).
#pragma once

#include <string>
#include <vector>

#include "sim/access_wire.h"

// The event URI modules subscribe to.
inline constexpr char CAMSIM_ALARM_URI[] = "/Alarm/Subscribe/Status";

// Every source inactive, without times (camsim's start: an alarm does not
// outlive the configuration service).
void CamsimAlarms_Clear(cJSON *device);
// The whole state as a report: {"Data": {"ResList": [source, ...]}}.
WireDoc CamsimAlarms_Report(cJSON *device);
// Raises (status 1) or clears kind "motion" ("Motion") or "tamper" ("Vhide"
// and "Hide") on `channel`; `now` is the camera's local time as 14 digits.
// A start keeps the time it began; an end sets StopTime. Appends one flat
// report per source to *reports (a channel without stored sources is
// reported without being stored). false for an unknown kind.
bool CamsimAlarms_Set(cJSON *device, const std::string &kind, int status, int channel,
                      const std::string &now, std::vector<WireDoc> *reports);
