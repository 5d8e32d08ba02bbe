// Stream and snapshot URIs: GetStreamUri (the RTSP URL of the main, sub or
// third stream) and GetSnapshotUri (the daemon's snapshot URL), media1 and
// media2. Called by the handler table.
#pragma once

#include <string>

#include "soap/xml_escape.h"

struct XmlDetail;
struct RtspMultiCastCfg;

// The reply with the stream URL of the request's profile token; the RTSP
// port from `cfg`, 554 when it is 0.
int HttpRsp_StreamUri(std::string *reply, const XmlDetail *detail, const RtspMultiCastCfg &cfg);
// The reply with `url` (a ready, escaped text).
int HttpRsp_GetSnapshotUri(std::string *reply, const XmlDetail *detail, const XmlText &url);

int OnvifAction_GetStreamUri(std::string *reply, XmlDetail *detail, const char *body);
int OnvifAction_GetSnapshotUri(std::string *reply, XmlDetail *detail, const char *body);
