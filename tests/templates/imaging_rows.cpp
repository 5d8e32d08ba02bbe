// Template table rows of the imaging service: image settings, options, the
// empty Set answer and the focus move options.
#include "services/imaging/imaging_templates.h"
#include "soap/envelope.h"
#include "soap/envelope_templates.h"
#include "tests/templates/template_rows.h"

namespace {

const char *const X = ONVIF_HTTP_XMLNS;

const TemplateRows kRows("imaging", [] {
    return std::vector<TemplateRow>{
        {"ONVIF_HTTP_IMAGE_SET_BODY", StrFormat(ONVIF_HTTP_IMAGE_SET_BODY, X, 128, 120, 130, 0)},
        {"ONVIF_HTTP_GET_OPTIONS_BODY", StrFormat(ONVIF_HTTP_GET_OPTIONS_BODY, X)},
        {"ONVIF_HTTP_SET_IMAGING_BODY", StrFormat(ONVIF_HTTP_SET_IMAGING_BODY, X)},
        {"ONVIF_HTTP_GETMOVEOPTIONS", StrFormat(ONVIF_HTTP_GETMOVEOPTIONS, X)},
    };
});

}  // namespace
