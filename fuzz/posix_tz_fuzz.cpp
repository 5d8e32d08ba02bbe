// Fuzz target of the POSIX TZ parsing of SetSystemDateAndTime: any TZ text
// onto the zone table, the daylight-saving rule and the stored zone texts.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "services/device/date_time.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 4096) {
        return 0;
    }
    // Element texts reach the parser as terminated strings.
    std::string tz(reinterpret_cast<const char *>(data), size);
    tz = tz.c_str();
    CoreTimeAll time;
    memset(&time, 0, sizeof(time));
    TimeZoneCfgText cfg;
    memset(&cfg, 0xff, sizeof(cfg));
    TimeZone_ApplyPosixTz(tz.c_str(), &time, &cfg);
    if (time.TimeZone.Zone < 0 || time.TimeZone.Zone >= TIME_ZONE_ROWS) {
        abort();
    }
    if (memchr(cfg.zoneName, '\0', sizeof(cfg.zoneName)) == nullptr ||
        memchr(cfg.dstName, '\0', sizeof(cfg.dstName)) == nullptr) {
        abort();
    }
    if ((time.TimeZone.EnableBias == 0) != (time.TimeZone.ZoneBias == 0)) {
        abort();
    }
    return 0;
}
