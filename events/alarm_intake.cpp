// The alarm report callback of the access library. Runs on a library
// thread; waits for the main loop's dispatch lock, never for the network.
#include "events/alarm_intake.h"

#include <vector>

#include "bridge/rest_node.h"
#include "events/alarm_cache.h"
#include "events/alarm_report.h"
#include "platform/common_log.h"
#include "runtime/manager_context.h"
#include "runtime/mq.h"

// Reads the report into local records, then passes them to the cache as one kind 6 request. The
// return value is 0 on every path, so failures show only in the log.
int RestAccessAlarmReport(void * /*callCtx*/, const char * /*uri*/, CommonJson *event,
                          void * /*reserved*/, void *userData) {
    auto *ctx = static_cast<RestOnvifContext *>(userData);
    if (!event || !ctx) {
        LOG_ERR("event info was null or user data was null\n");
        return 0;
    }
    std::vector<AlarmStatus> records;
    int listSize = 0;
    AlarmReportResult shape = AlarmReport_Read(event, &records, &listSize);
    if (shape == ALARM_REPORT_EMPTY_LIST) {
        LOG_ERR("array size error %d\n", listSize);
        return 0;
    }
    if (shape == ALARM_REPORT_FLAT) {
        // A flat report gives exactly one record, so index 0 exists.
        const AlarmStatus &one = records[0];
        LOG_WARN("match node %s status %d region id %d %s %s cnt %d\n", one.AlarmName, one.Status,
                 one.RegionId, AlarmReport_TimeText(event, "StartTime").c_str(),
                 AlarmReport_TimeText(event, "StopTime").c_str(), 1);
    }
    // The list borrows the vector's storage, so records must outlive the request; the cache copies
    // the records and does not keep this pointer.
    AlarmStatusList list{static_cast<int32_t>(records.size()), records.data()};
    // Preset to failure because a rejected request writes no result.
    int32_t result = -1;
    Mq_Request(ctx->queue.load(), ONVIF_REQ_SET_ALARM_STATUS, &list, static_cast<int>(sizeof list),
               &result, nullptr, 0);
    return 0;
}
