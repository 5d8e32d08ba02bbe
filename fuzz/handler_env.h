// The environment of the fuzz targets that run handlers: camsim's camera in
// memory answers every device request (this file's device access library,
// linked in place of the stand-in), the module's own configuration is kept
// in memory, and the daemon's main loop serves it. The camera takes every
// credential the daemon hands on (its own check is not modelled), so a
// UsernameToken's request reaches its handler. Targets listed in
// fuzz/CMakeLists.txt.
#pragma once

#include <string>

// The kinds of camera: 0 fixed, 1 dome (pan, tilt, zoom), 2 lens (zoom and
// focus).
constexpr int HANDLER_ENV_KINDS = 3;

// Makes the cameras and the main loop once per process; every call puts the
// camera of `kind` (taken modulo the kinds) back as it was first loaded, so
// each input starts from a fresh camera, and makes it the daemon's kind.
void HandlerEnv_Fresh(int kind);

// Aborts unless `reply` is empty or a whole HTTP reply whose Content-Length
// is its body, and that body (when there is one) is XML a client can read.
void HandlerEnv_CheckReply(const std::string &reply);
