// On-screen display over the camera's three fixed OSD slots: the request
// parsers and the reply builders of the six OSD actions (the adapters are
// services/osd/osd_device.cpp). Called by the handler table.
#include "services/osd/osd.h"

#include <string.h>

#include <functional>

#include "bridge/object_change.h"
#include "platform/common_log.h"
#include "services/osd/osd_templates.h"
#include "soap/action_table.h"
#include "soap/element_text.h"
#include "soap/envelope.h"
#include "soap/envelope_templates.h"
#include "soap/soap_fault.h"
#include "soap/xml_escape.h"
#include "soap/xs_value.h"

namespace {

// ---- request elements --------------------------------------------------------

// The namespace of the action element ("" when its prefix is unbound).
std::string ActionNamespace(const XmlDetail *detail) {
    const char *ns = detail ? XmlParser_ElementNamespace(detail->actionNode) : nullptr;
    return ns ? ns : "";
}

// The media service's prefix for the reply: tr2 for a media2 request (the
// service recognition decided).
const char *ReplyPrefix(const XmlDetail *detail) {
    return detail && detail->service == ONVIF_SERVICE_MEDIA2 ? "tr2" : "trt";
}

// A parameter of the action (OSD, OSDToken) in the action's namespace, with
// whatever prefix the client gave it.
mxml_node_t *ActionParam(const XmlDetail *detail, const char *local) {
    if (!detail || !detail->actionNode) return nullptr;
    return XmlParam_Find(detail->actionNode, ActionNamespace(detail).c_str(), local);
}

// A token parameter of the action (OSDToken); "" when there is none.
std::string ActionToken(const XmlDetail *detail, const char *local) {
    std::string token;
    if (detail) {
        XmlParam_Token(detail->actionNode, ActionNamespace(detail).c_str(), local, &token);
    }
    return token;
}

// An element of the ONVIF schema below `node`.
mxml_node_t *SchemaElement(mxml_node_t *node, const char *local) {
    return XmlParam_Find(node, ONVIF_NS_TT, local);
}

// The Pos of the OSD, when it has one: x and y in -1..1 (a missing attribute
// reads as 0). 1 found, 0 none, -1 unusable.
int ReadPosition(mxml_node_t *osd, float *x, float *y) {
    mxml_node_t *pos = SchemaElement(osd, "Pos");
    if (!pos) return 0;
    double v[2] = {0, 0};
    const char *names[2] = {"x", "y"};
    for (int i = 0; i < 2; ++i) {
        const char *text = mxmlElementGetAttr(pos, names[i]);
        if (text && XsParseFloat(text, &v[i]) != 0) return -1;
    }
    if (OsdPos_ToDevice(v[0], v[1], nullptr, nullptr) != 0) return -1;
    *x = static_cast<float>(v[0]);
    *y = static_cast<float>(v[1]);
    return 1;
}

// The FontSize in device units, when there is one. 1 found, 0 none, -1 unusable.
int ReadFontSize(mxml_node_t *osd, int32_t *size) {
    int32_t fontSize = 0;
    std::string why;
    const int read = XmlParam_Number(osd, ONVIF_NS_TT, "FontSize", &fontSize, &why);
    if (read == XML_PARAM_ABSENT) return 0;
    if (read != XML_PARAM_FOUND) {
        LOG_WARN("%s\n", why.c_str());
        return -1;
    }
    const int device = OsdFontSize_ToDevice(fontSize);
    if (device < 0) return -1;
    *size = device;
    return 1;
}

// The PlainText as the client wrote it, spaces and all (references decoded).
// 1 found, 0 none, -1 longer than the camera's field.
int ReadPlainText(mxml_node_t *osd, std::string *text) {
    std::string t;
    if (XmlParam_Text(osd, ONVIF_NS_TT, "PlainText", &t) != XML_PARAM_FOUND) {
        LOG_ERR("search PlainText failed\n");
        return 0;
    }
    if (t.size() > OSD_TEXT_MAX) return -1;
    *text = std::move(t);
    return 1;
}

// Position, size and text of a text slot. An empty text is refused where
// `needText` says so.
OsdParseResult ReadTextSlot(mxml_node_t *osd, bool needText, std::string *text, int32_t *size,
                            float *x, float *y) {
    std::string t;
    int rc = ReadPlainText(osd, &t);
    if (rc <= 0 || (needText && t.empty())) return OSD_PARSE_BAD_VALUE;
    if (ReadPosition(osd, x, y) < 0 || ReadFontSize(osd, size) < 0) return OSD_PARSE_BAD_VALUE;
    *text = std::move(t);
    return OSD_PARSE_OK;
}

OsdParseResult ReadDateTimeSlot(mxml_node_t *osd, OsdRecord *rec, bool withFontSize) {
    if (ReadPosition(osd, &rec->timeX, &rec->timeY) < 0) return OSD_PARSE_BAD_VALUE;
    if (withFontSize && ReadFontSize(osd, &rec->timeSize) < 0) return OSD_PARSE_BAD_VALUE;
    // A format the camera does not have is refused; an empty one leaves the
    // camera's.
    std::string date, time;
    if (XmlParam_Token(osd, ONVIF_NS_TT, "DateFormat", &date) == XML_PARAM_FOUND &&
        !(rec->dateFormat = OsdDateFormat_FromName(date.c_str())))
        return OSD_PARSE_BAD_VALUE;
    if (XmlParam_Token(osd, ONVIF_NS_TT, "TimeFormat", &time) == XML_PARAM_FOUND &&
        !(rec->timeFormat = OsdTimeFormat_FromName(time.c_str())))
        return OSD_PARSE_BAD_VALUE;
    return OSD_PARSE_OK;
}

// ---- replies ----------------------------------------------------------------

XmlText TextItem(const XmlText &prefix, const char *plural, const char *slot, float x, float y,
                 int size, const std::string &text) {
    const XmlText s = XmlText::Trusted(plural);
    return XmlFormat<ONVIF_HTTP_GET_OSD_TOKEN_1>(prefix, s, XmlText::Trusted(slot), x, y,
                                                 OsdFontSize_FromDevice(size), XmlEscape(text),
                                                 prefix, s);
}

XmlText DateTimeItem(const XmlText &prefix, const char *plural, float x, float y,
                     const OsdRecord &rec) {
    const XmlText s = XmlText::Trusted(plural);
    return XmlFormat<ONVIF_HTTP_GET_OSD_TOKEN_2>(prefix, s, x, y,
                                                 XmlText::Trusted(OsdFormat_Name(rec.dateFormat)),
                                                 XmlText::Trusted(OsdFormat_Name(rec.timeFormat)),
                                                 OsdFontSize_FromDevice(rec.timeSize), prefix, s);
}

// All slots of the camera; a slot that cannot be read shows as off.
OsdRecord ReadAll() {
    OsdRecord rec;
    RestOnvif_RequestOsd(&rec);
    RestOnvif_RequestMultiOsd(&rec);
    return rec;
}

int AnswerParseFault(std::string *reply, OsdParseResult result) {
    switch (result) {
    case OSD_PARSE_NO_CONFIG: return HttpRsp_Fault(reply, FAULT_NO_OSD);
    case OSD_PARSE_FULL: return HttpRsp_Fault(reply, FAULT_MAX_OSDS);
    default: return HttpRsp_Fault(reply, FAULT_OSD_SETTINGS_INVALID);
    }
}

// Under the OSD lock: reads every slot (which are free, what a request leaves
// alone), lets `parse` address the slot the request changes and writes it.
// 0, or -1 with the fault in *reply.
int WriteRequested(std::string *reply, const std::function<OsdParseResult(OsdRecord *)> &parse) {
    OsdParseResult parsed = OSD_PARSE_OK;
    const int changed = RestOnvif_ChangeOsd([&](OsdRecord *rec) {
        parsed = parse(rec);
        return parsed == OSD_PARSE_OK ? 0 : 1;
    });
    if (parsed != OSD_PARSE_OK) {
        AnswerParseFault(reply, parsed);
        return -1;
    }
    if (changed != DEVICE_CHANGED) {
        HttpRsp_Fault(reply, FAULT_DEVICE_FAILED);
        return -1;
    }
    return 0;
}

}  // namespace

