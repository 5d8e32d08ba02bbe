// The alarm status cache: the latest reported state of every alarm source,
// served by the main loop's request kinds 5 (a copy) and 6 (an update that
// may raise a single-source event). Called by HandleReqData only, so the
// main loop's dispatch lock is the cache's one guard.
#pragma once

#include <stdint.h>

#include "events/alarm_report.h"

// Request and reply of kinds 5 and 6: a count and an array of records
// (8 bytes on the camera). Kind 5 hands out a fresh copy the caller frees
// with Common_Free (null when the count is 0); kind 6 reads the caller's.
struct AlarmStatusList {
    int32_t count;
    AlarmStatus *array;
};

// One alarm change to send: kind 1 motion, 2 tamper; state 1 active.
struct AlarmEvent {
    int32_t kind;
    int32_t state;
};

enum AlarmEventKind { ALARM_EVENT_MOTION = 1, ALARM_EVENT_TAMPER = 2 };

// Kind 6 on the cache. 0 when the records were taken or ignored by rule,
// -1 for a count below 1 or when no memory was left (the cache is then
// unchanged). *event (when given) is filled and 1 returned through *raised
// when a single source named "Motion" or "Vhide" changed.
int AlarmCache_Update(const AlarmStatus *records, int32_t count, AlarmEvent *event, int *raised);
// Kind 5: a fresh copy into *list. 0, or -1 when no memory was left.
int AlarmCache_Copy(AlarmStatusList *list);
// Empties the cache (process end; tests).
void AlarmCache_ClearForTest(void);

// Kinds 5 and 6 of HandleReqData, with the length checks and log texts of
// the request interface; kind 6 queues a raised event for every push
// subscriber (OnvifEvent_SendEvent).
void HandleReqAppData(int kind, void *req, int reqLen, int32_t *result, void *out, int outLen);
