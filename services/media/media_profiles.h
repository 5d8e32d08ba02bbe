// Media profiles: GetProfiles and GetProfile of media1 and media2, one
// profile per encoder stream whose attributes could be read (main and sub).
// Called by the handler table.
#pragma once

#include <string>

#include "services/analytics/active_cells.h"
#include "services/media/video_device.h"

struct XmlDetail;

// What one GetProfile(s) reads from the camera: streams 0, 1, 2 (the third
// is never read, so never shown), their multicast sections, the input and
// the motion attributes.
struct MediaProfilesBlock {
    VideoEncoderCfg encoder[3];
    RtspMultiCastCfg multicast[3];  // each stream's group and the camera's switch
    VideoInputAttr input;
    MotionAttr motion;
};

// The reply for the block. `plural` is "s" for GetProfiles, "" for GetProfile.
int HttpRsp_Profiles(std::string *reply, const XmlDetail *detail, const MediaProfilesBlock &block,
                     const char *plural);

int OnvifAction_GetProfiles(std::string *reply, XmlDetail *detail, const char *body);
int OnvifAction_GetProfile(std::string *reply, XmlDetail *detail, const char *body);
