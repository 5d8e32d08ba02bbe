// Clocks of the event service: the monotonic milliseconds that stamp a
// record's activity, the wall-clock second of every time text, the pause of
// PullMessages, and the UTC time text itself. Tests replace the clocks
// instead of waiting, and the pause to shorten it.
// Used by the subscription list, the event handlers, the notifications and
// (the pause) the handler table.
#pragma once

#include <stdint.h>
#include <time.h>

#include <string>

// Monotonic milliseconds (Common_GetSystemCount64 unless replaced).
uint64_t EventClock_NowMs(void);
// Wall-clock seconds (time() unless replaced).
time_t EventClock_Now(void);

// How long PullMessages pauses before it reads the alarm state, in
// milliseconds: `ms` unless replaced. Nothing sleeps: the dispatcher parks
// the poll for this long.
uint32_t EventClock_PauseMs(uint32_t ms);

// "YYYY-MM-DDThh:mm:ssZ" in UTC. A second outside the years 1..9999 gives
// the nearest representable one, so a reply never carries a broken time.
std::string EventClock_UtcText(int64_t seconds);

// Test seams: replace a clock (null restores the system's).
typedef uint64_t (*EventMonotonicFn)(void);
typedef time_t (*EventWallFn)(void);
typedef uint32_t (*EventPauseFn)(uint32_t ms);
void EventClock_SetMonotonicForTest(EventMonotonicFn fn);
void EventClock_SetWallForTest(EventWallFn fn);
void EventClock_SetPauseForTest(EventPauseFn fn);
