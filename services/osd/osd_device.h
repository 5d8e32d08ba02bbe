// OSD adapters of the configuration service: the camera's three fixed OSD
// slots (channel name, date and time, extra text) as one record. Called by
// the OSD handlers.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>

#include "services/osd/osd_format.h"

// The working record of one request. Enable fields: -1 the slot is not
// addressed, 0 off, 1 on. Sizes are device units, positions ONVIF's.
struct OsdRecord {
    int32_t chanEnable = 0;
    std::string chanText;
    int32_t chanSize = 0;
    float chanX = 0, chanY = 0;
    int32_t timeEnable = 0;
    int32_t timeSize = 0;
    float timeX = 0, timeY = 0;
    const OsdFormatRow *dateFormat = nullptr;
    const OsdFormatRow *timeFormat = nullptr;
    int32_t mulEnable = 0;
    std::string mulText;
    int32_t mulSize = 0;
    float mulX = 0, mulY = 0;
};

// ---- device adapters (each 0, or -1 when a request failed) ---------------
// Channel-name and date/time slots from element 0 of their lists. A read
// whose element 0 lacks Enable, X or Y (the date/time slot: also Style and
// HourStyle) counts as failed; such a slot keeps its fields (off when zeroed).
int RestOnvif_RequestOsd(OsdRecord *rec);
// The extra-text slot.
int RestOnvif_RequestMultiOsd(OsdRecord *rec);
// Writes every slot whose Enable is not -1 (read-modify-write of every
// element of its list) under the OSD lock; stops at the first failure.
int RestOnvif_RequestSetOsd(const OsdRecord &rec);
// Switches off the slots whose option is 0 (-1: left alone), under the OSD
// lock: 0, -1, or 1 when such a slot is off already (nothing written).
int RestOnvif_RequestDeleteOsd(int chanOption, int timeOption, int mulOption);
// A change of the OSD under its lock: every slot is read (which are free,
// what the request leaves alone), `change` addresses the slots it changes
// (its non-zero value stops it unwritten), then those slots are written.
// DEVICE_CHANGED; DEVICE_UNREADABLE (a slot could not be read, nothing
// written); DEVICE_UNWRITTEN; or the change's own value.
int RestOnvif_ChangeOsd(const std::function<int(OsdRecord *rec)> &change);
