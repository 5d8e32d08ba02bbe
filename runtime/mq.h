// Main message queue and loop: any thread posts timer expiries and messages,
// the loop thread handles them in arrival order; other threads make
// synchronous requests that run under the same dispatch lock. Used by the
// process entry, the timer service, the configuration bridge and the events.
#pragma once

#include <stdint.h>

struct MqHandle;

enum MqMsgType { MQ_TYPE_TIMER = 1, MQ_TYPE_MSG = 2 };

typedef void (*MqTimerHandler)(uint32_t timerId);
typedef void (*MqMsgHandler)(uint32_t msgId, void *payload, uint32_t len);
typedef void (*MqReqHandler)(int kind, void *req, int reqLen, int32_t *result, void *out,
                             int outLen);

// waitMs: idle wake-up period (0: none). 0 or a negated errno.
int Mq_Init(MqHandle **handle, uint32_t waitMs);
void Mq_Uninit(MqHandle **handle);
int Mq_PostTimer(MqHandle *handle, uint32_t timerId);
int Mq_PostMsg(MqHandle *handle, uint32_t msgId, const void *data, uint32_t len);
// Removes the oldest queued expiry of `timerId`, if any.
void Mq_DelTimer(MqHandle *handle, uint32_t timerId);
// Runs `kind` on the calling thread under the dispatch lock. 0 when the handler
// ran, -1 from the loop thread, -22 for a null handle or before the loop started.
int Mq_Request(MqHandle *handle, int kind, void *req, int reqLen, int32_t *result, void *out,
               int outLen);
// Async-signal-safe: ends the loop after the message in hand.
void Mq_QuitLoop(MqHandle *handle);
void Mq_MsgLoop(MqHandle *handle, MqTimerHandler onTimer, MqMsgHandler onMsg, MqReqHandler onReq);
