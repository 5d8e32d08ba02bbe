// PTZ request values as the camera takes them and the device commands of the
// moves. Called by the PTZ handlers and their fuzz target.
#include "services/ptz/ptz_params.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "soap/xs_value.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Digits from `p`: the value (capped above `cap`), the end and whether any
// digit was there.
const char *ReadDigits(const char *p, long long cap, long long *value, bool *any) {
    long long v = 0;
    *any = false;
    while (IsDigit(*p)) {
        if (v <= cap) v = v * 10 + (*p - '0');
        *any = true;
        ++p;
    }
    *value = v;
    return p;
}

}  // namespace

int PtzPreset_ParseToken(const char *text) {
    if (!text) return -1;
    const char *p = text;
    if (strncmp(p, "Preset", 6) == 0) p += 6;
    long long v = 0;
    bool any = false;
    p = ReadDigits(p, PTZ_PRESET_MAX, &v, &any);
    if (!any || *p != '\0' || v < PTZ_PRESET_MIN || v > PTZ_PRESET_MAX) return -1;
    return static_cast<int>(v);
}

int PtzPreset_FreeNumber(const std::vector<int> &tokens) {
    bool used[PTZ_PRESET_MAX + 1] = {};
    for (int t : tokens) {
        if (t >= PTZ_PRESET_MIN && t <= PTZ_PRESET_MAX) used[t] = true;
    }
    for (int n = PTZ_PRESET_MIN; n <= PTZ_PRESET_MAX; ++n) {
        if (!used[n]) return n;
    }
    return -1;
}

int PtzParseUnitValue(const char *text, double *value) {
    double v = 0;
    if (!value || XsParseFloat(text, &v) != 0 || v < -1.0 || v > 1.0) return -1;
    *value = v;
    return 0;
}

int PtzParseDuration(const char *text, int *seconds) {
    if (!text || !seconds) return -1;
    const char *p = text;
    while (IsXmlSpace(*p)) ++p;
    if (*p != 'P') return -1;
    ++p;
    constexpr long long kCap = 24LL * 3600;  // longer is refused anyway
    long long total = 0;
    bool any = false;
    bool inTime = false;
    // Designators in the order xs:duration allows them (years and months are
    // no time-out a camera can take).
    const char *order = "DHMS";
    const char *next = order;
    while (*p && !IsXmlSpace(*p)) {
        if (*p == 'T') {
            if (inTime) return -1;
            inTime = true;
            next = order + 1;
            ++p;
            if (!IsDigit(*p)) return -1;  // "T" needs a component
            continue;
        }
        long long v = 0;
        bool digits = false;
        p = ReadDigits(p, kCap, &v, &digits);
        if (!digits) return -1;
        bool fraction = false;
        if (*p == '.') {
            const char *f = ++p;
            while (IsDigit(*p)) {
                if (*p != '0') fraction = true;
                ++p;
            }
            if (p == f || *p != 'S') return -1;  // only seconds take a fraction
        }
        const char *at = strchr(next, *p);
        if (!*p || !at) return -1;
        if ((*at == 'D') == inTime) return -1;  // days before T, the rest after
        static const long long kScale[] = {86400, 3600, 60, 1};
        long long add = v * kScale[at - order] + (fraction ? 1 : 0);
        total += add;
        if (total > kCap) total = kCap + 1;
        any = true;
        next = at + 1;
        ++p;
    }
    while (IsXmlSpace(*p)) ++p;
    if (*p != '\0' || !any || total > kCap) return -1;
    *seconds = static_cast<int>(total);
    return 0;
}

int PtzDeviceSpeed(double value) {
    if (!(value >= -1.0 && value <= 1.0)) return 0;
    const int steps = static_cast<int>(value * 10);
    // A slow joystick still moves: the smallest step, never a stop.
    if (steps == 0 && value != 0) return value > 0 ? 1 : -1;
    return steps;
}

PtzDeviceKind PtzKindOf(int isOfDome, int lensSupport) {
    if (isOfDome > 0) return PTZ_KIND_DOME;
    if (lensSupport == 1) return PTZ_KIND_LENS;
    return PTZ_KIND_NONE;
}

PtzCommand PtzContinuousMoveCommand(PtzDeviceKind kind, const PtzVelocity &v, int timeoutS) {
    PtzCommand c;
    const bool panTilt = v.hasPanTilt && (v.x != 0 || v.y != 0);
    // A zoom of 0 moves nothing: with no pan/tilt either it is a stop.
    const bool zoom = v.hasZoom && v.zoom != 0;
    if (kind == PTZ_KIND_DOME) {
        c.kind = PtzCommand::URI;
        char uri[96];
        if (panTilt && v.hasZoom) {
            // A joystick's pan/tilt with its zoom, in one move.
            snprintf(uri, sizeof uri, "/Ptz/Move/Continuous?Pan=%d&&Tilt=%d&Zoom=%d",
                     PtzDeviceSpeed(v.x), PtzDeviceSpeed(v.y), PtzDeviceSpeed(v.zoom));
        } else if (panTilt) {
            snprintf(uri, sizeof uri, "/Ptz/Move/Continuous?Pan=%d&&Tilt=%d", PtzDeviceSpeed(v.x),
                     PtzDeviceSpeed(v.y));
        } else if (zoom) {
            snprintf(uri, sizeof uri, "/Ptz/Move/Continuous?Zoom=%d", PtzDeviceSpeed(v.zoom));
        } else {
            // Zero velocities, in whatever combination, are how clients stop a
            // continuous move.
            c.uri = "/Ptz/Stop";
            return c;
        }
        c.uri = uri;
        if (timeoutS > 0) {
            snprintf(uri, sizeof uri, "&Timeout=%d", timeoutS);
            c.uri += uri;
        }
        return c;
    }
    if (kind == PTZ_KIND_LENS && v.hasZoom) {
        // Joystick clients send pan/tilt with every zoom: the lens takes the zoom.
        c.kind = PtzCommand::LENS;
        c.lensType = v.zoom > 0 ? PTZ_LENS_ZOOM_IN : PTZ_LENS_ZOOM_OUT;
        c.lensSpeed = abs(PtzDeviceSpeed(v.zoom));
    }
    return c;
}

PtzCommand PtzFocusMoveCommand(PtzDeviceKind kind, double speed) {
    PtzCommand c;
    const int focus = PtzDeviceSpeed(speed);
    if (kind == PTZ_KIND_DOME) {
        c.kind = PtzCommand::URI;
        char uri[64];
        snprintf(uri, sizeof uri, "/Ptz/Move/Continuous?Focus=%d&Timeout=60", focus);
        c.uri = uri;
    } else if (kind == PTZ_KIND_LENS) {
        c.kind = PtzCommand::LENS;
        c.lensType = focus > 0 ? PTZ_LENS_FOCUS_FAR : PTZ_LENS_FOCUS_NEAR;
        c.lensSpeed = abs(focus);
    }
    return c;
}

PtzCommand PtzStopCommand(PtzDeviceKind kind) {
    PtzCommand c;
    if (kind == PTZ_KIND_DOME) {
        c.kind = PtzCommand::URI;
        c.uri = "/Ptz/Stop";
    } else if (kind == PTZ_KIND_LENS) {
        c.kind = PtzCommand::LENS;
        c.lensType = PTZ_LENS_ZOOM_IN;  // with speed 0: the lens stops
    }
    return c;
}