// ---- request parsers ----------------------------------------------------------

OsdParseResult XmlParser_SetOsdParam(const XmlDetail *detail, OsdRecord *rec) {
    if (!rec) return OSD_PARSE_NO_CONFIG;
    rec->chanEnable = rec->timeEnable = rec->mulEnable = -1;
    mxml_node_t *osd = ActionParam(detail, "OSD");
    const char *token = osd ? mxmlElementGetAttr(osd, "token") : nullptr;
    if (!token) return OSD_PARSE_NO_CONFIG;
    if (strcmp(token, OSD_TOKEN_CHANNEL) == 0 || strcmp(token, "ChanName") == 0) {
        // An empty text clears the channel name.
        OsdParseResult r =
            ReadTextSlot(osd, false, &rec->chanText, &rec->chanSize, &rec->chanX, &rec->chanY);
        if (r != OSD_PARSE_OK) return r;
        rec->chanEnable = 1;
        return OSD_PARSE_OK;
    }
    if (strcmp(token, OSD_TOKEN_DATETIME) == 0 || strcmp(token, "DateTime") == 0) {
        OsdParseResult r = ReadDateTimeSlot(osd, rec, false);
        if (r != OSD_PARSE_OK) return r;
        rec->timeEnable = 1;
        return OSD_PARSE_OK;
    }
    if (strcmp(token, OSD_TOKEN_MULTI) == 0) {
        OsdParseResult r =
            ReadTextSlot(osd, true, &rec->mulText, &rec->mulSize, &rec->mulX, &rec->mulY);
        if (r != OSD_PARSE_OK) return r;
        rec->mulEnable = 1;
        return OSD_PARSE_OK;
    }
    return OSD_PARSE_NO_CONFIG;
}

