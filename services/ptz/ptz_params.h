// PTZ request values as the camera takes them: preset tokens and the free
// preset number, velocities and speeds in -1..1, xs:duration time-outs, and
// the device command that a continuous move, a focus move or a stop becomes on
// a dome or on a camera with a motorised lens. Pure functions; called by the
// PTZ handlers (services/ptz) and their fuzz target.
#pragma once

#include <string>
#include <vector>

// The camera keeps presets 1 to 255.
inline constexpr int PTZ_PRESET_MIN = 1;
inline constexpr int PTZ_PRESET_MAX = 255;
// Time-outs a continuous move accepts, in seconds (PTZTimeout of the options).
inline constexpr int PTZ_TIMEOUT_MIN_S = 1;
inline constexpr int PTZ_TIMEOUT_MAX_S = 60;

// A preset token as handed out ("7") or as its name ("Preset007"), with
// leading zeros allowed: the number, or -1 when the text is anything else or
// outside 1..255. Null or empty gives -1.
int PtzPreset_ParseToken(const char *text);

// The smallest number of 1..255 that no entry of `tokens` holds, or -1 when
// all are taken. Tokens outside 1..255 are ignored.
int PtzPreset_FreeNumber(const std::vector<int> &tokens);

// An xs:float text (surrounding whitespace allowed) whose value lies in
// -1..1: 0 and *value, or -1 (not a number, infinite, NaN, out of range).
int PtzParseUnitValue(const char *text, double *value);

// An xs:duration of days, hours, minutes and seconds ("PT5S", "PT00H01M00S",
// "P0DT1M"), fractions of a second rounded up: 0 and *seconds, or -1 when the
// text is no such duration, is negative, names years or months, or exceeds a
// day.
int PtzParseDuration(const char *text, int *seconds);

// A velocity or speed in -1..1 as the camera's speed steps -10..10
// (truncated toward zero; a non-zero value below one step is one step).
int PtzDeviceSpeed(double value);

// How the camera moves: chosen from the device kind read at start.
enum PtzDeviceKind {
    PTZ_KIND_NONE = 0,  // fixed camera: no movement
    PTZ_KIND_DOME = 1,  // pan, tilt, zoom and focus by "/Ptz" query URIs
    PTZ_KIND_LENS = 2,  // zoom and focus by lens commands on "/BoardSys/Image/Cmd"
};
PtzDeviceKind PtzKindOf(int isOfDome, int lensSupport);

// Lens command types of "/BoardSys/Image/Cmd".
enum PtzLensType {
    PTZ_LENS_ZOOM_IN = 11,   // zoom, positive velocity
    PTZ_LENS_ZOOM_OUT = 12,  // zoom, zero or negative velocity
    PTZ_LENS_FOCUS_FAR = 13,
    PTZ_LENS_FOCUS_NEAR = 14,
};

// One device command: a query URI put on a dome, or a lens command (a speed
// of 0 is sent as a stop).
struct PtzCommand {
    enum Kind { NONE, URI, LENS } kind = NONE;
    std::string uri;
    int lensType = 0;
    int lensSpeed = 0;
};

// The velocity of a ContinuousMove, each value already checked to be in -1..1.
struct PtzVelocity {
    bool hasPanTilt = false;
    double x = 0, y = 0;
    bool hasZoom = false;
    double zoom = 0;
};

// ContinuousMove. A dome: a non-zero pan/tilt velocity moves pan and tilt
// (with the zoom velocity when there is one); otherwise the zoom velocity
// zooms; with neither it stops. `timeoutS` (0: none) is added to the dome's move URI. A lens camera
// zooms at the zoom velocity whatever the pan/tilt part says; without a zoom
// velocity there is nothing it can do: kind NONE.
PtzCommand PtzContinuousMoveCommand(PtzDeviceKind kind, const PtzVelocity &v, int timeoutS);
// Move (continuous focus) at `speed` in -1..1.
PtzCommand PtzFocusMoveCommand(PtzDeviceKind kind, double speed);
// Stop of every movement.
PtzCommand PtzStopCommand(PtzDeviceKind kind);
