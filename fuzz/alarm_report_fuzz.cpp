// Fuzz target of the alarm reports of the configuration service: any JSON
// text through the report reader into the alarm status cache, which keeps
// its state from one input to the next like the daemon's does.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "events/alarm_cache.h"
#include "events/alarm_report.h"
#include "platform/common_json.h"
#include "platform/common_mem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 65536) return 0;
    JsonPtr doc(Common_Json_ParseLen(reinterpret_cast<const char *>(data), size));
    if (!doc) return 0;
    std::vector<AlarmStatus> records;
    int listSize = 0;
    AlarmReportResult shape = AlarmReport_Read(doc.get(), &records, &listSize);
    if (shape == ALARM_REPORT_EMPTY_LIST) {
        if (!records.empty() || listSize != 0) abort();
        return 0;
    }
    if (records.empty()) abort();
    if (shape == ALARM_REPORT_LIST && records.size() != static_cast<size_t>(listSize)) abort();
    for (const AlarmStatus &r : records) {
        if (strnlen(r.AlarmName, sizeof r.AlarmName) > ALARM_TEXT_MAX ||
            strnlen(r.DevName, sizeof r.DevName) > ALARM_TEXT_MAX)
            abort();
    }
    AlarmEvent event{};
    int raised = 0;
    if (AlarmCache_Update(records.data(), static_cast<int32_t>(records.size()), &event, &raised) !=
        0)
        abort();
    if (raised && event.kind != ALARM_EVENT_MOTION && event.kind != ALARM_EVENT_TAMPER) abort();
    AlarmStatusList copy{};
    if (AlarmCache_Copy(&copy) != 0 || copy.count < 1) abort();
    COMMON_FREE(copy.array);
    // Keep the cache small enough for the next inputs to reach every case.
    if (copy.count > 8) AlarmCache_ClearForTest();
    return 0;
}