OsdParseResult XmlParser_CreateOsdParam(const XmlDetail *detail, OsdRecord *rec,
                                        const char **token) {
    if (!rec || !token) return OSD_PARSE_NO_CONFIG;
    mxml_node_t *osd = ActionParam(detail, "OSD");
    if (!osd || !mxmlElementGetAttr(osd, "token")) return OSD_PARSE_NO_CONFIG;
    const bool chanFree = rec->chanEnable != 1;
    const bool mulFree = rec->mulEnable != 1;
    const bool timeFree = rec->timeEnable != 1;
    rec->chanEnable = rec->timeEnable = rec->mulEnable = -1;
    if (SchemaElement(osd, "DateFormat")) {
        // The camera shows one date and time: a second one would replace it.
        if (!timeFree) return OSD_PARSE_FULL;
        OsdParseResult r = ReadDateTimeSlot(osd, rec, true);
        if (r != OSD_PARSE_OK) return r;
        rec->timeEnable = 1;
        *token = OSD_TOKEN_DATETIME;
        return OSD_PARSE_OK;
    }
    if (!SchemaElement(osd, "PlainText")) {
        LOG_ERR("search PlainText failed\n");
        return OSD_PARSE_BAD_VALUE;
    }
    if (chanFree) {
        OsdParseResult r =
            ReadTextSlot(osd, false, &rec->chanText, &rec->chanSize, &rec->chanX, &rec->chanY);
        if (r != OSD_PARSE_OK) return r;
        rec->chanEnable = 1;
        *token = OSD_TOKEN_CHANNEL;
        return OSD_PARSE_OK;
    }
    if (mulFree) {
        OsdParseResult r =
            ReadTextSlot(osd, false, &rec->mulText, &rec->mulSize, &rec->mulX, &rec->mulY);
        if (r != OSD_PARSE_OK) return r;
        rec->mulEnable = 1;
        *token = OSD_TOKEN_MULTI;
        return OSD_PARSE_OK;
    }
    return OSD_PARSE_FULL;
}

OsdParseResult XmlParser_DeleteOsdParam(const XmlDetail *detail, int *chanOption, int *timeOption,
                                        int *mulOption) {
    if (!chanOption || !timeOption || !mulOption) return OSD_PARSE_NO_CONFIG;
    const std::string token = ActionToken(detail, "OSDToken");
    if (token == OSD_TOKEN_CHANNEL) {
        *chanOption = 0;
    } else if (token == OSD_TOKEN_DATETIME) {
        *timeOption = 0;
    } else if (token == OSD_TOKEN_MULTI) {
        *mulOption = 0;
    } else {
        return OSD_PARSE_NO_CONFIG;
    }
    return OSD_PARSE_OK;
}

// ---- action handlers ------------------------------------------------------------

int OnvifAction_GetOSDs(std::string *reply, XmlDetail *detail, const char * /*body*/) {
    const OsdRecord rec = ReadAll();
    const XmlText prefix = XmlText::Trusted(ReplyPrefix(detail));
    // Media2 shows the date/time position as media1 does: a client that writes back what it
    // read must leave the OSD where it is.
    XmlText chan, time, mul;
    if (rec.chanEnable >= 1) {
        chan =
            TextItem(prefix, "s", "ChannelOSD", rec.chanX, rec.chanY, rec.chanSize, rec.chanText);
    }
    if (rec.timeEnable >= 1) time = DateTimeItem(prefix, "s", rec.timeX, rec.timeY, rec);
    if (rec.mulEnable >= 1) {
        mul = TextItem(prefix, "s", "MultiOSD", rec.mulX, rec.mulY, rec.mulSize, rec.mulText);
    }
    HttpRsp_Frame200(
        reply, XmlFormat<ONVIF_HTTP_GET_OSD_2_BODY>(ONVIF_XMLNS, prefix, chan, time, mul, prefix));
    return 0;
}

