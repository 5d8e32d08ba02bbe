// On-screen display for media and media2 clients: GetOSDs, GetOSD,
// GetOSDOptions, SetOSD, CreateOSD and DeleteOSD over the camera's three
// fixed OSD slots (channel name, date and time, extra text), with their
// request parsers and reply builders (the adapters are
// services/osd/osd_device.h). Called by the handler table.
#pragma once

#include <string>

#include "services/osd/osd_device.h"

struct XmlDetail;

// The slots' tokens.
inline constexpr char OSD_TOKEN_CHANNEL[] = "OSDToken_ChannelOSD";
inline constexpr char OSD_TOKEN_DATETIME[] = "OSDToken_DateTimeOSD";
inline constexpr char OSD_TOKEN_MULTI[] = "OSDToken_MultiOSD";

// What a request parser found wrong; each has its fault.
enum OsdParseResult {
    OSD_PARSE_OK = 0,
    OSD_PARSE_NO_CONFIG = -1,  // no OSD element, or a token of no slot
    OSD_PARSE_BAD_VALUE = -2,  // a value the camera cannot take
    OSD_PARSE_FULL = -3,       // CreateOSD: both text slots in use
};

// ---- request parsers ------------------------------------------------------
// SetOSD: the slot of the OSD element's token takes the request's values
// (values the request leaves out keep what the camera has) and is enabled;
// the other slots are set to -1. A date or time format the camera does not
// have is OSD_PARSE_BAD_VALUE (an empty one keeps the camera's).
OsdParseResult XmlParser_SetOsdParam(const XmlDetail *detail, OsdRecord *rec);
// CreateOSD: a DateFormat makes it the date/time slot; a PlainText the
// channel-name slot when that is off, else the extra-text slot when that is
// off. The chosen slot takes the values and is enabled, the others are set to
// -1; *token receives the slot's token.
OsdParseResult XmlParser_CreateOsdParam(const XmlDetail *detail, OsdRecord *rec,
                                        const char **token);
// DeleteOSD: the option of the slot named by OSDToken is set to 0.
OsdParseResult XmlParser_DeleteOsdParam(const XmlDetail *detail, int *chanOption, int *timeOption,
                                        int *mulOption);

// ---- action handlers -------------------------------------------------------
int OnvifAction_GetOSDs(std::string *reply, XmlDetail *detail, const char *body);
int OnvifAction_GetOSD(std::string *reply, XmlDetail *detail, const char *body);
int OnvifAction_GetOSDOptions(std::string *reply, XmlDetail *detail, const char *body);
int OnvifAction_SetOSD(std::string *reply, XmlDetail *detail, const char *body);
int OnvifAction_CreateOSD(std::string *reply, XmlDetail *detail, const char *body);
int OnvifAction_DeleteOSD(std::string *reply, XmlDetail *detail, const char *body);
