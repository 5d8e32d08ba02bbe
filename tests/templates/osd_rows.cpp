// Template table rows of the OSD actions, for media and media2 prefixes:
// the OSD list with each kind of item, GetOSD, the Set, Create and Delete
// answers and the options.
#include "services/osd/osd_templates.h"
#include "soap/envelope.h"
#include "soap/envelope_templates.h"
#include "tests/templates/template_rows.h"

namespace {

// Prints the OSD replies and registers them as the "osd" group. Text and DateTime make single OSD
// items without an envelope, and the list and GetOSD bodies take them in three item places, where
// an empty string leaves a place out.
const char *const X = ONVIF_HTTP_XMLNS;

// p and plural are passed at both ends so that the item's tags match. The sample text stands for
// A&B <1> and is given already escaped; the raw characters would break the parse.
std::string Text(const char *p, const char *plural, const char *slot) {
    return StrFormat(ONVIF_HTTP_GET_OSD_TOKEN_1, p, plural, slot, -0.96875, -0.796875, 3,
                     "A&amp;B &lt;1&gt;", p, plural);
}

std::string DateTime(const char *p, const char *plural) {
    return StrFormat(ONVIF_HTTP_GET_OSD_TOKEN_2, p, plural, 1.0, 1.0, "MM/dd/yyyy", "HH:mm:ss", 3,
                     p, plural);
}

const TemplateRows kRows("osd", [] {
    // An item must carry the prefix of its body, "trt" in both. The list passes plural "s", while
    // GetOSD passes an empty one and fills only the first place.
    return std::vector<TemplateRow>{
        {"ONVIF_HTTP_GET_OSD_2_BODY",
         StrFormat(ONVIF_HTTP_GET_OSD_2_BODY, X, "trt", Text("trt", "s", "ChannelOSD").c_str(),
                   DateTime("trt", "s").c_str(), Text("trt", "s", "MultiOSD").c_str(), "trt")},
        {"ONVIF_HTTP_GET_OSD_2_BODY (media2, empty)",
         StrFormat(ONVIF_HTTP_GET_OSD_2_BODY, X, "tr2", "", "", "", "tr2")},
        {"ONVIF_HTTP_GetOsd_BODY",
         StrFormat(ONVIF_HTTP_GetOsd_BODY, X, "trt", DateTime("trt", "").c_str(), "", "", "trt")},
        {"ONVIF_HTTP_SET_OSD_2_BODY", StrFormat(ONVIF_HTTP_SET_OSD_2_BODY, X, "tr2", "tr2")},
        {"ONVIF_HTTP_Create_OSD_BODY",
         StrFormat(ONVIF_HTTP_Create_OSD_BODY, X, "trt", "trt", "OSDToken_MultiOSD", "trt", "trt")},
        {"ONVIF_HTTP_Delete_OSD_BODY", StrFormat(ONVIF_HTTP_Delete_OSD_BODY, X, "trt", "trt")},
        {"ONVIF_HTTP_GET_OSDOPTIONS",
         StrFormat(ONVIF_HTTP_GET_OSDOPTIONS, X, "tr2", "tr2", "tr2", "tr2")},
    };
});

}  // namespace
