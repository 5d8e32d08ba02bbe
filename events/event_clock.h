// Clocks of the event service: the monotonic milliseconds that stamp a
// record's activity, the wall-clock second of every time text, the pause of
// PullMessages, and the UTC time text itself. Tests replace the clocks and
// the pause instead of sleeping.
// Used by the subscription list, the event handlers and the notifications.
#pragma once

#include <stdint.h>
#include <time.h>

#include <string>

// Monotonic milliseconds (Common_GetSystemCount64 unless replaced).
uint64_t EventClock_NowMs(void);
// Wall-clock seconds (time() unless replaced).
time_t EventClock_Now(void);

// Sleeps `seconds` (Common_Sleep unless replaced).
void EventClock_Sleep(unsigned int seconds);

// "YYYY-MM-DDThh:mm:ssZ" in UTC. A second outside the years 1..9999 gives
// the nearest representable one, so a reply never carries a broken time.
std::string EventClock_UtcText(int64_t seconds);

// Test seams: replace a clock (null restores the system's).
typedef uint64_t (*EventMonotonicFn)(void);
typedef time_t (*EventWallFn)(void);
typedef void (*EventSleepFn)(unsigned int seconds);
void EventClock_SetMonotonic(EventMonotonicFn fn);
void EventClock_SetWall(EventWallFn fn);
void EventClock_SetSleep(EventSleepFn fn);
