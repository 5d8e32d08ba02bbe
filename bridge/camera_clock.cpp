// The camera's clock: host clock plus an offset read from the configuration
// service at most once a minute. Called by authentication and the time service.
#include "bridge/camera_clock.h"

#include <string.h>
#include <time.h>

#include <mutex>

#include "bridge/rest_channel.h"
#include "platform/common_json.h"
#include "platform/common_sys.h"

namespace {

constexpr uint64_t kOffsetLifeMs = 60000;
constexpr int kReadTimeoutMs = 1000;

// The offset (camera UTC minus host UTC) and when it was read; shared by the
// request threads, guarded by its lock. The read itself runs unlocked.
struct ClockOffset {
    std::mutex lock;
    int64_t offsetSec = 0;
    uint64_t readAtMs = 0;  // 0: not read
};
ClockOffset s_clock;

// The camera's UTC from "/Core/Time/AllTime" ("UTCTime" Year..Sec); false
// when it cannot be read.
bool ReadCameraUtc(int64_t *utcSec) {
    JsonPtr data;
    if (RestOnvif_SelfRequest(REST_METHOD_GET, "/Core/Time/AllTime", nullptr, &data,
                              kReadTimeoutMs) != 0 ||
        !data)
        return false;
    int year = 0, mon = 0, day = 0, hour = -1, min = -1, sec = -1;
    Common_Json_GetInt(data.get(), "UTCTime/Year", &year);
    Common_Json_GetInt(data.get(), "UTCTime/Month", &mon);
    Common_Json_GetInt(data.get(), "UTCTime/Day", &day);
    Common_Json_GetInt(data.get(), "UTCTime/Hour", &hour);
    Common_Json_GetInt(data.get(), "UTCTime/Min", &min);
    Common_Json_GetInt(data.get(), "UTCTime/Sec", &sec);
    if (year < 1970 || mon < 1 || mon > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
        min < 0 || min > 59 || sec < 0 || sec > 60)
        return false;
    *utcSec = CameraClock_UtcSeconds(year, mon, day, hour, min, sec);
    return true;
}

}  // namespace

int64_t CameraClock_UtcNow(void) {
    const uint64_t nowMs = Common_GetSystemCount64();
    {
        std::lock_guard<std::mutex> guard(s_clock.lock);
        if (s_clock.readAtMs != 0 && nowMs - s_clock.readAtMs < kOffsetLifeMs)
            return static_cast<int64_t>(time(nullptr)) + s_clock.offsetSec;
    }
    int64_t camera = 0;
    const bool read = ReadCameraUtc(&camera);
    const int64_t host = static_cast<int64_t>(time(nullptr));
    std::lock_guard<std::mutex> guard(s_clock.lock);
    // An unreadable clock is tried again with the next request.
    if (read) {
        s_clock.offsetSec = camera - host;
        s_clock.readAtMs = nowMs ? nowMs : 1;
    }
    return host + s_clock.offsetSec;
}

int64_t CameraClock_UtcSeconds(int year, int month, int day, int hour, int min, int sec) {
    struct tm tmv;
    memset(&tmv, 0, sizeof(tmv));
    tmv.tm_year = year - 1900;
    tmv.tm_mon = month - 1;
    tmv.tm_mday = day;
    tmv.tm_hour = hour;
    tmv.tm_min = min;
    tmv.tm_sec = sec;
    return static_cast<int64_t>(timegm(&tmv));
}

void CameraClock_Forget(void) {
    std::lock_guard<std::mutex> guard(s_clock.lock);
    s_clock.readAtMs = 0;
}
