// The notification passes: one alarm change queued for every push
// subscriber (called by the alarm cache for a single changed source, under
// the main loop's dispatch lock, so changes are queued in the order they
// happened) and the periodic pass (task 4, every 2 s from timer 1) that
// repeats the active motion and "Hide" alarms. Delivery itself is task 5
// (notify_delivery.h). Neither pass touches the network.
#pragma once

#include "events/alarm_cache.h"

// Queues a Notify of `event`, stamped with now, for every push subscriber.
void OnvifEvent_SendEvent(const AlarmEvent *event);
// Task 4: the periodic pass; returns 0.
int OnvifMgr_EventNotify(void);

// Reads a copy of the alarm status cache through the main loop (kind 5).
// The result of Mq_Request or of the request; *list owns its array
// afterwards (release it with AlarmStatusList_Free).
int OnvifEvent_ReadAlarmStatus(AlarmStatusList *list);
void AlarmStatusList_Free(AlarmStatusList *list);
