// Reply bodies of the device identity actions (GetDeviceInformation,
// GetCapabilities, GetServices, scopes, reboot). Used by device_info.cpp.
// Every body but the service capabilities takes ONVIF_HTTP_XMLNS first.
#pragma once

// Templates keep the layout of the replies they print: laid out by hand.
// clang-format off

// Manufacturer, Model, FirmwareVersion, SerialNumber, HardwareId (escaped).
inline constexpr char ONVIF_HTTP_DEVICE_INFO_BODY[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope %s\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<tds:GetDeviceInformationResponse>\n"
    "\t\t\t<tds:Manufacturer>%s</tds:Manufacturer>\n"
    "\t\t\t<tds:Model>%s</tds:Model>\n"
    "\t\t\t<tds:FirmwareVersion>%s</tds:FirmwareVersion>\n"
    "\t\t\t<tds:SerialNumber>%s</tds:SerialNumber>\n"
    "\t\t\t<tds:HardwareId>%s</tds:HardwareId>\n"
    "\t\t</tds:GetDeviceInformationResponse>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\r\n";

// Host and port for Analytics, Device, Events, Imaging, Media and PTZ, then
// the extension text slot, then host and port for DeviceIO.
inline constexpr char ONVIF_HTTP_CAPABILITIES_BODY[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope %s\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<tds:GetCapabilitiesResponse>\n"
    "\t\t\t<tds:Capabilities>\n"
    "\t\t\t\t<tt:Analytics>\n"
    "\t\t\t\t\t<tt:XAddr>http://%s:%d/onvif/Analytics_service</tt:XAddr>\n"
    "\t\t\t\t\t<tt:RuleSupport>true</tt:RuleSupport>\n"
    "\t\t\t\t\t<tt:AnalyticsModuleSupport>true</tt:AnalyticsModuleSupport>\n"
    "\t\t\t\t</tt:Analytics>\n"
    "\t\t\t\t<tt:Device>\n"
    "\t\t\t\t\t<tt:XAddr>http://%s:%d/onvif/Device_service</tt:XAddr>\n"
    "\t\t\t\t\t<tt:Network>\n"
    "\t\t\t\t\t\t<tt:IPFilter>false</tt:IPFilter>\n"
    "\t\t\t\t\t\t<tt:ZeroConfiguration>false</tt:ZeroConfiguration>\n"
    "\t\t\t\t\t\t<tt:IPVersion6>false</tt:IPVersion6>\n"
    "\t\t\t\t\t\t<tt:DynDNS>false</tt:DynDNS>\n"
    "\t\t\t\t\t</tt:Network>\n"
    "\t\t\t\t\t<tt:System>\n"
    "\t\t\t\t\t\t<tt:DiscoveryResolve>false</tt:DiscoveryResolve>\n"
    "\t\t\t\t\t\t<tt:DiscoveryBye>true</tt:DiscoveryBye>\n"
    "\t\t\t\t\t\t<tt:RemoteDiscovery>false</tt:RemoteDiscovery>\n"
    "\t\t\t\t\t\t<tt:SystemBackup>false</tt:SystemBackup>\n"
    "\t\t\t\t\t\t<tt:SystemLogging>false</tt:SystemLogging>\n"
    "\t\t\t\t\t\t<tt:FirmwareUpgrade>true</tt:FirmwareUpgrade>\n"
    "\t\t\t\t\t\t<tt:SupportedVersions><tt:Major>2</tt:Major><tt:Minor>0</tt:Minor></tt:SupportedVersions>\n"
    "\t\t\t\t\t\t<tt:SupportedVersions><tt:Major>2</tt:Major><tt:Minor>11</tt:Minor></tt:SupportedVersions>\n"
    "\t\t\t\t\t\t<tt:SupportedVersions><tt:Major>2</tt:Major><tt:Minor>21</tt:Minor></tt:SupportedVersions>\n"
    "\t\t\t\t\t\t<tt:SupportedVersions><tt:Major>2</tt:Major><tt:Minor>40</tt:Minor></tt:SupportedVersions>\n"
    "\t\t\t\t\t\t<tt:SupportedVersions><tt:Major>2</tt:Major><tt:Minor>50</tt:Minor></tt:SupportedVersions>\n"
    "\t\t\t\t\t\t<tt:SupportedVersions><tt:Major>2</tt:Major><tt:Minor>60</tt:Minor></tt:SupportedVersions>\n"
    "\t\t\t\t\t\t<tt:SupportedVersions><tt:Major>16</tt:Major><tt:Minor>6</tt:Minor></tt:SupportedVersions>\n"
    "\t\t\t\t\t\t<tt:SupportedVersions><tt:Major>16</tt:Major><tt:Minor>12</tt:Minor></tt:SupportedVersions>\n"
    "\t\t\t\t\t\t<tt:SupportedVersions><tt:Major>17</tt:Major><tt:Minor>6</tt:Minor></tt:SupportedVersions>\n"
    "\t\t\t\t\t</tt:System>\n"
    "\t\t\t\t\t<tt:IO>\n"
    "\t\t\t\t\t\t<tt:InputConnectors>1</tt:InputConnectors>\n"
    "\t\t\t\t\t\t<tt:RelayOutputs>1</tt:RelayOutputs>\n"
    "\t\t\t\t\t</tt:IO>\n"
    "\t\t\t\t\t<tt:Security>\n"
    "\t\t\t\t\t\t<tt:TLS1.1>false</tt:TLS1.1>\n"
    "\t\t\t\t\t\t<tt:TLS1.2>false</tt:TLS1.2>\n"
    "\t\t\t\t\t\t<tt:OnboardKeyGeneration>false</tt:OnboardKeyGeneration>\n"
    "\t\t\t\t\t\t<tt:AccessPolicyConfig>false</tt:AccessPolicyConfig>\n"
    "\t\t\t\t\t\t<tt:X.509Token>false</tt:X.509Token>\n"
    "\t\t\t\t\t\t<tt:SAMLToken>false</tt:SAMLToken>\n"
    "\t\t\t\t\t\t<tt:KerberosToken>false</tt:KerberosToken>\n"
    "\t\t\t\t\t\t<tt:RELToken>false</tt:RELToken>\n"
    "\t\t\t\t\t\t<tt:Extension>\n"
    "\t\t\t\t\t\t\t<tt:TLS1.0>false</tt:TLS1.0>\n"
    "\t\t\t\t\t\t\t<tt:Extension>\n"
    "\t\t\t\t\t\t\t\t<tt:Dot1X>false</tt:Dot1X>\n"
    "\t\t\t\t\t\t\t\t<tt:SupportedEAPMethod>0</tt:SupportedEAPMethod>\n"
    "\t\t\t\t\t\t\t\t<tt:RemoteUserHandling>false</tt:RemoteUserHandling>\n"
    "\t\t\t\t\t\t\t</tt:Extension>\n"
    "\t\t\t\t\t\t</tt:Extension>\n"
    "\t\t\t\t\t</tt:Security>\n"
    "\t\t\t\t</tt:Device>\n"
    "\t\t\t\t<tt:Events>\n"
    "\t\t\t\t\t<tt:XAddr>http://%s:%d/onvif/Events</tt:XAddr>\n"
    "\t\t\t\t\t<tt:WSSubscriptionPolicySupport>true</tt:WSSubscriptionPolicySupport>\n"
    "\t\t\t\t\t<tt:WSPullPointSupport>true</tt:WSPullPointSupport>\n"
    "\t\t\t\t\t<tt:WSPausableSubscriptionManagerInterfaceSupport>false</tt:WSPausableSubscriptionManagerInterfaceSupport>\n"
    "\t\t\t\t</tt:Events>\n"
    "\t\t\t\t<tt:Imaging>\n"
    "\t\t\t\t\t<tt:XAddr>http://%s:%d/onvif/Imaging</tt:XAddr>\n"
    "\t\t\t\t</tt:Imaging>\n"
    "\t\t\t\t<tt:Media>\n"
    "\t\t\t\t\t<tt:XAddr>http://%s:%d/onvif/Media</tt:XAddr>\n"
    "\t\t\t\t\t<tt:StreamingCapabilities>\n"
    "\t\t\t\t\t\t<tt:RTPMulticast>false</tt:RTPMulticast>\n"
    "\t\t\t\t\t\t<tt:RTP_TCP>false</tt:RTP_TCP>\n"
    "\t\t\t\t\t\t<tt:RTP_RTSP_TCP>true</tt:RTP_RTSP_TCP>\n"
    "\t\t\t\t\t</tt:StreamingCapabilities>\n"
    "\t\t\t\t</tt:Media>\n"
    "\t\t\t\t<tt:PTZ>\n"
    "\t\t\t\t\t<tt:XAddr>http://%s:%d/onvif/ptz</tt:XAddr>\n"
    "\t\t\t\t</tt:PTZ>\n"
    "\t\t\t\t<tt:Extension>%s\n"
    "\t\t\t\t\t<tt:DeviceIO>\n"
    "\t\t\t\t\t\t<tt:XAddr>http://%s:%d/onvif/DeviceIO</tt:XAddr>\n"
    "\t\t\t\t\t\t<tt:VideoSources>1</tt:VideoSources>\n"
    "\t\t\t\t\t\t<tt:VideoOutputs>1</tt:VideoOutputs>\n"
    "\t\t\t\t\t\t<tt:AudioSources>1</tt:AudioSources>\n"
    "\t\t\t\t\t\t<tt:AudioOutputs>1</tt:AudioOutputs>\n"
    "\t\t\t\t\t\t<tt:RelayOutputs>1</tt:RelayOutputs>\n"
    "\t\t\t\t\t</tt:DeviceIO>\n"
    "\t\t\t\t</tt:Extension>\n"
    "\t\t\t</tds:Capabilities>\n"
    "\t\t</tds:GetCapabilitiesResponse>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\r\n";

// Host and port for device, media, media2, imaging, PTZ, events and analytics
// (the PTZ service is listed on every camera, as GetCapabilities does).
inline constexpr char ONVIF_HTTP_GET_SERVICE_BODY[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope %s\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<tds:GetServicesResponse>\n"
    "\t\t\t<tds:Service>\n"
    "\t\t\t\t<tds:Namespace>http://www.onvif.org/ver10/device/wsdl</tds:Namespace>\n"
    "\t\t\t\t<tds:XAddr>http://%s:%d/onvif/device_service</tds:XAddr>\n"
    "\t\t\t\t<tds:Version><tt:Major>17</tt:Major><tt:Minor>6</tt:Minor></tds:Version>\n"
    "\t\t\t</tds:Service>\n"
    "\t\t\t<tds:Service>\n"
    "\t\t\t\t<tds:Namespace>http://www.onvif.org/ver10/media/wsdl</tds:Namespace>\n"
    "\t\t\t\t<tds:XAddr>http://%s:%d/onvif/Media</tds:XAddr>\n"
    "\t\t\t\t<tds:Capabilities>\n"
    "\t\t\t\t\t<trt:Capabilities SnapshotUri=\"true\" Rotation=\"false\" VideoSourceMode=\"false\" OSD=\"true\" EXICompression=\"false\">\n"
    "\t\t\t\t\t\t<trt:ProfileCapabilities MaximumNumberOfProfiles=\"64\"/>\n"
    "\t\t\t\t\t\t<trt:StreamingCapabilities RTPMulticast=\"false\" RTP_TCP=\"false\" RTP_RTSP_TCP=\"true\" NonAggregateControl=\"true\"/>\n"
    "\t\t\t\t\t</trt:Capabilities>\n"
    "\t\t\t\t</tds:Capabilities>\n"
    "\t\t\t\t<tds:Version><tt:Major>17</tt:Major><tt:Minor>6</tt:Minor></tds:Version>\n"
    "\t\t\t</tds:Service>\n"
    "\t\t\t<tds:Service>\n"
    "\t\t\t\t<tds:Namespace>http://www.onvif.org/ver20/media/wsdl</tds:Namespace>\n"
    "\t\t\t\t<tds:XAddr>http://%s:%d/onvif/Media20</tds:XAddr>\n"
    "\t\t\t\t<tds:Version><tt:Major>17</tt:Major><tt:Minor>6</tt:Minor></tds:Version>\n"
    "\t\t\t</tds:Service>\n"
    "\t\t\t<tds:Service>\n"
    "\t\t\t\t<tds:Namespace>http://www.onvif.org/ver20/imaging/wsdl</tds:Namespace>\n"
    "\t\t\t\t<tds:XAddr>http://%s:%d/onvif/Imaging</tds:XAddr>\n"
    "\t\t\t\t<tds:Capabilities>\n"
    "\t\t\t\t\t<timg:Capabilities ImageStabilization=\"false\" Presets=\"false\"/>\n"
    "\t\t\t\t</tds:Capabilities>\n"
    "\t\t\t\t<tds:Version><tt:Major>17</tt:Major><tt:Minor>6</tt:Minor></tds:Version>\n"
    "\t\t\t</tds:Service>\n"
    "\t\t\t<tds:Service>\n"
    "\t\t\t\t<tds:Namespace>http://www.onvif.org/ver20/ptz/wsdl</tds:Namespace>\n"
    "\t\t\t\t<tds:XAddr>http://%s:%d/onvif/ptz</tds:XAddr>\n"
    "\t\t\t\t<tds:Capabilities>\n"
    "\t\t\t\t\t<tptz:Capabilities EFlip=\"false\" Reverse=\"false\" GetCompatibleConfigurations=\"false\" MoveStatus=\"false\" StatusPosition=\"false\"/>\n"
    "\t\t\t\t</tds:Capabilities>\n"
    "\t\t\t\t<tds:Version><tt:Major>17</tt:Major><tt:Minor>6</tt:Minor></tds:Version>\n"
    "\t\t\t</tds:Service>\n"
    "\t\t\t<tds:Service>\n"
    "\t\t\t\t<tds:Namespace>http://www.onvif.org/ver10/events/wsdl</tds:Namespace>\n"
    "\t\t\t\t<tds:XAddr>http://%s:%d/onvif/Events</tds:XAddr>\n"
    "\t\t\t\t<tds:Capabilities>\n"
    "\t\t\t\t\t<tev:Capabilities WSSubscriptionPolicySupport=\"true\" WSPullPointSupport=\"true\" WSPausableSubscriptionManagerInterfaceSupport=\"false\" MaxNotificationProducers=\"5\" MaxPullPoints=\"5\" PersistentNotificationStorage=\"false\"/>\n"
    "\t\t\t\t</tds:Capabilities>\n"
    "\t\t\t\t<tds:Version><tt:Major>17</tt:Major><tt:Minor>6</tt:Minor></tds:Version>\n"
    "\t\t\t</tds:Service>\n"
    "\t\t\t<tds:Service>\n"
    "\t\t\t\t<tds:Namespace>http://www.onvif.org/ver20/analytics/wsdl</tds:Namespace>\n"
    "\t\t\t\t<tds:XAddr>http://%s:%d/onvif/Analytics</tds:XAddr>\n"
    "\t\t\t\t<tds:Capabilities>\n"
    "\t\t\t\t\t<tan:Capabilities RuleSupport=\"true\" AnalyticsModuleSupport=\"true\" CellBasedSceneDescriptionSupported=\"true\"/>\n"
    "\t\t\t\t</tds:Capabilities>\n"
    "\t\t\t\t<tds:Version><tt:Major>17</tt:Major><tt:Minor>6</tt:Minor></tds:Version>\n"
    "\t\t\t</tds:Service>\n"
    "\t\t</tds:GetServicesResponse>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\r\n";

// The camera's scopes, in the order GetScopes shows them: X(definition,
// URI, value). A value (COUNTRY, CITY, NAME: the identity record's Country,
// City and DeviceName) follows its URI; NONE: the URI is whole. SetScopes
// stores the name alone and takes the others back only as they stand.
#define ONVIF_NAME_SCOPE "onvif://www.onvif.org/name/"
// One table feeds two expansions: ONVIF_SCOPE_ENTRY turns it into ONVIF_CAMERA_SCOPE_LIST and
// ONVIF_SCOPE_ROW turns it into the rows of ONVIF_HTTP_SCOPE_BODY, so a row added, removed or
// moved here changes both alike. The definition and URI must be string literals, because the row
// macro joins them to their neighbours at compile time. Keep "%" and "&" out of them: the same
// text becomes part of a printf-style format and of XML. A new row with a value also adds a "%s",
// so the call that fills the body needs one more argument at the same position.
#define ONVIF_CAMERA_SCOPES(X)                                                      \
    X("Fixed",        "onvif://www.onvif.org/Profile/Streaming",               NONE)    \
    X("Fixed",        "onvif://www.onvif.org/type/Network_Video_Transmitter",  NONE)    \
    X("Fixed",        "onvif://www.onvif.org/type/video_encoder",              NONE)    \
    X("Fixed",        "onvif://www.onvif.org/type/audio_encoder",              NONE)    \
    X("Configurable", "onvif://www.onvif.org/location/country/",               COUNTRY) \
    X("Configurable", "onvif://www.onvif.org/location/city/",                  CITY)    \
    X("Configurable", "onvif://www.onvif.org/hardware/IPC",                    NONE)    \
    X("Configurable", ONVIF_NAME_SCOPE,                                        NAME)

// The part after SCOPE_VALUE_ must match the third column of ONVIF_CAMERA_SCOPES letter for
// letter, because ONVIF_SCOPE_ENTRY pastes the two together. A new kind of value therefore needs
// an enumerator here and an ONVIF_SCOPE_FORMAT_ macro of the same ending below; without either one
// the header does not compile. The enum is unscoped, so its names land in the global namespace and
// the long prefix keeps a plain NONE or NAME from clashing.
enum CameraScopeValue { SCOPE_VALUE_NONE, SCOPE_VALUE_COUNTRY, SCOPE_VALUE_CITY, SCOPE_VALUE_NAME };
// The form of a table row that code can loop over. The definition, "Fixed" or "Configurable", is
// not kept here: it appears in the reply text alone, so code that needs it at run time would have
// to add a field and extend ONVIF_SCOPE_ENTRY. With just a pointer and an enum the struct stays a
// literal type, which the constexpr list below requires.
struct CameraScope {
    const char *uri;
    // Says which text of the identity record completes the URI. It names the source and does not
    // hold the text, so the list can be constant while the record behind it changes.
    CameraScopeValue value;
};
#define ONVIF_SCOPE_ENTRY(def, uri, value) CameraScope{uri, SCOPE_VALUE_##value},
// The compiler takes the length from the table, eight entries at present, so loops should run over
// the array itself and not over a fixed count. The name scope is one of the entries: code that
// wants the other scopes has to skip the one with SCOPE_VALUE_NAME. Being inline, the list is a
// single object however many source files include this header.
inline constexpr CameraScope ONVIF_CAMERA_SCOPE_LIST[] = {ONVIF_CAMERA_SCOPES(ONVIF_SCOPE_ENTRY)};
#undef ONVIF_SCOPE_ENTRY

// Joining an empty literal adds nothing, so a row whose URI is whole takes no argument when the
// body is formatted. Five of the eight rows are of this kind, which leaves three values to pass
// after the namespaces.
#define ONVIF_SCOPE_FORMAT_NONE ""
// Filled by the second argument of the format, right after the namespaces. The text lands directly
// in element content, so a raw "&" or "<" in it would break the XML of the whole reply.
#define ONVIF_SCOPE_FORMAT_COUNTRY "%s"
// Filled by the third argument. Country and city are both plain "%s", so the compiler cannot
// notice if the two are passed in the wrong order; the table order alone decides which is which.
#define ONVIF_SCOPE_FORMAT_CITY "%s"
// Filled by the fourth and last argument. A device name may hold spaces, which separate scopes in
// a list, hence the percent-encoding: "Front Door" goes out as "Front%20Door". The "%" signs this
// brings are harmless because they arrive in an argument and not in the format string.
#define ONVIF_SCOPE_FORMAT_NAME "%s"
#define ONVIF_SCOPE_ROW(def, uri, value) \
    "\t\t\t<tds:Scopes><tt:ScopeDef>" def "</tt:ScopeDef><tt:ScopeItem>" uri ONVIF_SCOPE_FORMAT_##value "</tt:ScopeItem></tds:Scopes>\n"

// The values of ONVIF_CAMERA_SCOPES in their order: Country, City,
// DeviceName (escaped; the name percent-encoded first).
inline constexpr char ONVIF_HTTP_SCOPE_BODY[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope %s\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<tds:GetScopesResponse>\n"
    ONVIF_CAMERA_SCOPES(ONVIF_SCOPE_ROW)
    "\t\t</tds:GetScopesResponse>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\r\n";

#undef ONVIF_SCOPE_ROW
#undef ONVIF_SCOPE_FORMAT_NONE
#undef ONVIF_SCOPE_FORMAT_COUNTRY
#undef ONVIF_SCOPE_FORMAT_CITY
#undef ONVIF_SCOPE_FORMAT_NAME

// Empty response elements carry no whitespace inside: some clients take it
// for content and reject the reply.
inline constexpr char ONVIF_HTTP_SET_SCOPE_BODY[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope %s\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<tds:SetScopesResponse/>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\r\n";

// The one placeholder takes the namespaces. As in the other bodies that have it, the Envelope
// start tag is not closed in the template, so the inserted text must end with the closing bracket
// as well as declare the SOAP-ENV and tds prefixes used below it.
inline constexpr char ONVIF_HTTP_SystemReboot_BODY[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope %s\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<tds:SystemRebootResponse/>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\r\n";

// A complete envelope of its own, no placeholders: the media2 capabilities,
// whatever service the request addressed.
inline constexpr char ONVIF_HTTP_Service_Capabilities_BODY[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope"
    " xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\""
    " xmlns:SOAP-ENC=\"http://www.w3.org/2003/05/soap-encoding\""
    " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
    " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
    " xmlns:wsc=\"http://schemas.xmlsoap.org/ws/2005/12/sc\""
    " xmlns:wsse=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd\""
    " xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\""
    " xmlns:wsa5=\"http://www.w3.org/2005/08/addressing\""
    " xmlns:xmime=\"http://tempuri.org/xmime.xsd\""
    " xmlns:xop=\"http://www.w3.org/2004/08/xop/include\""
    " xmlns:tt=\"http://www.onvif.org/ver10/schema\""
    " xmlns:wsbf2=\"http://docs.oasis-open.org/wsrf/bf-2\""
    " xmlns:wstop=\"http://docs.oasis-open.org/wsn/t-1\""
    " xmlns:wsr2=\"http://docs.oasis-open.org/wsrf/r-2\""
    " xmlns:wsnt=\"http://docs.oasis-open.org/wsn/b-2\""
    " xmlns:tetsm=\"http://www.onvif.org/ver10/events/wsdl/SubscriptionManagerBinding\""
    " xmlns:tr2=\"http://www.onvif.org/ver20/media/wsdl\""
    " xmlns:trt=\"http://www.onvif.org/ver10/media/wsdl\""
    " xmlns:ter=\"http://www.onvif.org/ver10/error\">\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<tr2:GetServiceCapabilitiesResponse>\n"
    "\t\t\t<tr2:Capabilities SnapshotUri=\"true\" Rotation=\"false\" VideoSourceMode=\"true\" OSD=\"true\" TemporaryOSDText=\"false\" Mask=\"false\" SourceMask=\"false\">\n"
    "\t\t\t\t<tr2:ProfileCapabilities MaximumNumberOfProfiles=\"64\" ConfigurationsSupported=\"VideoSource AudioSource VideoEncoder AudioEncoder AudioOutput AudioDecoder PTZ Analytics\"/>\n"
    "\t\t\t\t<tr2:StreamingCapabilities RTSPStreaming=\"true\" RTPMulticast=\"true\" RTP_RTSP_TCP=\"true\" NonAggregateControl=\"true\" AutoStartMulticast=\"true\"/>\n"
    "\t\t\t</tr2:Capabilities>\n"
    "\t\t</tr2:GetServiceCapabilitiesResponse>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\r\n";
