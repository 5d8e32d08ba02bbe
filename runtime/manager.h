// Manager: the one module that wires the daemon's layers together. The staged
// start-up (init, start, stop, restart), the main loop's message, timer and
// request handlers and the async task table. Called by the process entry, the
// main loop and the async task pool; nothing else includes it.
#pragma once

#include <stdint.h>

#include "runtime/manager_context.h"

struct MqHandle;

int OnvifMgr_Init(MqHandle *queue);
int OnvifMgr_GetCfg(void);
int OnvifMgr_Start(void);
int OnvifMgr_Stop(void);
int OnvifMgr_Uninit(void);
int OnvifMgr_GetCfgAndStart(void);
int OnvifMgr_Restart(void);

// The main loop's handlers (given to Mq_MsgLoop and Utils_AsyncTaskInit).
void HandleMsgData(uint32_t msgId, void *payload, uint32_t len);
void HandleTimerData(uint32_t timerId);
void HandleReqData(int kind, void *req, int reqLen, int32_t *result, void *out, int outLen);
void AsyncTaskHandle(uint32_t id, void *payload, int len);

// Exit path: tasks that start from now on do nothing, and the call waits up to
// `waitMs` for tasks still running (the queue they post to is freed next).
// 0 when none is left.
int OnvifMain_QuiesceTasks(int waitMs);
