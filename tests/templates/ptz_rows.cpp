// Template table rows of the PTZ service: the one-element answers with a
// preset list, SetPreset's token, and the fixed node, configuration and
// options texts.
#include "services/ptz/ptz_templates.h"
#include "soap/envelope.h"
#include "soap/envelope_templates.h"
#include "tests/templates/template_rows.h"

namespace {

// Prints the PTZ replies, some from arguments and some as fixed texts, and registers them as the
// "ptz" group for the table test to parse and check.
const char *const X = ONVIF_HTTP_XMLNS;

const TemplateRows kRows("ptz", [] {
    // A one-digit and a two-digit token, each paired with a name padded to three digits: "1" with
    // Preset001, "10" with Preset010.
    const std::string items = StrFormat(ONVIF_HTTP_GetPresets_ITEM, "1", "Preset001") +
                              StrFormat(ONVIF_HTTP_GetPresets_ITEM, "10", "Preset010");
    // ONVIF_HTTP_PTZ_BODY takes the whole element name, prefix included, once to open and once to
    // close, so the same template also prints the empty timg:MoveResponse. Both names must be
    // equal or the text will not parse.
    return std::vector<TemplateRow>{
        {"ONVIF_HTTP_PTZ_BODY", StrFormat(ONVIF_HTTP_PTZ_BODY, X, "tptz:GetPresetsResponse",
                                          items.c_str(), "tptz:GetPresetsResponse")},
        {"ONVIF_HTTP_PTZ_BODY (empty)",
         StrFormat(ONVIF_HTTP_PTZ_BODY, X, "timg:MoveResponse", "", "timg:MoveResponse")},
        {"ONVIF_HTTP_SetPreset_BODY",
         StrFormat(ONVIF_HTTP_SetPreset_BODY, X, "tptz", "tptz", 3, "tptz", "tptz")},
        {"ONVIF_HTTP_GetConfigurations_BODY", std::string(ONVIF_HTTP_GetConfigurations_BODY)},
        {"ONVIF_HTTP_GetConfiguration_BODY", std::string(ONVIF_HTTP_GetConfiguration_BODY)},
        {"ONVIF_HTTP_GetConfigurationOptions_BODY",
         std::string(ONVIF_HTTP_GetConfigurationOptions_BODY)},
        {"ONVIF_HTTP_GetNode_BODY", std::string(ONVIF_HTTP_GetNode_BODY)},
        {"ONVIF_HTTP_GetNodes_BODY", std::string(ONVIF_HTTP_GetNodes_BODY)},
    };
});

}  // namespace
