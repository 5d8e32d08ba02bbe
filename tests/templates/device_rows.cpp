// Template table rows of the device service: identity, capabilities,
// services, scopes, reboot, date and time, network settings.
#include "services/device/device_templates.h"
#include "services/device/network_templates.h"
#include "services/device/time_templates.h"
#include "soap/envelope.h"
#include "soap/envelope_templates.h"
#include "tests/templates/template_rows.h"

namespace {

// Registers the device service's rows when the program starts, long before any row is printed. The
// constructor of kRows only stores the lambda; the table test later calls it, and the constants
// here and the StrFormat calls then yield finished XML texts. The test parses each text and, if a
// dump directory is set, writes it to a file named after the row. Nothing here compares values, so
// the samples just need to keep the XML well-formed and its prefixes declared.
const char *const X = ONVIF_HTTP_XMLNS;
// Goes in ahead of P wherever a row builds a service address, and alone as the interface address
// beside the prefix length 24.
const char *const H = "192.168.1.64";
// An int, so it must meet an integer conversion in the template. The capabilities row takes six H,
// P pairs; the services row takes seven, with 64, 64 between the sixth and the seventh.
const int P = 8080;

// The unnamed namespace lets the other row files have a kRows of their own. Registration goes
// through a function-local static list, so the order in which files are initialized does not
// matter.
const TemplateRows kRows("device", [] {
    // Row names must be unique across all services, or the test reports "listed twice"; hence
    // suffixes such as +DEVICE and +MEDIA where one template is printed several times. In the date
    // row the hours 1 and 9 are eight apart, in line with CST-08:00.
    return std::vector<TemplateRow>{
        {"ONVIF_HTTP_DEVICE_INFO_BODY",
         StrFormat(ONVIF_HTTP_DEVICE_INFO_BODY, X, "Maker", "IPC-1", "V1.0", "SN1", "HW1")},
        {"ONVIF_HTTP_CAPABILITIES_BODY",
         StrFormat(ONVIF_HTTP_CAPABILITIES_BODY, X, H, P, H, P, H, P, H, P, H, P, H, P)},
        {"ONVIF_HTTP_GET_SERVICE_BODY", StrFormat(ONVIF_HTTP_GET_SERVICE_BODY, X, H, P, H, P, H, P,
                                                  H, P, H, P, H, P, 64, 64, H, P)},
        {"ONVIF_HTTP_SCOPE_BODY",
         StrFormat(ONVIF_HTTP_SCOPE_BODY, X, "China", "Shenzhen", "Lobby")},
        {"ONVIF_HTTP_SET_SCOPE_BODY", StrFormat(ONVIF_HTTP_SET_SCOPE_BODY, X)},
        {"ONVIF_HTTP_SystemReboot_BODY", StrFormat(ONVIF_HTTP_SystemReboot_BODY, X)},
        {"ONVIF_HTTP_SERVICE_CAPABILITIES_BODY+DEVICE",
         StrFormat(ONVIF_HTTP_SERVICE_CAPABILITIES_BODY, X, "tds",
                   ONVIF_DEVICE_SERVICE_CAPABILITIES, "tds")},
        {"ONVIF_HTTP_SERVICE_CAPABILITIES_BODY+MEDIA",
         StrFormat(ONVIF_HTTP_SERVICE_CAPABILITIES_BODY, X, "trt", ONVIF_MEDIA_SERVICE_CAPABILITIES,
                   "trt")},
        {"ONVIF_HTTP_SERVICE_CAPABILITIES_BODY+MEDIA2",
         StrFormat(ONVIF_HTTP_SERVICE_CAPABILITIES_BODY, X, "tr2",
                   ONVIF_MEDIA2_SERVICE_CAPABILITIES, "tr2")},
        {"ONVIF_HTTP_SERVICE_CAPABILITIES_BODY+EVENTS",
         StrFormat(ONVIF_HTTP_SERVICE_CAPABILITIES_BODY, X, "tev",
                   StrFormat(ONVIF_EVENTS_SERVICE_CAPABILITIES, 64, 64).c_str(), "tev")},
        {"ONVIF_HTTP_SERVICE_CAPABILITIES_BODY+IMAGING",
         StrFormat(ONVIF_HTTP_SERVICE_CAPABILITIES_BODY, X, "timg",
                   ONVIF_IMAGING_SERVICE_CAPABILITIES, "timg")},
        {"ONVIF_HTTP_SERVICE_CAPABILITIES_BODY+PTZ",
         StrFormat(ONVIF_HTTP_SERVICE_CAPABILITIES_BODY, X, "tptz", ONVIF_PTZ_SERVICE_CAPABILITIES,
                   "tptz")},
        {"ONVIF_HTTP_SERVICE_CAPABILITIES_BODY+ANALYTICS",
         StrFormat(ONVIF_HTTP_SERVICE_CAPABILITIES_BODY, X, "tan",
                   ONVIF_ANALYTICS_SERVICE_CAPABILITIES, "tan")},
        {"ONVIF_HTTP_DATE_TIME_BODY",
         StrFormat(ONVIF_HTTP_DATE_TIME_BODY, X, "Manual", "false", "CST-08:00", 1, 2, 3, 2030, 4,
                   5, 9, 2, 3, 2030, 4, 5)},
        {"ONVIF_HTTP_SET_SYSTEMDATEANDTIME", StrFormat(ONVIF_HTTP_SET_SYSTEMDATEANDTIME, X)},
        {"ONVIF_HTTP_NETWORK_IF_BODY", StrFormat(ONVIF_HTTP_NETWORK_IF_BODY, X, "eth0", "eth0",
                                                 "00:12:ab:34:cd:56", H, 24, "false")},
        {"ONVIF_HTTP_DNS_BODY", StrFormat(ONVIF_HTTP_DNS_BODY, X, "8.8.8.8", "1.1.1.1")},
        {"ONVIF_HTTP_GetNetworkDefaultGateway_BODY",
         StrFormat(ONVIF_HTTP_GetNetworkDefaultGateway_BODY, X, "192.168.1.1")},
        {"ONVIF_HTTP_SetNetworkInterfaces_BODY",
         StrFormat(ONVIF_HTTP_SetNetworkInterfaces_BODY, X)},
        {"ONVIF_HTTP_SetNetworkDefaultGateway_BODY",
         StrFormat(ONVIF_HTTP_SetNetworkDefaultGateway_BODY, X)},
        {"ONVIF_HTTP_GetHostname_BODY", StrFormat(ONVIF_HTTP_GetHostname_BODY, X)},
        {"ONVIF_HTTP_GetNTP_BODY", StrFormat(ONVIF_HTTP_GetNTP_BODY, X)},
        {"ONVIF_HTTP_GetNetworkProtocols_BODY",
         StrFormat(ONVIF_HTTP_GetNetworkProtocols_BODY, X, 8080, 8443, 8554)},
        {"ONVIF_HTTP_GetDiscoveryMode_BODY", StrFormat(ONVIF_HTTP_GetDiscoveryMode_BODY, X)},
    };
});

}  // namespace
