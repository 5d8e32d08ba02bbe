// Asynchronous task runner: numbered tasks with a start delay and a private
// payload copy, run on a pool of 8 threads. Carries the staged start-up and the
// periodic event work.
#pragma once

#include <stdint.h>

struct AsyncTaskRunner;

// Handler gets (task id, payload copy or null, payload length).
typedef void (*AsyncTaskHandler)(uint32_t id, void *payload, int len);

int Utils_AsyncTaskInit(AsyncTaskRunner **runner, AsyncTaskHandler handler);
int Utils_AsyncTaskAdd(AsyncTaskRunner *runner, uint32_t id, int delayMs, const void *payload,
                       int len);
