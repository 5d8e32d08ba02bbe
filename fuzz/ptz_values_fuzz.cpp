// Fuzz target of the PTZ and OSD value parsers: any text as a preset token,
// a velocity, a time-out, an xs:float/int/boolean and a whole number, and the
// device command each move becomes; the results stay within what the camera
// takes.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "services/ptz/ptz_params.h"
#include "soap/xs_value.h"

namespace {

void CheckCommand(const PtzCommand &c) {
    // Query URIs fit the camera's 64-character buffer; speeds are steps of -10..10.
    if (c.uri.size() >= 64) abort();
    if (c.kind == PtzCommand::LENS && (c.lensSpeed < 0 || c.lensSpeed > 10)) abort();
    if (c.kind == PtzCommand::LENS && c.lensType != PTZ_LENS_ZOOM_IN &&
        c.lensType != PTZ_LENS_ZOOM_OUT && c.lensType != PTZ_LENS_FOCUS_FAR &&
        c.lensType != PTZ_LENS_FOCUS_NEAR) {
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 4096) return 0;
    // Element and attribute texts reach the parsers as terminated strings.
    std::string text(reinterpret_cast<const char *>(data), size);
    text = text.c_str();
    const char *t = text.c_str();

    const int preset = PtzPreset_ParseToken(t);
    if (preset != -1 && (preset < PTZ_PRESET_MIN || preset > PTZ_PRESET_MAX)) abort();

    double v = 7;
    const bool unit = PtzParseUnitValue(t, &v) == 0;
    if (unit ? !(v >= -1 && v <= 1) : v != 7) abort();
    double f = 0;
    if (XsParseFloat(t, &f) == 0 && (f != f || f - f != 0)) abort();  // finite only
    int i = 0;
    XsParseInt(t, &i);
    // A whole number read is one an int holds, and one xs:int form of it
    // reads the same.
    int whole = 7;
    if (XsParseWhole(t, &whole) == 0) {
        int again = 0;
        if (XsParseInt(std::to_string(whole).c_str(), &again) != 0 || again != whole) abort();
    } else if (whole != 7) {
        abort();
    }
    bool b = false;
    XsParseBool(t, &b);

    int seconds = -7;
    if (PtzParseDuration(t, &seconds) == 0 ? (seconds < 0 || seconds > 86400) : seconds != -7)
        abort();

    const double value = unit ? v : 0;
    const int timeout = seconds >= 0 && seconds <= PTZ_TIMEOUT_MAX_S ? seconds : 0;
    for (PtzDeviceKind kind : {PTZ_KIND_NONE, PTZ_KIND_DOME, PTZ_KIND_LENS}) {
        CheckCommand(PtzContinuousMoveCommand(kind, {true, value, -value, true, value}, timeout));
        CheckCommand(PtzContinuousMoveCommand(kind, {false, 0, 0, true, -value}, timeout));
        CheckCommand(PtzFocusMoveCommand(kind, value));
        CheckCommand(PtzStopCommand(kind));
    }
    return 0;
}
