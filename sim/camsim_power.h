// camsim's requests to the launcher that runs the camera: a reboot, the
// stream stopping and coming back, an address change. camsim appends one
// line to the launcher's request file and signals the launcher (SIGUSR1),
// which does what a camera's system would. Used by camsim's server.
#pragma once

#include <string>

#include "sim/camsim_state.h"

// True for the actions a launcher takes: "reboot", "stream-stop",
// "stream-start", "address A.B.C.D/N".
bool CamsimPower_Valid(const std::string &action);

// Hands `action` to the launcher named by the settings; 0, or -1 with
// *error (no launcher, a bad action, the file or the signal failed).
int CamsimPower_Request(const CamsimSettings &settings, const std::string &action,
                        std::string *error);
