// The PTZ node, configuration and preset tours: fixed answers for the
// camera's one node and configuration. Called by the handler table.
#include "services/ptz/ptz_nodes.h"

#include "services/ptz/ptz_templates.h"
#include "soap/action_table.h"
#include "soap/element_text.h"
#include "soap/envelope.h"
#include "soap/envelope_templates.h"
#include "soap/soap_fault.h"

namespace {

// A reply that carries its own envelope and no values.
template <const char *Text>
int Fixed(std::string *reply) {
    return HttpRsp_Frame200(reply, XmlFormat<Text>());
}

// The camera's one node and configuration are both "ptz0": a request naming
// another (by `element`) is refused with `fault`, one naming none asks for it.
template <const char *Text>
int FixedFor(std::string *reply, const XmlDetail *detail, const char *element, SoapFaultId fault) {
    std::string token;
    if (detail != nullptr &&
        XmlParam_Token(detail->actionNode, ONVIF_NS_TPTZ, element, &token) == XML_PARAM_FOUND &&
        token != "ptz0")
        return HttpRsp_Fault(reply, fault);
    return Fixed<Text>(reply);
}

}  // namespace

int OnvifAction_GetNodes(std::string *reply, XmlDetail * /*detail*/, const char * /*body*/) {
    Fixed<ONVIF_HTTP_GetNodes_BODY>(reply);
    return 0;
}

int OnvifAction_GetNode(std::string *reply, XmlDetail *detail, const char * /*body*/) {
    return FixedFor<ONVIF_HTTP_GetNode_BODY>(reply, detail, "NodeToken", FAULT_NO_PTZ_NODE);
}

int OnvifAction_GetConfigurations(std::string *reply, XmlDetail * /*detail*/,
                                  const char * /*body*/) {
    Fixed<ONVIF_HTTP_GetConfigurations_BODY>(reply);
    return 0;
}

int OnvifAction_GetConfiguration(std::string *reply, XmlDetail *detail, const char * /*body*/) {
    return FixedFor<ONVIF_HTTP_GetConfiguration_BODY>(reply, detail, "PTZConfigurationToken",
                                                      FAULT_NO_CONFIG);
}

int OnvifAction_GetConfigurationOptions(std::string *reply, XmlDetail *detail,
                                        const char * /*body*/) {
    return FixedFor<ONVIF_HTTP_GetConfigurationOptions_BODY>(reply, detail, "ConfigurationToken",
                                                             FAULT_NO_CONFIG);
}

int OnvifAction_GetPresetTours(std::string *reply, XmlDetail * /*detail*/, const char * /*body*/) {
    const XmlText element = XmlText::Trusted("tptz:GetPresetToursResponse");
    HttpRsp_Frame200(reply,
                     XmlFormat<ONVIF_HTTP_PTZ_BODY>(ONVIF_XMLNS, element, XmlText(), element));
    return 0;
}

int OnvifAction_GetPresetTour(std::string *reply, XmlDetail * /*detail*/, const char * /*body*/) {
    // The camera has no preset tours, so no token names one.
    return HttpRsp_Fault(reply, FAULT_NO_PRESET_TOUR);
}
