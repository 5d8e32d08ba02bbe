// Fuzz target of the media and analytics request parsers: any body
// recognised as an action, then what their handlers read before any device
// request (the encoder change with its ability check and the record it
// writes, the token elements and their streams, the motion module and
// rule), and the raw bytes as a snapshot target and as an ability range.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "services/analytics/analytics.h"
#include "services/media/media_service.h"
#include "services/media/media_tokens.h"
#include "services/media/snapshot.h"
#include "services/media/video_device.h"
#include "services/media/video_encoder.h"
#include "soap/action_table.h"
#include "soap/auth.h"

namespace {

void Check(bool ok) {
    if (!ok) abort();
}

// The sub stream's abilities of a fresh camera.
VideoEncoderAbility SubAbility() {
    VideoEncoderAbility a;
    memset(&a, 0, sizeof(a));
    a.resolutions[0] = {704, 576, 25};
    a.resolutions[1] = {640, 360, 25};
    snprintf(a.encTypes[0], sizeof(a.encTypes[0]), "H264");
    snprintf(a.encTypes[1], sizeof(a.encTypes[1]), "H265");
    a.FpsRange[0] = 1;
    a.FpsRange[1] = 25;
    a.BitrateRange[0] = 128;
    a.BitrateRange[1] = 2048;
    a.Iinterval[0] = 1;
    a.Iinterval[1] = 100;
    a.EncQuality[1] = 5;
    snprintf(a.profiles[0], sizeof(a.profiles[0]), "Main");
    return a;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 16384) return 0;
    const std::string raw(reinterpret_cast<const char *>(data), size);
    Snapshot_RequestStream(raw.data(), static_cast<int>(raw.size()));
    int32_t range[2] = {7, 9};
    if (!VideoDevice_ParseRange(raw.c_str(), range)) Check(range[0] == 7 && range[1] == 9);

    OnvifActionEntry entry{};
    XmlDetail detail{};
    AuthResult auth{};
    const int id =
        XmlParserActionAndDetail(raw.c_str(), static_cast<int>(raw.size()), &auth, &entry, &detail);
    if (id >= 0) {
        VideoEncoderRequest request;
        std::string why;
        if (XmlParser_SetVideoEncoderConfiguration(&detail, &request, &why) == 0 &&
            request.present) {
            const VideoEncoderAbility ability = SubAbility();
            if (VideoEncoderRequest_Allowed(request, ability, &why)) {
                VideoEncoderCfg cfg;
                memset(&cfg, 0, sizeof(cfg));
                RtspMultiCastCfg mc;
                memset(&mc, 0, sizeof(mc));
                VideoEncoderRequest_Apply(request, &cfg, &mc);
                // What reaches the camera is what its abilities list.
                Check(cfg.Width == 0 || cfg.Width == 704 || cfg.Width == 640);
                Check(cfg.Fps >= 0 && cfg.Fps <= 25);
                Check(memchr(mc.ip, '\0', sizeof(mc.ip)) != nullptr);
            }
        }
        for (const char *name : {"ProfileToken", "ConfigurationToken", "Token"}) {
            std::string token;
            if (MediaService_RequestText(&detail, name, &token) == MEDIA_TOKEN_NONE) continue;
            Check(MediaToken_ProfileStream(token.c_str()) < MEDIA_STREAM_COUNT);
            int32_t d = 1, c = 1, st = 1;
            Check(MediaToken_Numbers(token.c_str(), nullptr, &d, &c, &st) <= 3);
        }
        MediaService_IsMedia2(&detail);
        MediaService_ActionIsMedia1(&detail);
        for (MotionSetAction which :
             {MOTION_SET_VIDEO_ANALYTICS, MOTION_MODIFY_MODULES, MOTION_MODIFY_RULES}) {
            MotionRequest motion;
            std::string reason;
            if (XmlParser_MotionSettings(&detail, which, &motion, &reason) == 0 &&
                motion.hasCells) {
                MotionAttr attr;
                Check(ActiveCellsToMotionRect(motion.cells.c_str(), &attr) == ACTIVE_CELLS_SET);
            }
        }
    }
    XmlParser_FreeDetail(&detail);
    FreeAuthResult(&auth);
    return 0;
}
