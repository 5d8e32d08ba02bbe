// Reply bodies of the analytics actions: the cell motion module and rule, the
// video analytics configuration, the supported rules and modules, and the
// privacy-mask extension. Used by analytics.cpp and the media profiles.
// Bodies with placeholders take ONVIF_HTTP_XMLNS first; the fixed bodies carry
// their own envelope and go out as they stand.
#pragma once

// Templates keep the layout of the replies they print: laid out by hand.
// clang-format off

// The module's parameters: Sensitivity (%d), then the 22 x 18 layout.
#define ONVIF_ANALYTICS_MODULE_PARAMETERS(indent)                                                   \
    indent "<tt:Parameters>\n"                                                                     \
    indent "\t<tt:SimpleItem Name=\"Sensitivity\" Value=\"%d\"/>\n"                                \
    indent "\t<tt:ElementItem Name=\"Layout\">\n"                                                  \
    indent "\t\t<tt:CellLayout Columns=\"22\" Rows=\"18\">\n"                                      \
    indent "\t\t\t<tt:Transformation>\n"                                                           \
    indent "\t\t\t\t<tt:Translate x=\"-1.000000\" y=\"-1.000000\"/>\n"                             \
    indent "\t\t\t\t<tt:Scale x=\"0.045455\" y=\"-0.055556\"/>\n"                                  \
    indent "\t\t\t</tt:Transformation>\n"                                                          \
    indent "\t\t</tt:CellLayout>\n"                                                                \
    indent "\t</tt:ElementItem>\n"                                                                 \
    indent "</tt:Parameters>\n"

// The rule's parameters: MinCount (literal), then ActiveCells (%s).
#define ONVIF_ANALYTICS_RULE_PARAMETERS(indent, minCount)                                           \
    indent "<tt:Parameters>\n"                                                                     \
    indent "\t<tt:SimpleItem Name=\"MinCount\" Value=\"" minCount "\"/>\n"                          \
    indent "\t<tt:SimpleItem Name=\"AlarmOnDelay\" Value=\"1000\"/>\n"                             \
    indent "\t<tt:SimpleItem Name=\"AlarmOffDelay\" Value=\"1000\"/>\n"                            \
    indent "\t<tt:SimpleItem Name=\"ActiveCells\" Value=\"%s\"/>\n"                                \
    indent "</tt:Parameters>\n"

// The content of the analytics configuration "VideoAnalytics_1" (in a
// profile and in GetVideoAnalyticsConfigurations): Sensitivity (%d), then
// ActiveCells (%s). `minCount` is a literal.
#define ONVIF_ANALYTICS_CONFIGURATION_CONTENT(indent, minCount)                                     \
    indent "<tt:Name>VideoAnalytics1</tt:Name>\n"                                                  \
    indent "<tt:UseCount>6</tt:UseCount>\n"                                                        \
    indent "<tt:AnalyticsEngineConfiguration>\n"                                                   \
    indent "\t<tt:AnalyticsModule Name=\"MyCellMotionModule\" Type=\"tt:CellMotionEngine\">\n"     \
    ONVIF_ANALYTICS_MODULE_PARAMETERS(indent "\t\t")                                               \
    indent "\t</tt:AnalyticsModule>\n"                                                             \
    indent "</tt:AnalyticsEngineConfiguration>\n"                                                  \
    indent "<tt:RuleEngineConfiguration>\n"                                                        \
    indent "\t<tt:Rule Name=\"MyCellMotionDetectorRule\" Type=\"tt:CellMotionDetector\">\n"        \
    ONVIF_ANALYTICS_RULE_PARAMETERS(indent "\t\t", minCount)                                       \
    indent "\t</tt:Rule>\n"                                                                        \
    indent "</tt:RuleEngineConfiguration>\n"