int OnvifAction_GetOSD(std::string *reply, XmlDetail *detail, const char * /*body*/) {
    const std::string token = ActionToken(detail, "OSDToken");
    const OsdRecord rec = ReadAll();
    const XmlText prefix = XmlText::Trusted(ReplyPrefix(detail));
    XmlText item;
    if (rec.chanEnable >= 1 && token == OSD_TOKEN_CHANNEL) {
        item = TextItem(prefix, "", "ChannelOSD", rec.chanX, rec.chanY, rec.chanSize, rec.chanText);
    } else if (rec.timeEnable >= 1 && token == OSD_TOKEN_DATETIME) {
        item = DateTimeItem(prefix, "", rec.timeX, rec.timeY, rec);
    } else if (rec.mulEnable >= 1 && token == OSD_TOKEN_MULTI) {
        item = TextItem(prefix, "", "MultiOSD", rec.mulX, rec.mulY, rec.mulSize, rec.mulText);
    }
    if (item.empty()) {
        // The reply must carry the OSD: one that is off or unknown does not exist.
        AnswerParseFault(reply, OSD_PARSE_NO_CONFIG);
        return -1;
    }
    HttpRsp_Frame200(reply, XmlFormat<ONVIF_HTTP_GetOsd_BODY>(ONVIF_XMLNS, prefix, item, XmlText(),
                                                              XmlText(), prefix));
    return 0;
}

int OnvifAction_GetOSDOptions(std::string *reply, XmlDetail *detail, const char * /*body*/) {
    const XmlText p = XmlText::Trusted(ReplyPrefix(detail));
    HttpRsp_Frame200(reply, XmlFormat<ONVIF_HTTP_GET_OSDOPTIONS>(ONVIF_XMLNS, p, p, p, p));
    return 0;
}

int OnvifAction_SetOSD(std::string *reply, XmlDetail *detail, const char * /*body*/) {
    if (WriteRequested(
            reply, [detail](OsdRecord *rec) { return XmlParser_SetOsdParam(detail, rec); }) != 0) {
        return -1;
    }
    const XmlText p = XmlText::Trusted(ReplyPrefix(detail));
    HttpRsp_Frame200(reply, XmlFormat<ONVIF_HTTP_SET_OSD_2_BODY>(ONVIF_XMLNS, p, p));
    return 0;
}

int OnvifAction_CreateOSD(std::string *reply, XmlDetail *detail, const char * /*body*/) {
    const char *token = nullptr;
    if (WriteRequested(reply, [detail, &token](OsdRecord *rec) {
            return XmlParser_CreateOsdParam(detail, rec, &token);
        }) != 0) {
        return -1;
    }
    const XmlText p = XmlText::Trusted(ReplyPrefix(detail));
    HttpRsp_Frame200(
        reply, XmlFormat<ONVIF_HTTP_Create_OSD_BODY>(ONVIF_XMLNS, p, p, XmlEscape(token), p, p));
    return 0;
}

int OnvifAction_DeleteOSD(std::string *reply, XmlDetail *detail, const char * /*body*/) {
    int chan = -1, time = -1, mul = -1;
    const OsdParseResult parsed = XmlParser_DeleteOsdParam(detail, &chan, &time, &mul);
    LOG_ERR("channel %d time %d mul %d\n", chan, time, mul);
    if (parsed != OSD_PARSE_OK) {
        AnswerParseFault(reply, parsed);
        return -1;
    }
    const int deleted = RestOnvif_RequestDeleteOsd(chan, time, mul);
    if (deleted != 0) {
        // An OSD that is off does not exist: deleting it deletes nothing.
        if (deleted > 0) {
            AnswerParseFault(reply, OSD_PARSE_NO_CONFIG);
        } else {
            HttpRsp_Fault(reply, FAULT_DEVICE_FAILED);
        }
        return -1;
    }
    const XmlText p = XmlText::Trusted(ReplyPrefix(detail));
    HttpRsp_Frame200(reply, XmlFormat<ONVIF_HTTP_Delete_OSD_BODY>(ONVIF_XMLNS, p, p));
    return 0;
}
