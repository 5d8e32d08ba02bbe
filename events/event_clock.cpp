// Clocks of the event service and the UTC time text of its replies and
// notifications. Called by the subscription list, handlers and notifications.
#include "events/event_clock.h"

#include <stdio.h>

#include <atomic>

#include "platform/common_sys.h"

namespace {

std::atomic<EventMonotonicFn> s_monotonic{nullptr};
std::atomic<EventWallFn> s_wall{nullptr};
std::atomic<EventPauseFn> s_pause{nullptr};

// 0001-01-01T00:00:00Z and 9999-12-31T23:59:59Z.
constexpr int64_t kFirstSecond = -62135596800LL;
constexpr int64_t kLastSecond = 253402300799LL;

// Days since 1970-01-01 to a civil date (proleptic Gregorian), without
// gmtime: time_t is 32 bits on the camera, and the text must not depend on it.
void CivilFromDays(int64_t days, int64_t *year, int *month, int *day) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t doe = days - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    *day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *year = yoe + era * 400 + (*month <= 2 ? 1 : 0);
}

}  // namespace

uint64_t EventClock_NowMs(void) {
    EventMonotonicFn fn = s_monotonic.load(std::memory_order_acquire);
    return fn ? fn() : Common_GetSystemCount64();
}

time_t EventClock_Now(void) {
    EventWallFn fn = s_wall.load(std::memory_order_acquire);
    return fn ? fn() : time(nullptr);
}

uint32_t EventClock_PauseMs(uint32_t ms) {
    EventPauseFn fn = s_pause.load(std::memory_order_acquire);
    return fn ? fn(ms) : ms;
}

std::string EventClock_UtcText(int64_t seconds) {
    if (seconds < kFirstSecond) seconds = kFirstSecond;
    if (seconds > kLastSecond) seconds = kLastSecond;
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        days -= 1;
    }
    int64_t year = 0;
    int month = 0, day = 0;
    CivilFromDays(days, &year, &month, &day);
    char text[48];
    snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", static_cast<int>(year), month,
             day, static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
             static_cast<int>(rest % 60));
    return text;
}

void EventClock_SetMonotonicForTest(EventMonotonicFn fn) {
    s_monotonic.store(fn, std::memory_order_release);
}

void EventClock_SetWallForTest(EventWallFn fn) { s_wall.store(fn, std::memory_order_release); }

void EventClock_SetPauseForTest(EventPauseFn fn) { s_pause.store(fn, std::memory_order_release); }
