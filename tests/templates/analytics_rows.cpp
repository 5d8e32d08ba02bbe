// Template table rows of the analytics service: the cell motion module, rule
// and configuration, the set replies, the supported rules and modules, and
// the privacy-mask extension.
#include "services/analytics/analytics_templates.h"
#include "soap/envelope.h"
#include "soap/envelope_templates.h"
#include "tests/templates/template_rows.h"

namespace {

// Hands the table test a group of analytics replies printed with sample arguments: kRows stores
// the lambda at static construction, and the templates are printed only when the test calls it.
const char *const X = ONVIF_HTTP_XMLNS;

// The constructor appends to a list kept as a function-local static, so registering works in
// whatever order the static objects of the row files are built.
const TemplateRows kRows("analytics", [] {
    // Names must differ across all groups, because the test collects them in one set. The rows
    // made with std::string take no arguments and keep the template text as it stands.
    return std::vector<TemplateRow>{
        {"ONVIF_HTTP_GET_VIDEOANALYTICSCONFIGURATIONS",
         StrFormat(ONVIF_HTTP_GET_VIDEOANALYTICSCONFIGURATIONS, X, 60, "zwA=")},
        {"ONVIF_HTP_GET_ANALYTICSMODULES", StrFormat(ONVIF_HTP_GET_ANALYTICSMODULES, X, 100)},
        {"ONVIF_HTTP_GET_RULES", StrFormat(ONVIF_HTTP_GET_RULES, X, "0P8A8A==")},
        {"ONVIF_HTTP_SetVideoAnalyticsConfigurations_BODY",
         StrFormat(ONVIF_HTTP_SetVideoAnalyticsConfigurations_BODY, X)},
        {"ONVIF_HTTP_ModifyAnalyticsModules_BODY",
         StrFormat(ONVIF_HTTP_ModifyAnalyticsModules_BODY, X)},
        {"ONVIF_HTTP_ModifyRules_BODY", StrFormat(ONVIF_HTTP_ModifyRules_BODY, X)},
        {"ONVIF_HTTP_SupportedRules_BODY", std::string(ONVIF_HTTP_SupportedRules_BODY)},
        {"ONVIF_HTTP_SupportedAnalyticsModules_BODY",
         std::string(ONVIF_HTTP_SupportedAnalyticsModules_BODY)},
        {"ONVIF_HTTP_HK_MaskOptions_BODY", std::string(ONVIF_HTTP_HK_MaskOptions_BODY)},
        {"ONVIF_HTTP_HK_PrivacyMask_BODY", std::string(ONVIF_HTTP_HK_PrivacyMask_BODY)},
    };
});

}  // namespace
