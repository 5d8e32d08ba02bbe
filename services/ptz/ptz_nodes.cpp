// The PTZ node, configuration and preset tours: fixed answers. Called by the
// handler table.
#include "services/ptz/ptz_nodes.h"

#include "services/ptz/ptz_templates.h"
#include "soap/envelope.h"
#include "soap/envelope_templates.h"
#include "soap/soap_fault.h"

namespace {

// A reply that carries its own envelope and no values.
template <const char *Text>
int Fixed(std::string *reply) {
    return reply ? HttpRsp_Frame200(reply, XmlFormat<Text>()) : 0;
}

}  // namespace

int OnvifAction_GetNodes(std::string *reply, XmlDetail * /*detail*/, const char * /*body*/) {
    Fixed<ONVIF_HTTP_GetNodes_BODY>(reply);
    return 0;
}

int OnvifAction_GetNode(std::string *reply, XmlDetail * /*detail*/, const char * /*body*/) {
    Fixed<ONVIF_HTTP_GetNode_BODY>(reply);
    return 0;
}

int OnvifAction_GetConfigurations(std::string *reply, XmlDetail * /*detail*/,
                                  const char * /*body*/) {
    Fixed<ONVIF_HTTP_GetConfigurations_BODY>(reply);
    return 0;
}

int OnvifAction_GetConfiguration(std::string *reply, XmlDetail * /*detail*/,
                                 const char * /*body*/) {
    // The one configuration, whichever token is asked for (as GetNode does).
    Fixed<ONVIF_HTTP_GetConfiguration_BODY>(reply);
    return 0;
}

int OnvifAction_GetConfigurationOptions(std::string *reply, XmlDetail * /*detail*/,
                                        const char * /*body*/) {
    Fixed<ONVIF_HTTP_GetConfigurationOptions_BODY>(reply);
    return 0;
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
