// Alarm intake: the event callback through which the configuration service
// reports alarm states ("/Alarm/Subscribe/Status"). It reads the report and
// hands the records to the alarm status cache through the main loop; the
// Notify work that may follow runs as a task, never in this callback.
// Given to Access_SubscribeEvent by the configuration bridge.
#pragma once

#include "platform/common_json.h"

// userData is the RestOnvifContext whose queue serves the cache. Always 0.
int RestAccessAlarmReport(void *callCtx, const char *uri, CommonJson *event, void *reserved,
                          void *userData);
