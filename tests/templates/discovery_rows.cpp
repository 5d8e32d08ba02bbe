// Template table rows of WS-Discovery: the Hello (without the PTZ scope item)
// and the ProbeMatches (with it).
#include "discovery/discovery_templates.h"
#include "soap/envelope.h"
#include "tests/templates/template_rows.h"

namespace {

const char *const M = "0012ab34cd56";
const char *const A = "192.168.1.188";
const char *const Ptz = ONVIF_WSD_PTZ_SCOPE;

const TemplateRows kRows("discovery", [] {
    return std::vector<TemplateRow>{
        {"ONVIF_HELLO_REQ", StrFormat(ONVIF_HELLO_REQ, M, M, "", "Camera%201", A, 80)},
        {"ONVIF_SCAN_RSP",
         StrFormat(ONVIF_SCAN_RSP, "1a2b3c", "uuid:0a6dc791-2e26-4fb4-8e86-bcb74b2bc3e1", M, Ptz,
                   "Camera%201", A, 8080)},
    };
});

}  // namespace