// ONVIF_HTTP_XMLNS, Sensitivity, ActiveCells.
inline constexpr char ONVIF_HTTP_GET_VIDEOANALYTICSCONFIGURATIONS[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope %s\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<trt:GetVideoAnalyticsConfigurationsResponse>\n"
    "\t\t\t<trt:Configurations token=\"VideoAnalytics_1\">\n"
    ONVIF_ANALYTICS_CONFIGURATION_CONTENT("\t\t\t\t", "5")
    "\t\t\t</trt:Configurations>\n"
    "\t\t</trt:GetVideoAnalyticsConfigurationsResponse>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\r\n";

// ONVIF_HTTP_XMLNS, Sensitivity.
inline constexpr char ONVIF_HTP_GET_ANALYTICSMODULES[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope %s\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<tan:GetAnalyticsModulesResponse>\n"
    "\t\t\t<tan:AnalyticsModule Name=\"MyCellMotionModule\" Type=\"tt:CellMotionEngine\">\n"
    ONVIF_ANALYTICS_MODULE_PARAMETERS("\t\t\t\t")
    "\t\t\t</tan:AnalyticsModule>\n"
    "\t\t</tan:GetAnalyticsModulesResponse>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\r\n";

// ONVIF_HTTP_XMLNS, ActiveCells.
inline constexpr char ONVIF_HTTP_GET_RULES[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope %s\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<tan:GetRulesResponse>\n"
    "\t\t\t<tan:Rule Name=\"MyCellMotionDetectorRule\" Type=\"tt:CellMotionDetector\">\n"
    ONVIF_ANALYTICS_RULE_PARAMETERS("\t\t\t\t", "4")
    "\t\t\t</tan:Rule>\n"
    "\t\t</tan:GetRulesResponse>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\r\n";

// The three set replies: ONVIF_HTTP_XMLNS.
inline constexpr char ONVIF_HTTP_SetVideoAnalyticsConfigurations_BODY[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope %s\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<trt:SetVideoAnalyticsConfigurationResponse></trt:SetVideoAnalyticsConfigurationResponse>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\r\n";

// The start tag of the envelope has no closing ">" here, so the text put in for %s has to bring
// both the namespace declarations and that ">"; without it the Body tag would land inside an
// unfinished tag and the reply would not parse. That text must also declare the SOAP-ENV and tan
// prefixes, since nothing in this body does. Unlike the media reply above, which answers under
// trt, this one answers under tan. The response element stays empty: it acknowledges the change
// but doesn't echo the new Sensitivity, which a client can see through GetAnalyticsModules.
inline constexpr char ONVIF_HTTP_ModifyAnalyticsModules_BODY[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope %s\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<tan:ModifyAnalyticsModulesResponse></tan:ModifyAnalyticsModulesResponse>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\r\n";

// Differs from the ModifyAnalyticsModules reply only in the name of the response element, so a
// change to the envelope layout belongs in both. The %s is the sole conversion and this is a
// format string: a literal percent sign added to the text would have to be written as "%%", and a
// second placeholder would need a matching argument wherever the body is printed. The empty
// element carries no ActiveCells back; the mask in force is reported by the GetRules body instead.
inline constexpr char ONVIF_HTTP_ModifyRules_BODY[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope %s\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<tan:ModifyRulesResponse></tan:ModifyRulesResponse>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\r\n";

// Fixed.
inline constexpr char ONVIF_HTTP_SupportedRules_BODY[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope"
    " xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\""
    " xmlns:SOAP-ENC=\"http://www.w3.org/2003/05/soap-encoding\""
    " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
    " xmlns:xs=\"http://www.w3.org/2001/XMLSchema\""
    " xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\""
    " xmlns:wsa5=\"http://www.w3.org/2005/08/addressing\""
    " xmlns:tt=\"http://www.onvif.org/ver10/schema\""
    " xmlns:tanae=\"http://www.onvif.org/ver20/analytics/wsdl/AnalyticsEngineBinding\""
    " xmlns:tanre=\"http://www.onvif.org/ver20/analytics/wsdl/RuleEngineBinding\""
    " xmlns:tan=\"http://www.onvif.org/ver20/analytics/wsdl\""
    " xmlns:axt=\"http://www.onvif.org/ver20/analytics\""
    " xmlns:ter=\"http://www.onvif.org/ver10/error\""
    " xmlns:tns1=\"http://www.onvif.org/ver10/topics\">\n"
    "\t<SOAP-ENV:Header></SOAP-ENV:Header>\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<tan:GetSupportedRulesResponse>\n"
    "\t\t\t<tan:SupportedRules>\n"
    "\t\t\t\t<tt:RuleContentSchemaLocation>http://www.w3.org/2001/XMLSchema</tt:RuleContentSchemaLocation>\n"
    "\t\t\t\t<tt:RuleDescription Name=\"tt:CellMotionDetector\">\n"
    "\t\t\t\t\t<tt:Parameters>\n"
    "\t\t\t\t\t\t<tt:SimpleItemDescription Name=\"MinCount\" Type=\"xs:integer\"/>\n"
    "\t\t\t\t\t\t<tt:SimpleItemDescription Name=\"AlarmOnDelay\" Type=\"xs:integer\"/>\n"
    "\t\t\t\t\t\t<tt:SimpleItemDescription Name=\"AlarmOffDelay\" Type=\"xs:integer\"/>\n"
    "\t\t\t\t\t\t<tt:SimpleItemDescription Name=\"ActiveCells\" Type=\"xs:base64Binary\"/>\n"
    "\t\t\t\t\t</tt:Parameters>\n"
    "\t\t\t\t\t<tt:Messages IsProperty=\"true\">\n"
    "\t\t\t\t\t\t<tt:Source>\n"
    "\t\t\t\t\t\t\t<tt:SimpleItemDescription Name=\"VideoSource\" Type=\"tt:ReferenceToken\"/>\n"
    "\t\t\t\t\t\t\t<tt:SimpleItemDescription Name=\"RuleName\" Type=\"xs:string\"/>\n"
    "\t\t\t\t\t\t</tt:Source>\n"
    "\t\t\t\t\t\t<tt:Data>\n"
    "\t\t\t\t\t\t\t<tt:SimpleItemDescription Name=\"State\" Type=\"xs:boolean\"/>\n"
    "\t\t\t\t\t\t</tt:Data>\n"
    "\t\t\t\t\t\t<tt:ParentTopic>tns1:RuleEngine/CellMotionDetector/Motion</tt:ParentTopic>\n"
    "\t\t\t\t\t</tt:Messages>\n"
    "\t\t\t\t</tt:RuleDescription>\n"
    "\t\t\t</tan:SupportedRules>\n"
    "\t\t</tan:GetSupportedRulesResponse>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\r\n";

// Fixed.
inline constexpr char ONVIF_HTTP_SupportedAnalyticsModules_BODY[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<s:Envelope"
    " xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\""
    " xmlns:e=\"http://www.w3.org/2003/05/soap-encoding\""
    " xmlns:wsa=\"http://www.w3.org/2005/08/addressing\""
    " xmlns:xs=\"http://www.w3.org/2001/XMLSchema\""
    " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
    " xmlns:wsaw=\"http://www.w3.org/2006/05/addressing/wsdl\""
    " xmlns:wsnt=\"http://docs.oasis-open.org/wsn/b-2\""
    " xmlns:wstop=\"http://docs.oasis-open.org/wsn/t-1\""
    " xmlns:wsntw=\"http://docs.oasis-open.org/wsn/bw-2\""
    " xmlns:wsrf-rw=\"http://docs.oasis-open.org/wsrf/rw-2\""
    " xmlns:wsrf-r=\"http://docs.oasis-open.org/wsrf/r-2\""
    " xmlns:wsrf-bf=\"http://docs.oasis-open.org/wsrf/bf-2\""
    " xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\""
    " xmlns:wsoap12=\"http://schemas.xmlsoap.org/wsdl/soap12/\""
    " xmlns:http=\"http://schemas.xmlsoap.org/wsdl/http/\""
    " xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\""
    " xmlns:wsadis=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\""
    " xmlns:tt=\"http://www.onvif.org/ver10/schema\""
    " xmlns:tns1=\"http://www.onvif.org/ver10/topics\""
    " xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\""
    " xmlns:trt=\"http://www.onvif.org/ver10/media/wsdl\""
    " xmlns:tev=\"http://www.onvif.org/ver10/events/wsdl\""
    " xmlns:timg=\"http://www.onvif.org/ver20/imaging/wsdl\""
    " xmlns:tst=\"http://www.onvif.org/ver10/storage/wsdl\""
    " xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\""
    " xmlns:tr2=\"http://www.onvif.org/ver20/media/wsdl\""
    " xmlns:tptz=\"http://www.onvif.org/ver20/ptz/wsdl\""
    " xmlns:tan=\"http://www.onvif.org/ver20/analytics/wsdl\""
    " xmlns:axt=\"http://www.onvif.org/ver20/analytics\""
    " xmlns:tmd=\"http://www.onvif.org/ver10/deviceIO/wsdl\""
    " xmlns:ter=\"http://www.onvif.org/ver10/error\">\n"
    "\t<s:Header></s:Header>\n"
    "\t<s:Body>\n"
    "\t\t<tan:GetSupportedAnalyticsModulesResponse>\n"
    "\t\t\t<tan:SupportedAnalyticsModules>\n"
    "\t\t\t\t<tt:AnalyticsModuleDescription Name=\"tt:CellMotionEngine\">\n"
    "\t\t\t\t\t<tt:Parameters>\n"
    "\t\t\t\t\t\t<tt:SimpleItemDescription Name=\"Sensitivity\" Type=\"xs:integer\"/>\n"
    "\t\t\t\t\t\t<tt:ElementItemDescription Name=\"Layout\" Type=\"tt:CellLayout\"/>\n"
    "\t\t\t\t\t</tt:Parameters>\n"
    "\t\t\t\t\t<tt:Messages IsProperty=\"true\">\n"
    "\t\t\t\t\t\t<tt:Source>\n"
    "\t\t\t\t\t\t\t<tt:SimpleItemDescription Name=\"VideoSourceConfigurationToken\" Type=\"tt:ReferenceToken\"/>\n"
    "\t\t\t\t\t\t\t<tt:SimpleItemDescription Name=\"VideoAnalyticsConfigurationToken\" Type=\"tt:ReferenceToken\"/>\n"
    "\t\t\t\t\t\t\t<tt:SimpleItemDescription Name=\"Rule\" Type=\"xs:string\"/>\n"
    "\t\t\t\t\t\t</tt:Source>\n"
    "\t\t\t\t\t\t<tt:Data>\n"
    "\t\t\t\t\t\t\t<tt:SimpleItemDescription Name=\"IsMotion\" Type=\"xs:boolean\"/>\n"
    "\t\t\t\t\t\t</tt:Data>\n"
    "\t\t\t\t\t\t<tt:ParentTopic>tns1:RuleEngine/CellMotionDetector/Motion</tt:ParentTopic>\n"
    "\t\t\t\t\t</tt:Messages>\n"
    "\t\t\t\t</tt:AnalyticsModuleDescription>\n"
    "\t\t\t</tan:SupportedAnalyticsModules>\n"
    "\t\t</tan:GetSupportedAnalyticsModulesResponse>\n"
    "\t</s:Body>\n"
    "</s:Envelope>\r\n";

// The envelope start of the privacy-mask extension replies. The extension's
// own namespaces (tnsn, extwsd, extxsd) sit under the camera maker's
// extension host.
#define ONVIF_HTTP_HK_ENVELOPE_START                                                                \
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"                                                 \
    "<env:Envelope"                                                                                \
    " xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\""                                       \
    " xmlns:soapenc=\"http://www.w3.org/2003/05/soap-encoding\""                                   \
    " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""                                     \
    " xmlns:xs=\"http://www.w3.org/2001/XMLSchema\""                                               \
    " xmlns:tt=\"http://www.onvif.org/ver10/schema\""                                              \
    " xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\""                                        \
    " xmlns:trt=\"http://www.onvif.org/ver10/media/wsdl\""                                         \
    " xmlns:timg=\"http://www.onvif.org/ver20/imaging/wsdl\""                                      \
    " xmlns:tev=\"http://www.onvif.org/ver10/events/wsdl\""                                        \
    " xmlns:tptz=\"http://www.onvif.org/ver20/ptz/wsdl\""                                          \
    " xmlns:tan=\"http://www.onvif.org/ver20/analytics/wsdl\""                                     \
    " xmlns:tst=\"http://www.onvif.org/ver10/storage/wsdl\""                                       \
    " xmlns:ter=\"http://www.onvif.org/ver10/error\""                                              \
    " xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\""                                        \
    " xmlns:tns1=\"http://www.onvif.org/ver10/topics\""                                            \
    " xmlns:tmd=\"http://www.onvif.org/ver10/deviceIO/wsdl\""                                      \
    " xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\""                                              \
    " xmlns:wsoap12=\"http://schemas.xmlsoap.org/wsdl/soap12/\""                                    \
    " xmlns:http=\"http://schemas.xmlsoap.org/wsdl/http/\""                                         \
    " xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\""                                 \
    " xmlns:wsadis=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\""                           \
    " xmlns:wsnt=\"http://docs.oasis-open.org/wsn/b-2\""                                           \
    " xmlns:wsa=\"http://www.w3.org/2005/08/addressing\""                                          \
    " xmlns:wstop=\"http://docs.oasis-open.org/wsn/t-1\""                                          \
    " xmlns:wsrf-bf=\"http://docs.oasis-open.org/wsrf/bf-2\""                                      \
    " xmlns:wsntw=\"http://docs.oasis-open.org/wsn/bw-2\""                                         \
    " xmlns:wsrf-rw=\"http://docs.oasis-open.org/wsrf/rw-2\""                                      \
    " xmlns:wsaw=\"http://www.w3.org/2006/05/addressing/wsdl\""                                    \
    " xmlns:wsrf-r=\"http://docs.oasis-open.org/wsrf/r-2\""                                        \
    " xmlns:trc=\"http://www.onvif.org/ver10/recording/wsdl\""                                     \
    " xmlns:tse=\"http://www.onvif.org/ver10/search/wsdl\""                                        \
    " xmlns:trp=\"http://www.onvif.org/ver10/replay/wsdl\""                                        \
    " xmlns:tnsn=\"http://ext.example.com/2011/event/topics\""                              \
    " xmlns:extwsd=\"http://ext.example.com/onvif/ext/ver10/wsdl\""                               \
    " xmlns:extxsd=\"http://ext.example.com/onvif/ext/ver10/schema\""                             \
    " xmlns:tas=\"http://www.onvif.org/ver10/advancedsecurity/wsdl\">\n"

// Fixed.
inline constexpr char ONVIF_HTTP_HK_MaskOptions_BODY[] =
    ONVIF_HTTP_HK_ENVELOPE_START
    "\t<env:Body>\n"
    "\t\t<extwsd:GetPrivacyMaskOptionsResponse>\n"
    "\t\t\t<extwsd:PrivacyMaskOptions>\n"
    "\t\t\t\t<extxsd:MaximumNumberOfAreas>4</extxsd:MaximumNumberOfAreas>\n"
    "\t\t\t\t<extxsd:Position>\n"
    "\t\t\t\t\t<extxsd:XRange><tt:Min>-1.000000</tt:Min><tt:Max>1.000000</tt:Max></extxsd:XRange>\n"
    "\t\t\t\t\t<extxsd:YRange><tt:Min>-1.000000</tt:Min><tt:Max>1.000000</tt:Max></extxsd:YRange>\n"
    "\t\t\t\t</extxsd:Position>\n"
    "\t\t\t</extwsd:PrivacyMaskOptions>\n"
    "\t\t</extwsd:GetPrivacyMaskOptionsResponse>\n"
    "\t</env:Body>\n"
    "</env:Envelope>\r\n";

// Fixed.
inline constexpr char ONVIF_HTTP_HK_PrivacyMask_BODY[] =
    ONVIF_HTTP_HK_ENVELOPE_START
    "\t<env:Body>\n"
    "\t\t<extwsd:GetPrivacyMasksResponse></extwsd:GetPrivacyMasksResponse>\n"
    "\t</env:Body>\n"
    "</env:Envelope>\r\n";

// clang-format on
