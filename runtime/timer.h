// Timer service: a small table of periodic POSIX timers on the monotonic clock
// whose expiries arrive as SIGRTMIN+1 on one wait thread and are posted to the
// main queue as timer messages. Used by the manager, the REST node and the
// fixed-IP procedure.
#pragma once

#include <stdint.h>
#include <time.h>

struct MqHandle;

// Blocks the timer signal in the calling thread (before other threads exist).
void Timer_BlockSignal(void);
int Timer_Init(uint32_t slots, MqHandle *queue);
// (Re-)arms timer `id` with first expiry and period `ms`. 0 or a negative errno.
int Timer_Start(uint32_t id, uint32_t ms);
int Timer_Stop(uint32_t id);
void Timer_Uninit(void);

// Initial value and interval of a timer with period `ms` (relative time).
struct itimerspec Timer_PeriodSpec(uint32_t ms);
