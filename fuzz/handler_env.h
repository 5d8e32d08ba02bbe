// The environment of the fuzz targets that run handlers: camsim's camera in
// memory answers every device request (this file's device access library,
// linked in place of the stand-in), the module's own configuration is kept
// in memory, and the daemon's main loop serves it. The camera takes every
// credential the daemon hands on (its own check is not modelled), so a
// UsernameToken's request reaches its handler. Targets listed in
// fuzz/CMakeLists.txt.
#pragma once

#include <string>

// Makes the camera and the main loop once per process; every later call
// puts the camera back as it was first loaded, so each input starts from a
// fresh camera.
void HandlerEnv_Fresh();

// Aborts unless `reply` is empty or a whole HTTP reply whose Content-Length
// is its body, and that body (when there is one) is XML a client can read.
void HandlerEnv_CheckReply(const std::string &reply);
