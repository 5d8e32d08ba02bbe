// Reply and notification texts of the event service: the subscription,
// pull-point and topic answers, the notification message fragments shared
// by pull points and Notify, and the Notify request itself. Used by the
// event handlers and the notification delivery. Every %s is filled with an
// escaped text; times are UTC "YYYY-MM-DDThh:mm:ssZ".
#pragma once

// Templates keep the layout of the texts they print: laid out by hand.
// clang-format off

// WS-BaseNotification and WS-Topics addresses used by several texts.
#define EVENT_WSN_NOTIFY_ACTION "http://docs.oasis-open.org/wsn/bw-2/NotificationConsumer/Notify"
// A macro and not a constant, because the templates join it with the string literals around it at
// compile time. It fills the Dialect attribute of the topics in both notification message
// templates and is listed again in ONVIF_HTTP_GetEventProperties, so the dialect the camera
// announces and the one it sends change together. The message templates are format strings: a '%'
// in this text would be read as a conversion and shift the time, operation and value arguments
// that follow. The quotes around the attribute value belong to the templates, not to this text.
#define EVENT_TOPIC_SIMPLE "http://docs.oasis-open.org/wsn/t-1/TopicExpression/Simple"

// ONVIF_HTTP_XMLNS, subscription address, CurrentTime, TerminationTime.
inline constexpr char ONVIF_HTTP_SUBSCRIBE[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope %s\n"
    "\t<SOAP-ENV:Header>\n"
    "\t\t<wsa5:Action SOAP-ENV:mustUnderstand=\"true\">"
    "http://docs.oasis-open.org/wsn/bw-2/NotificationProducer/SubscribeResponse</wsa5:Action>\n"
    "\t</SOAP-ENV:Header>\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<wsnt:SubscribeResponse>\n"
    "\t\t\t<wsnt:SubscriptionReference>\n"
    "\t\t\t\t<wsa5:Address>%s</wsa5:Address>\n"
    "\t\t\t</wsnt:SubscriptionReference>\n"
    "\t\t\t<wsnt:CurrentTime>%s</wsnt:CurrentTime>\n"
    "\t\t\t<wsnt:TerminationTime>%s</wsnt:TerminationTime>\n"
    "\t\t</wsnt:SubscribeResponse>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\r\n";

// ONVIF_HTTP_XMLNS, TerminationTime, CurrentTime.
inline constexpr char ONVIF_HTTP_RENEW[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope %s\n"
    "\t<SOAP-ENV:Header>\n"
    "\t\t<wsa5:Action SOAP-ENV:mustUnderstand=\"true\">"
    "http://docs.oasis-open.org/wsn/bw-2/SubscriptionManager/RenewResponse</wsa5:Action>\n"
    "\t</SOAP-ENV:Header>\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<wsnt:RenewResponse>\n"
    "\t\t\t<wsnt:TerminationTime>%s</wsnt:TerminationTime>\n"
    "\t\t\t<wsnt:CurrentTime>%s</wsnt:CurrentTime>\n"
    "\t\t</wsnt:RenewResponse>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\r\n";

// ONVIF_HTTP_XMLNS.
inline constexpr char ONVIF_HTTP_UNSUBSCRIBE[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope %s\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<wsnt:UnsubscribeResponse></wsnt:UnsubscribeResponse>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\r\n";

// ONVIF_HTTP_XMLNS, pull-point address, CurrentTime, TerminationTime.
inline constexpr char ONVIF_HTTP_CreatePullPointSubscription[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope %s\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<tev:CreatePullPointSubscriptionResponse>\n"
    "\t\t\t<tev:SubscriptionReference>\n"
    "\t\t\t\t<wsa5:Address>%s</wsa5:Address>\n"
    "\t\t\t</tev:SubscriptionReference>\n"
    "\t\t\t<wsnt:CurrentTime>%s</wsnt:CurrentTime>\n"
    "\t\t\t<wsnt:TerminationTime>%s</wsnt:TerminationTime>\n"
    "\t\t</tev:CreatePullPointSubscriptionResponse>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\r\n";

// ONVIF_HTTP_XMLNS, CurrentTime, TerminationTime, the notification
// messages (possibly none).
inline constexpr char ONVIF_HTTP_PullMessage_BODY[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope %s\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<tev:PullMessagesResponse>\n"
    "\t\t\t<tev:CurrentTime>%s</tev:CurrentTime>\n"
    "\t\t\t<tev:TerminationTime>%s</tev:TerminationTime>\n"
    "%s"
    "\t\t</tev:PullMessagesResponse>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\r\n";

// ONVIF_HTTP_XMLNS.
inline constexpr char ONVIF_HTTP_PullPointSetSynchronizationPoint[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope %s\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<tev:SetSynchronizationPointResponse></tev:SetSynchronizationPointResponse>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\r\n";

// Two messages: time, operation, State value; time, operation, IsMotion value.
inline constexpr char ONVIF_HTTP_NOTIFY_MSG_MOTION[] =
    "\t\t\t<wsnt:NotificationMessage>\n"
    "\t\t\t\t<wsnt:Topic Dialect=\"" EVENT_TOPIC_SIMPLE "\">tns1:VideoSource/MotionAlarm</wsnt:Topic>\n"
    "\t\t\t\t<wsnt:Message>\n"
    "\t\t\t\t\t<tt:Message UtcTime=\"%s\" PropertyOperation=\"%s\">\n"
    "\t\t\t\t\t\t<tt:Source>\n"
    "\t\t\t\t\t\t\t<tt:SimpleItem Name=\"VideoSourceToken\" Value=\"VideoSource_1\"/>\n"
    "\t\t\t\t\t\t</tt:Source>\n"
    "\t\t\t\t\t\t<tt:Data>\n"
    "\t\t\t\t\t\t\t<tt:SimpleItem Name=\"State\" Value=\"%s\"/>\n"
    "\t\t\t\t\t\t</tt:Data>\n"
    "\t\t\t\t\t</tt:Message>\n"
    "\t\t\t\t</wsnt:Message>\n"
    "\t\t\t</wsnt:NotificationMessage>\n"
    "\t\t\t<wsnt:NotificationMessage>\n"
    "\t\t\t\t<wsnt:Topic Dialect=\"" EVENT_TOPIC_SIMPLE "\">tns1:RuleEngine/CellMotionDetector/Motion</wsnt:Topic>\n"
    "\t\t\t\t<wsnt:Message>\n"
    "\t\t\t\t\t<tt:Message UtcTime=\"%s\" PropertyOperation=\"%s\">\n"
    "\t\t\t\t\t\t<tt:Source>\n"
    "\t\t\t\t\t\t\t<tt:SimpleItem Name=\"VideoSourceConfigurationToken\" Value=\"VideoSourceConfig_1_1\"/>\n"
    "\t\t\t\t\t\t\t<tt:SimpleItem Name=\"VideoAnalyticsConfigurationToken\" Value=\"VideoAnalytics_1\"/>\n"
    "\t\t\t\t\t\t\t<tt:SimpleItem Name=\"Rule\" Value=\"CellMotionDetector\"/>\n"
    "\t\t\t\t\t\t</tt:Source>\n"
    "\t\t\t\t\t\t<tt:Data>\n"
    "\t\t\t\t\t\t\t<tt:SimpleItem Name=\"IsMotion\" Value=\"%s\"/>\n"
    "\t\t\t\t\t\t</tt:Data>\n"
    "\t\t\t\t\t</tt:Message>\n"
    "\t\t\t\t</wsnt:Message>\n"
    "\t\t\t</wsnt:NotificationMessage>\n";

// One message: time, operation, IsTamper value.
inline constexpr char ONVIF_HTTP_NOTIFY_MSG_HIDE[] =
    "\t\t\t<wsnt:NotificationMessage>\n"
    "\t\t\t\t<wsnt:Topic Dialect=\"" EVENT_TOPIC_SIMPLE "\">tns1:RuleEngine/TamperDetector/Tamper</wsnt:Topic>\n"
    "\t\t\t\t<wsnt:Message>\n"
    "\t\t\t\t\t<tt:Message UtcTime=\"%s\" PropertyOperation=\"%s\">\n"
    "\t\t\t\t\t\t<tt:Source>\n"
    "\t\t\t\t\t\t\t<tt:SimpleItem Name=\"VideoSourceConfigurationToken\" Value=\"VideoSourceConfig_1_1\"/>\n"
    "\t\t\t\t\t\t\t<tt:SimpleItem Name=\"TamperWindowIndex\" Value=\"0\"/>\n"
    "\t\t\t\t\t\t</tt:Source>\n"
    "\t\t\t\t\t\t<tt:Data>\n"
    "\t\t\t\t\t\t\t<tt:SimpleItem Name=\"IsTamper\" Value=\"%s\"/>\n"
    "\t\t\t\t\t\t</tt:Data>\n"
    "\t\t\t\t\t</tt:Message>\n"
    "\t\t\t\t</wsnt:Message>\n"
    "\t\t\t</wsnt:NotificationMessage>\n";

// The head of a Notify POST: path, host, port, body length.
inline constexpr char ONVIF_HTTP_NOTIFY_HEADER[] =
    "POST /%s HTTP/1.1\r\n"
    "Host: %s:%d\r\n"
    "User-Agent: gSOAP/2.8\r\n"
    "Content-Type: application/soap+xml; charset=utf-8; action=\"" EVENT_WSN_NOTIFY_ACTION "\"\r\n"
    "Content-Length: %d\r\n"
    "Connection: close\r\n"
    "SOAPAction: \"" EVENT_WSN_NOTIFY_ACTION "\"\r\n"
    "\r\n";

// The Notify envelope: host, port, path of wsa5:To; the messages.
inline constexpr char ONVIF_HTTP_NOTIFY_BODY[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope"
    " xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\""
    " xmlns:SOAP-ENC=\"http://www.w3.org/2003/05/soap-encoding\""
    " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
    " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
    " xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\""
    " xmlns:wsa5=\"http://www.w3.org/2005/08/addressing\""
    " xmlns:xmime=\"http://tempuri.org/xmime.xsd\""
    " xmlns:xop=\"http://www.w3.org/2004/08/xop/include\""
    " xmlns:wsbf2=\"http://docs.oasis-open.org/wsrf/bf-2\""
    " xmlns:wstop=\"http://docs.oasis-open.org/wsn/t-1\""
    " xmlns:tt=\"http://www.onvif.org/ver10/schema\""
    " xmlns:wsr2=\"http://docs.oasis-open.org/wsrf/r-2\""
    " xmlns:tev=\"http://www.onvif.org/ver10/events/wsdl\""
    " xmlns:depsm=\"http://www.onvif.org/ver10/events/wsdl/PausableSubscriptionManagerBinding\""
    " xmlns:wsnt=\"http://docs.oasis-open.org/wsn/b-2\""
    " xmlns:desm=\"http://www.onvif.org/ver10/events/wsdl/SubscriptionManagerBinding\""
    " xmlns:ter=\"http://www.onvif.org/ver10/error\""
    " xmlns:tns1=\"http://www.onvif.org/ver10/topics\""
    " xmlns:decpp=\"http://www.onvif.org/ver10/events/wsdl/CreatePullPointBinding\""
    " xmlns:dee=\"http://www.onvif.org/ver10/events/wsdl/EventBinding\""
    " xmlns:denc=\"http://www.onvif.org/ver10/events/wsdl/NotificationConsumerBinding\""
    " xmlns:denf=\"http://www.onvif.org/ver10/events/wsdl/NotificationProducerBinding\""
    " xmlns:depp=\"http://www.onvif.org/ver10/events/wsdl/PullPointBinding\""
    " xmlns:depps=\"http://www.onvif.org/ver10/events/wsdl/PullPointSubscriptionBinding\">\n"
    "\t<SOAP-ENV:Header>\n"
    "\t\t<wsa5:To SOAP-ENV:mustUnderstand=\"true\">http://%s:%d/%s</wsa5:To>\n"
    "\t\t<wsa5:Action SOAP-ENV:mustUnderstand=\"true\">" EVENT_WSN_NOTIFY_ACTION "</wsa5:Action>\n"
    "\t</SOAP-ENV:Header>\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<wsnt:Notify>\n"
    "%s"
    "\t\t</wsnt:Notify>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\r\n";

// The fixed topic description: the motion and tamper topics the camera
// sends, with the items its messages carry, and the digital input and
// relay topics of the product line; the topic expression and message
// content dialects.
inline constexpr char ONVIF_HTTP_GetEventProperties[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope"
    " xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\""
    " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
    " xmlns:wsa5=\"http://www.w3.org/2005/08/addressing\""
    " xmlns:wsnt=\"http://docs.oasis-open.org/wsn/b-2\""
    " xmlns:wstop=\"http://docs.oasis-open.org/wsn/t-1\""
    " xmlns:tt=\"http://www.onvif.org/ver10/schema\""
    " xmlns:tev=\"http://www.onvif.org/ver10/events/wsdl\""
    " xmlns:tns1=\"http://www.onvif.org/ver10/topics\">\n"
    "\t<SOAP-ENV:Header>\n"
    "\t\t<wsa5:Action SOAP-ENV:mustUnderstand=\"true\">"
    "http://www.onvif.org/ver10/events/wsdl/EventPortType/GetEventPropertiesResponse</wsa5:Action>\n"
    "\t</SOAP-ENV:Header>\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<tev:GetEventPropertiesResponse>\n"
    "\t\t\t<tev:TopicNamespaceLocation>http://www.onvif.org/onvif/ver10/topics/topicns.xml</tev:TopicNamespaceLocation>\n"
    "\t\t\t<wsnt:FixedTopicSet>true</wsnt:FixedTopicSet>\n"
    "\t\t\t<wstop:TopicSet>\n"
    "\t\t\t\t<tns1:Device>\n"
    "\t\t\t\t\t<Trigger>\n"
    "\t\t\t\t\t\t<DigitalInput wstop:topic=\"true\">\n"
    "\t\t\t\t\t\t\t<tt:MessageDescription IsProperty=\"true\">\n"
    "\t\t\t\t\t\t\t\t<tt:Source>\n"
    "\t\t\t\t\t\t\t\t\t<tt:SimpleItemDescription Name=\"InputToken\" Type=\"tt:ReferenceToken\"/>\n"
    "\t\t\t\t\t\t\t\t</tt:Source>\n"
    "\t\t\t\t\t\t\t\t<tt:Data>\n"
    "\t\t\t\t\t\t\t\t\t<tt:SimpleItemDescription Name=\"LogicalState\" Type=\"xsd:boolean\"/>\n"
    "\t\t\t\t\t\t\t\t</tt:Data>\n"
    "\t\t\t\t\t\t\t</tt:MessageDescription>\n"
    "\t\t\t\t\t\t</DigitalInput>\n"
    "\t\t\t\t\t\t<Relay wstop:topic=\"true\">\n"
    "\t\t\t\t\t\t\t<tt:MessageDescription IsProperty=\"true\">\n"
    "\t\t\t\t\t\t\t\t<tt:Source>\n"
    "\t\t\t\t\t\t\t\t\t<tt:SimpleItemDescription Name=\"RelayToken\" Type=\"tt:ReferenceToken\"/>\n"
    "\t\t\t\t\t\t\t\t</tt:Source>\n"
    "\t\t\t\t\t\t\t\t<tt:Data>\n"
    "\t\t\t\t\t\t\t\t\t<tt:SimpleItemDescription Name=\"LogicalState\" Type=\"tt:RelayLogicalState\"/>\n"
    "\t\t\t\t\t\t\t\t</tt:Data>\n"
    "\t\t\t\t\t\t\t</tt:MessageDescription>\n"
    "\t\t\t\t\t\t</Relay>\n"
    "\t\t\t\t\t</Trigger>\n"
    "\t\t\t\t</tns1:Device>\n"
    "\t\t\t\t<tns1:VideoSource>\n"
    "\t\t\t\t\t<MotionAlarm wstop:topic=\"true\">\n"
    "\t\t\t\t\t\t<tt:MessageDescription IsProperty=\"true\">\n"
    "\t\t\t\t\t\t\t<tt:Source>\n"
    "\t\t\t\t\t\t\t\t<tt:SimpleItemDescription Name=\"VideoSourceToken\" Type=\"tt:ReferenceToken\"/>\n"
    "\t\t\t\t\t\t\t</tt:Source>\n"
    "\t\t\t\t\t\t\t<tt:Data>\n"
    "\t\t\t\t\t\t\t\t<tt:SimpleItemDescription Name=\"State\" Type=\"xsd:boolean\"/>\n"
    "\t\t\t\t\t\t\t</tt:Data>\n"
    "\t\t\t\t\t\t</tt:MessageDescription>\n"
    "\t\t\t\t\t</MotionAlarm>\n"
    "\t\t\t\t</tns1:VideoSource>\n"
    "\t\t\t\t<tns1:RuleEngine>\n"
    "\t\t\t\t\t<CellMotionDetector>\n"
    "\t\t\t\t\t\t<Motion wstop:topic=\"true\">\n"
    "\t\t\t\t\t\t\t<tt:MessageDescription IsProperty=\"true\">\n"
    "\t\t\t\t\t\t\t\t<tt:Source>\n"
    "\t\t\t\t\t\t\t\t\t<tt:SimpleItemDescription Name=\"VideoSourceConfigurationToken\" Type=\"tt:ReferenceToken\"/>\n"
    "\t\t\t\t\t\t\t\t\t<tt:SimpleItemDescription Name=\"VideoAnalyticsConfigurationToken\" Type=\"tt:ReferenceToken\"/>\n"
    "\t\t\t\t\t\t\t\t\t<tt:SimpleItemDescription Name=\"Rule\" Type=\"xsd:string\"/>\n"
    "\t\t\t\t\t\t\t\t</tt:Source>\n"
    "\t\t\t\t\t\t\t\t<tt:Data>\n"
    "\t\t\t\t\t\t\t\t\t<tt:SimpleItemDescription Name=\"IsMotion\" Type=\"xsd:boolean\"/>\n"
    "\t\t\t\t\t\t\t\t</tt:Data>\n"
    "\t\t\t\t\t\t\t</tt:MessageDescription>\n"
    "\t\t\t\t\t\t</Motion>\n"
    "\t\t\t\t\t</CellMotionDetector>\n"
    "\t\t\t\t\t<TamperDetector>\n"
    "\t\t\t\t\t\t<Tamper wstop:topic=\"true\">\n"
    "\t\t\t\t\t\t\t<tt:MessageDescription IsProperty=\"true\">\n"
    "\t\t\t\t\t\t\t\t<tt:Source>\n"
    "\t\t\t\t\t\t\t\t\t<tt:SimpleItemDescription Name=\"VideoSourceConfigurationToken\" Type=\"tt:ReferenceToken\"/>\n"
    "\t\t\t\t\t\t\t\t\t<tt:SimpleItemDescription Name=\"TamperWindowIndex\" Type=\"xsd:int\"/>\n"
    "\t\t\t\t\t\t\t\t</tt:Source>\n"
    "\t\t\t\t\t\t\t\t<tt:Data>\n"
    "\t\t\t\t\t\t\t\t\t<tt:SimpleItemDescription Name=\"IsTamper\" Type=\"xsd:boolean\"/>\n"
    "\t\t\t\t\t\t\t\t</tt:Data>\n"
    "\t\t\t\t\t\t\t</tt:MessageDescription>\n"
    "\t\t\t\t\t\t</Tamper>\n"
    "\t\t\t\t\t</TamperDetector>\n"
    "\t\t\t\t</tns1:RuleEngine>\n"
    "\t\t\t</wstop:TopicSet>\n"
    "\t\t\t<wsnt:TopicExpressionDialect>http://docs.oasis-open.org/wsn/t-1/TopicExpression/Concrete</wsnt:TopicExpressionDialect>\n"
    "\t\t\t<wsnt:TopicExpressionDialect>http://www.onvif.org/ver10/tev/topicExpression/ConcreteSet</wsnt:TopicExpressionDialect>\n"
    "\t\t\t<wsnt:TopicExpressionDialect>" EVENT_TOPIC_SIMPLE "</wsnt:TopicExpressionDialect>\n"
    "\t\t\t<tev:MessageContentFilterDialect>http://www.onvif.org/ver10/tev/messageContentFilter/ItemFilter</tev:MessageContentFilterDialect>\n"
    "\t\t\t<tev:MessageContentSchemaLocation>http://www.onvif.org/onvif/ver10/schema/onvif.xsd</tev:MessageContentSchemaLocation>\n"
    "\t\t</tev:GetEventPropertiesResponse>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\r\n";
