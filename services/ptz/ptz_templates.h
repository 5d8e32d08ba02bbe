// Reply bodies of the PTZ service: the one-element answers, the preset list
// item and SetPreset's token, and the fixed node, configuration and options
// texts (complete envelopes with namespace declarations of their own). Used by
// services/ptz.
#pragma once

// Templates keep the layout of the replies they print: laid out by hand.
// clang-format off

// ONVIF_HTTP_XMLNS, the element name, its content, the element name.
inline constexpr char ONVIF_HTTP_PTZ_BODY[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope %s\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<%s>%s</%s>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\r\n";

// One preset: token, name.
inline constexpr char ONVIF_HTTP_GetPresets_ITEM[] =
    "<tptz:Preset token=\"%s\"><tt:Name>%s</tt:Name></tptz:Preset>";

// ONVIF_HTTP_XMLNS, prefix, prefix, the preset number (%d), prefix, prefix.
inline constexpr char ONVIF_HTTP_SetPreset_BODY[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope %s\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<%s:SetPresetResponse>\n"
    "\t\t\t<%s:PresetToken>%d</%s:PresetToken>\n"
    "\t\t</%s:SetPresetResponse>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\r\n";

// The pieces of the fixed texts below.
#define ONVIF_PTZ_ENVELOPE_START                                                               \
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"                                            \
    "<SOAP-ENV:Envelope"                                                                       \
    " xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\""                             \
    " xmlns:SOAP-ENC=\"http://www.w3.org/2003/05/soap-encoding\""                             \
    " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""                                \
    " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""                                         \
    " xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\""                         \
    " xmlns:wsdd=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\""                         \
    " xmlns:c14n=\"http://www.w3.org/2001/10/xml-exc-c14n#\""                                 \
    " xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\""                                        \
    " xmlns:saml1=\"urn:oasis:names:tc:SAML:1.0:assertion\""                                  \
    " xmlns:saml2=\"urn:oasis:names:tc:SAML:2.0:assertion\""                                  \
    " xmlns:wsu=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd\"" \
    " xmlns:wsse=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd\""  \
    " xmlns:xenc=\"http://www.w3.org/2001/04/xmlenc#\""                                       \
    " xmlns:wsc=\"http://docs.oasis-open.org/ws-sx/ws-secureconversation/200512\""            \
    " xmlns:chan=\"http://schemas.microsoft.com/ws/2005/02/duplex\""                          \
    " xmlns:wsa5=\"http://www.w3.org/2005/08/addressing\""                                    \
    " xmlns:xmime=\"http://tempuri.org/xmime.xsd\""                                           \
    " xmlns:xop=\"http://www.w3.org/2004/08/xop/include\""                                    \
    " xmlns:tt=\"http://www.onvif.org/ver10/schema\""                                         \
    " xmlns:wsrfbf=\"http://docs.oasis-open.org/wsrf/bf-2\""                                  \
    " xmlns:wstop=\"http://docs.oasis-open.org/wsn/t-1\""                                     \
    " xmlns:wsrfr=\"http://docs.oasis-open.org/wsrf/r-2\""                                    \
    " xmlns:tan=\"http://www.onvif.org/ver20/analytics/wsdl\""                                \
    " xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\""                                   \
    " xmlns:tev=\"http://www.onvif.org/ver10/events/wsdl\""                                   \
    " xmlns:wsnt=\"http://docs.oasis-open.org/wsn/b-2\""                                      \
    " xmlns:timg=\"http://www.onvif.org/ver20/imaging/wsdl\""                                 \
    " xmlns:tmd=\"http://www.onvif.org/ver10/deviceIO/wsdl\""                                 \
    " xmlns:tptz=\"http://www.onvif.org/ver20/ptz/wsdl\""                                     \
    " xmlns:tr2=\"http://www.onvif.org/ver20/media/wsdl\""                                    \
    " xmlns:trt=\"http://www.onvif.org/ver10/media/wsdl\""                                    \
    " xmlns:tns1=\"http://www.onvif.org/ver10/topics\""                                       \
    " xmlns:ter=\"http://www.onvif.org/ver10/error\""                                         \
    " xmlns:extxsd=\"http://www.onvif.org/onvif/ext/ver10/schema\">\n"                        \
    "\t<SOAP-ENV:Body>\n"

// Closes the Body and Envelope elements that ONVIF_PTZ_ENVELOPE_START leaves open, in reverse
// order, so the two must be used as a pair with the response element between them. Like the other
// pieces it is a bare string literal, because the texts are joined by the compiler's concatenation
// of adjacent literals; an expression here would not compile. The last line ends in CR LF, as in
// ONVIF_HTTP_PTZ_BODY, while the lines inside end in a plain LF.
#define ONVIF_PTZ_ENVELOPE_END \
    "\t</SOAP-ENV:Body>\n"     \
    "</SOAP-ENV:Envelope>\r\n"

// Common start of the URIs that name the coordinate spaces. They are identifiers a client compares
// as text and sends back, not pages to fetch, and they are distinct from the tptz namespace
// declared in the envelope. The prefix ends in a slash, so what follows must not begin with one:
// "PanTiltSpaces/VelocityGenericSpace" is appended as it stands. The space lists and the
// configuration's defaults and limits build on this one prefix, which keeps a default space
// spelled the same as the listed one.
#define ONVIF_PTZ_SPACE "http://www.onvif.org/ver10/tptz/"
// The range of one axis, from -1 to 1, which is the normalised scale of the generic spaces and not
// degrees or steps. The argument has to be a string literal, since it is pasted by concatenation
// into both the opening and the closing tag; that also keeps the two from differing. The position
// limits in the configuration use the same range, so changing the numbers here changes those along
// with the velocity and speed spaces.
#define ONVIF_PTZ_RANGE(axis) "<tt:" axis "><tt:Min>-1</tt:Min><tt:Max>1</tt:Max></tt:" axis ">"
// A space with two axes, for pan and tilt together: the URI, then XRange for pan, then YRange for
// tilt. The ONVIF schema defines these as a sequence, so a strict client may reject them in
// another order. The first argument is the element name without its tt prefix, the second the part
// of the URI behind ONVIF_PTZ_SPACE. The five tabs and the newline make the result a full line one
// level below its parent, which sits at four tabs in both the node and the options.
#define ONVIF_PTZ_SPACE_2D(element, space)                                               \
    "\t\t\t\t\t<tt:" element "><tt:URI>" ONVIF_PTZ_SPACE space "</tt:URI>" ONVIF_PTZ_RANGE( \
        "XRange") ONVIF_PTZ_RANGE("YRange") "</tt:" element ">\n"
// A space with a single axis, so there is no YRange. Zoom has just one direction of travel, and
// the pan/tilt speed space uses this form too, because there one magnitude describes the speed of
// the movement as a whole. Using the two-axis form for it would add an element that the schema's
// one-dimensional space type does not have.
#define ONVIF_PTZ_SPACE_1D(element, space) \
    "\t\t\t\t\t<tt:" element "><tt:URI>" ONVIF_PTZ_SPACE space "</tt:URI>" ONVIF_PTZ_RANGE("XRange") "</tt:" element ">\n"

// The node's supported spaces and the configuration options' spaces: the
// continuous moves and their speeds only. An absolute or relative space
// listed would send a client to AbsoluteMove or RelativeMove, which the
// camera does not serve.
#define ONVIF_PTZ_SPACES                                                                              \
    ONVIF_PTZ_SPACE_2D("ContinuousPanTiltVelocitySpace", "PanTiltSpaces/VelocityGenericSpace")        \
    ONVIF_PTZ_SPACE_1D("ContinuousZoomVelocitySpace", "ZoomSpaces/VelocityGenericSpace")              \
    ONVIF_PTZ_SPACE_1D("PanTiltSpeedSpace", "PanTiltSpaces/GenericSpeedSpace")                        \
    ONVIF_PTZ_SPACE_1D("ZoomSpeedSpace", "ZoomSpaces/ZoomGenericSpeedSpace")

// The one PTZ configuration, inside an element of the given name.
#define ONVIF_PTZ_CONFIGURATION(element)                                                            \
    "\t\t\t<tptz:" element " token=\"ptz0\">\n"                                                     \
    "\t\t\t\t<tt:Name>ptz0</tt:Name>\n"                                                             \
    "\t\t\t\t<tt:UseCount>2</tt:UseCount>\n"                                                        \
    "\t\t\t\t<tt:NodeToken>ptz0</tt:NodeToken>\n"                                                   \
    "\t\t\t\t<tt:DefaultContinuousPanTiltVelocitySpace>" ONVIF_PTZ_SPACE                            \
    "PanTiltSpaces/VelocityGenericSpace</tt:DefaultContinuousPanTiltVelocitySpace>\n"               \
    "\t\t\t\t<tt:DefaultContinuousZoomVelocitySpace>" ONVIF_PTZ_SPACE                               \
    "ZoomSpaces/VelocityGenericSpace</tt:DefaultContinuousZoomVelocitySpace>\n"                     \
    "\t\t\t\t<tt:DefaultPTZSpeed>\n"                                                                \
    "\t\t\t\t\t<tt:PanTilt x=\"1\" y=\"1\" space=\"" ONVIF_PTZ_SPACE                                \
    "PanTiltSpaces/GenericSpeedSpace\"></tt:PanTilt>\n"                                             \
    "\t\t\t\t\t<tt:Zoom x=\"1\" space=\"" ONVIF_PTZ_SPACE "ZoomSpaces/ZoomGenericSpeedSpace\"></tt:Zoom>\n" \
    "\t\t\t\t</tt:DefaultPTZSpeed>\n"                                                               \
    "\t\t\t\t<tt:DefaultPTZTimeout>PT00H01M00S</tt:DefaultPTZTimeout>\n"                            \
    "\t\t\t\t<tt:PanTiltLimits>\n"                                                                  \
    "\t\t\t\t\t<tt:Range><tt:URI>" ONVIF_PTZ_SPACE "PanTiltSpaces/PositionGenericSpace</tt:URI>"    \
    ONVIF_PTZ_RANGE("XRange") ONVIF_PTZ_RANGE("YRange") "</tt:Range>\n"                             \
    "\t\t\t\t</tt:PanTiltLimits>\n"                                                                 \
    "\t\t\t\t<tt:ZoomLimits>\n"                                                                     \
    "\t\t\t\t\t<tt:Range><tt:URI>" ONVIF_PTZ_SPACE "ZoomSpaces/PositionGenericSpace</tt:URI>"       \
    ONVIF_PTZ_RANGE("XRange") "</tt:Range>\n"                                                       \
    "\t\t\t\t</tt:ZoomLimits>\n"                                                                    \
    "\t\t\t</tptz:" element ">\n"

// The one PTZ node, as GetNode and GetNodes show it.
#define ONVIF_PTZ_NODE                                                         \
    "\t\t\t<tptz:PTZNode token=\"ptz0\">\n"                                    \
    "\t\t\t\t<tt:Name>ptz0</tt:Name>\n"                                        \
    "\t\t\t\t<tt:SupportedPTZSpaces>\n" ONVIF_PTZ_SPACES                       \
    "\t\t\t\t</tt:SupportedPTZSpaces>\n"                                       \
    "\t\t\t\t<tt:MaximumNumberOfPresets>255</tt:MaximumNumberOfPresets>\n"     \
    "\t\t\t\t<tt:HomeSupported>false</tt:HomeSupported>\n"                     \
    "\t\t\t\t<tt:AuxiliaryCommands>tt:Wiper|On</tt:AuxiliaryCommands>\n"       \
    "\t\t\t\t<tt:AuxiliaryCommands>tt:Wiper|Off</tt:AuxiliaryCommands>\n"      \
    "\t\t\t\t<tt:AuxiliaryCommands>tt:Lamp|On</tt:AuxiliaryCommands>\n"        \
    "\t\t\t\t<tt:AuxiliaryCommands>tt:Lamp|Off</tt:AuxiliaryCommands>\n"       \
    "\t\t\t\t<tt:AuxiliaryCommands>tt:Diaphragm|Large</tt:AuxiliaryCommands>\n" \
    "\t\t\t\t<tt:AuxiliaryCommands>tt:Diaphragm|Small</tt:AuxiliaryCommands>\n" \
    "\t\t\t</tptz:PTZNode>\n"

// Fixed, complete replies (no placeholder).
inline constexpr char ONVIF_HTTP_GetConfigurations_BODY[] =
    ONVIF_PTZ_ENVELOPE_START
    "\t\t<tptz:GetConfigurationsResponse>\n" ONVIF_PTZ_CONFIGURATION("PTZConfiguration")
    "\t\t</tptz:GetConfigurationsResponse>\n" ONVIF_PTZ_ENVELOPE_END;

// Differs from the GetConfigurations reply in the response element alone; the element inside is
// PTZConfiguration in both. The text is fixed and shows token ptz0 whatever the request asked for,
// so a request for another token has to be turned down before this reply is chosen.
inline constexpr char ONVIF_HTTP_GetConfiguration_BODY[] =
    ONVIF_PTZ_ENVELOPE_START
    "\t\t<tptz:GetConfigurationResponse>\n" ONVIF_PTZ_CONFIGURATION("PTZConfiguration")
    "\t\t</tptz:GetConfigurationResponse>\n" ONVIF_PTZ_ENVELOPE_END;

// What a client may set in the configuration above, so the two have to agree. The timeout runs
// from 1 second to 1 minute, and the configuration's DefaultPTZTimeout of 1 minute is exactly the
// upper end: lowering the maximum here without the default would advertise a default outside its
// own range. Likewise the default velocity and speed spaces in the configuration must stay among
// those that ONVIF_PTZ_SPACES lists.
inline constexpr char ONVIF_HTTP_GetConfigurationOptions_BODY[] =
    ONVIF_PTZ_ENVELOPE_START
    "\t\t<tptz:GetConfigurationOptionsResponse>\n"
    "\t\t\t<tptz:PTZConfigurationOptions>\n"
    "\t\t\t\t<tt:Spaces>\n" ONVIF_PTZ_SPACES
    "\t\t\t\t</tt:Spaces>\n"
    "\t\t\t\t<tt:PTZTimeout><tt:Min>PT00H00M01S</tt:Min><tt:Max>PT00H01M00S</tt:Max></tt:PTZTimeout>\n"
    "\t\t\t</tptz:PTZConfigurationOptions>\n"
    "\t\t</tptz:GetConfigurationOptionsResponse>\n" ONVIF_PTZ_ENVELOPE_END;

// The node's token ptz0 is what the configuration's NodeToken points to, and clients follow that
// link from a configuration to its node, so renaming one means renaming the other. The limit of
// 255 presets and the list of auxiliary commands are plain text fixed at compile time: they do not
// follow the camera connected, and a change in the numbers or commands supported has to be carried
// over here by hand.
inline constexpr char ONVIF_HTTP_GetNode_BODY[] =
    ONVIF_PTZ_ENVELOPE_START
    "\t\t<tptz:GetNodeResponse>\n" ONVIF_PTZ_NODE
    "\t\t</tptz:GetNodeResponse>\n" ONVIF_PTZ_ENVELOPE_END;

// The same node as a list of one: several nodes would be repeated PTZNode elements side by side,
// without a further wrapper. The macros are undefined right after this constant so that they do
// not leak into the files that include the header. They are expanded where a constant uses them,
// not where they are defined, so a new fixed reply has to stand above those lines.
inline constexpr char ONVIF_HTTP_GetNodes_BODY[] =
    ONVIF_PTZ_ENVELOPE_START
    "\t\t<tptz:GetNodesResponse>\n" ONVIF_PTZ_NODE
    "\t\t</tptz:GetNodesResponse>\n" ONVIF_PTZ_ENVELOPE_END;

#undef ONVIF_PTZ_NODE
#undef ONVIF_PTZ_CONFIGURATION
#undef ONVIF_PTZ_SPACES
#undef ONVIF_PTZ_SPACE_1D
#undef ONVIF_PTZ_SPACE_2D
#undef ONVIF_PTZ_RANGE
#undef ONVIF_PTZ_SPACE
#undef ONVIF_PTZ_ENVELOPE_END
#undef ONVIF_PTZ_ENVELOPE_START
