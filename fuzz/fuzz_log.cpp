// Log set-up shared by every fuzz target: the daemon's log handle at error
// level, so a run is not flooded with debug lines. Linked into each target.
#include "platform/common_log.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    CommonLog *log = nullptr;
    Common_Log_Create(&log, "Onvif", COMMON_LOG_ERROR);
    Common_Log_SetDefaultHandle(log);
    return 0;
}
