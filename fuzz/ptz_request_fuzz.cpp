// Fuzz target of the PTZ and imaging request parsers: any body through the
// action recognition, then ContinuousMove's, Move's and SetImagingSettings'
// parsers on the action found; what reaches the camera is always within its
// ranges and its command forms.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "platform/common_mem.h"
#include "services/imaging/imaging.h"
#include "services/ptz/ptz_moves.h"
#include "soap/action_table.h"
#include "soap/auth.h"

namespace {

bool InUnit(double v) { return v >= -1.0 && v <= 1.0; }
bool Attr(int32_t v) { return v == -1 || (v >= 0 && v <= 255); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 16384) return 0;
    const long blocksBefore = Common_MemOutstanding();
    std::vector<char> body(data, data + size);
    OnvifActionEntry entry{};
    XmlDetail detail{};
    AuthResult auth{};
    if (XmlParserActionAndDetail(body.data(), static_cast<int>(size), &auth, &entry, &detail) >=
        0) {
        PtzVelocity v;
        int timeoutS = -1;
        SoapFaultId fault = FAULT_INVALID_VELOCITY;
        if (XmlParser_ContinuousMove(&detail, &v, &timeoutS, &fault) == 0) {
            if (!InUnit(v.x) || !InUnit(v.y) || !InUnit(v.zoom)) abort();
            if (timeoutS < 0 || timeoutS > PTZ_TIMEOUT_MAX_S) abort();
            for (PtzDeviceKind kind : {PTZ_KIND_DOME, PTZ_KIND_LENS}) {
                const PtzCommand c = PtzContinuousMoveCommand(kind, v, timeoutS);
                // Only a lens camera without a zoom velocity has nothing to send.
                if ((c.kind == PtzCommand::NONE) != (kind == PTZ_KIND_LENS && !v.hasZoom)) abort();
                if (c.uri.size() >= 64) abort();
                if (c.lensSpeed < 0 || c.lensSpeed > 10) abort();
            }
        } else if (!fault) {
            abort();
        }
        double speed = 9;
        if (XmlParser_FocusMove(&detail, &speed) == 0 && !InUnit(speed)) abort();
        ImageAttrChange change;
        if (XmlParser_SetImagingSettings(&detail, &change) == 0 &&
            (!Attr(change.brightness) || !Attr(change.contrast) || !Attr(change.saturation) ||
             !Attr(change.sharpness))) {
            abort();
        }
    }
    XmlParser_FreeDetail(&detail);
    FreeAuthResult(&auth);
    if (Common_MemOutstanding() != blocksBefore) abort();
    return 0;
}
