// Logging of the platform utility library: one line per message on standard
// error with level tag, function and source line. Used by every module.
#pragma once

#include <stdarg.h>

enum CommonLogLevel {
    COMMON_LOG_ERROR = 0,
    COMMON_LOG_WARN = 1,
    COMMON_LOG_INFO = 2,
    COMMON_LOG_DEBUG = 3,
};

struct CommonLog;

// Creates a log named `name` that prints messages up to `level`. The setting
// ONVIF_LOG_LEVEL (0..3), when present, overrides the level given here.
int Common_Log_Create(CommonLog **handle, const char *name, int level);
int Common_Log_SetDefaultHandle(CommonLog *handle);
CommonLog *Common_Log_GetDefaultHandle(void);
// Destroys the log; when it was the default, the default becomes null.
int Common_Log_Destroy(CommonLog **handle);
int Common_Log_SetLevel(CommonLog *handle, int level);

// Prints one message. A null handle falls back to the default log; with no
// log at all the message still goes to standard error (start-up and tests).
void Common_Log_Out(CommonLog *handle, int level, int line, const char *func, const char *tag,
                    const char *fmt, ...) __attribute__((format(printf, 6, 7)));
void Common_Log_VOut(CommonLog *handle, int level, int line, const char *func, const char *tag,
                     const char *fmt, va_list ap);

// A thread's lines written together: between Begin and End (the request
// path brackets each request so) the lines a thread logs collect in a buffer
// of that thread and go out in one write at End, at once when an error is
// logged, and whenever the buffer passes 16 KiB; lines are never split or
// cut, and nested brackets join the outer one. Other threads' lines go out as
// before, each in a write of its own.
void Common_Log_BeginBatch(void);
void Common_Log_EndBatch(void);

// Test hook: every formatted message (after the level filter) is also handed
// to `sink` with its level and the message text (without prefix). Pass null
// to remove it. Not used by the daemon.
typedef void (*CommonLogSink)(int level, const char *func, const char *text, void *user);
void Common_Log_SetSink(CommonLogSink sink, void *user);

// Brackets a scope with Common_Log_BeginBatch and Common_Log_EndBatch.
class CommonLogBatch {
public:
    CommonLogBatch() { Common_Log_BeginBatch(); }
    ~CommonLogBatch() { Common_Log_EndBatch(); }
    CommonLogBatch(const CommonLogBatch &) = delete;
    CommonLogBatch &operator=(const CommonLogBatch &) = delete;
};

#define COMMON_LOG_AT(lvl, tagtxt, ...) \
    Common_Log_Out(Common_Log_GetDefaultHandle(), (lvl), __LINE__, __func__, tagtxt, __VA_ARGS__)

#define LOG_ERR(...) COMMON_LOG_AT(COMMON_LOG_ERROR, "[ERROR]", __VA_ARGS__)
#define LOG_WARN(...) COMMON_LOG_AT(COMMON_LOG_WARN, "[WARN ]", __VA_ARGS__)
#define LOG_INFO(...) COMMON_LOG_AT(COMMON_LOG_INFO, "[INFO ]", __VA_ARGS__)
#define LOG_DBG(...) COMMON_LOG_AT(COMMON_LOG_DEBUG, "[DEBUG]", __VA_ARGS__)

// Same, under a function name of the caller's choice (log texts that belong to
// a named step, for example "worker_run" or "Arpping").
#define LOG_AS(lvl, tagtxt, fn, ...) \
    Common_Log_Out(Common_Log_GetDefaultHandle(), (lvl), __LINE__, (fn), tagtxt, __VA_ARGS__)
