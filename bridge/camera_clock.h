// The camera's clock as the configuration service keeps it (what
// GetSystemDateAndTime reports): the host clock plus an offset read from
// "/Core/Time/AllTime" at most once a minute. Called by authentication (the
// UsernameToken's Created window) and the time service after a change.
#pragma once

#include <stdint.h>

// UTC seconds on the camera's clock. When the clock cannot be read, the
// host's (the daemon runs on the camera, whose clock the service sets).
int64_t CameraClock_UtcNow(void);
// UTC seconds of a calendar date and time (month 1..12).
int64_t CameraClock_UtcSeconds(int year, int month, int day, int hour, int min, int sec);
// Forgets the offset: the next call reads the clock again.
void CameraClock_Forget(void);
