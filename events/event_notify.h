// The notification passes: one alarm event sent to every push subscriber
// (task 5, queued by the alarm cache for a single changed source) and the
// periodic pass (task 4, every 2 s from timer 1) that repeats the active
// motion and "Hide" alarms. Subscribers that cannot be reached are removed.
// Called by the async task handler, never on the loop thread.
#pragma once

#include "events/alarm_cache.h"

// Task 5: a Notify of `event` to every push subscriber at once.
void OnvifEvent_SendEvent(const AlarmEvent *event);
// Task 4: the periodic pass; returns 0.
int OnvifMgr_EventNotify(void);

// Reads a copy of the alarm status cache through the main loop (kind 5).
// The result of Mq_Request or of the request; *list owns its array
// afterwards (release it with AlarmStatusList_Free).
int OnvifEvent_ReadAlarmStatus(AlarmStatusList *list);
void AlarmStatusList_Free(AlarmStatusList *list);
