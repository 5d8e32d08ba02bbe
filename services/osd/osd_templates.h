// Reply bodies of the OSD actions (media and media2 alike): the OSD list and
// its items, the empty Set and Delete answers, the new token of CreateOSD and
// the fixed options. Used by services/osd/osd.cpp. Every body takes
// ONVIF_HTTP_XMLNS first; "prefix" is the media service's, trt or tr2.
#pragma once

// Templates keep the layout of the replies they print: laid out by hand.
// clang-format off

// prefix, the three items (text slot, date/time, extra text; "" for a slot
// that is off), prefix.
inline constexpr char ONVIF_HTTP_GET_OSD_2_BODY[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope %s\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<%s:GetOSDsResponse>\n"
    "%s%s%s"
    "\t\t</%s:GetOSDsResponse>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\r\n";

// As ONVIF_HTTP_GET_OSD_2_BODY, for GetOSD.
inline constexpr char ONVIF_HTTP_GetOsd_BODY[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope %s\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<%s:GetOSDResponse>\n"
    "%s%s%s"
    "\t\t</%s:GetOSDResponse>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\r\n";

// What every item starts with after its start tag: the source, the type and
// the position (x, y: %f).
#define ONVIF_OSD_ITEM_PLACE                                                                     \
    "\t\t\t\t<tt:VideoSourceConfigurationToken>VideoSourceConfig_1_1</tt:VideoSourceConfigurationToken>\n" \
    "\t\t\t\t<tt:Type>Text</tt:Type>\n"                                                         \
    "\t\t\t\t<tt:Position>\n"                                                                  \
    "\t\t\t\t\t<tt:Type>Custom</tt:Type>\n"                                                   \
    "\t\t\t\t\t<tt:Pos x=\"%f\" y=\"%f\"></tt:Pos>\n"                                       \
    "\t\t\t\t</tt:Position>\n"                                                                 \
    "\t\t\t\t<tt:TextString>\n"

// A text slot: prefix, plural mark ("s" or ""), slot ("ChannelOSD" or
// "MultiOSD"), x, y (%f), FontSize (%d), the text (escaped), prefix, plural.
inline constexpr char ONVIF_HTTP_GET_OSD_TOKEN_1[] =
    "\t\t\t<%s:OSD%s token=\"OSDToken_%s\">\n"
    ONVIF_OSD_ITEM_PLACE
    "\t\t\t\t\t<tt:Type>Plain</tt:Type>\n"
    "\t\t\t\t\t<tt:FontSize>%d</tt:FontSize>\n"
    "\t\t\t\t\t<tt:PlainText>%s</tt:PlainText>\n"
    "\t\t\t\t\t<tt:Extension><tt:ChannelName>true</tt:ChannelName></tt:Extension>\n"
    "\t\t\t\t</tt:TextString>\n"
    "\t\t\t</%s:OSD%s>\n";

// The date/time slot: prefix, plural mark, x, y (%f), DateFormat, TimeFormat,
// FontSize (%d), prefix, plural.
inline constexpr char ONVIF_HTTP_GET_OSD_TOKEN_2[] =
    "\t\t\t<%s:OSD%s token=\"OSDToken_DateTimeOSD\">\n"
    ONVIF_OSD_ITEM_PLACE
    "\t\t\t\t\t<tt:Type>DateAndTime</tt:Type>\n"
    "\t\t\t\t\t<tt:DateFormat>%s</tt:DateFormat>\n"
    "\t\t\t\t\t<tt:TimeFormat>%s</tt:TimeFormat>\n"
    "\t\t\t\t\t<tt:FontSize>%d</tt:FontSize>\n"
    "\t\t\t\t\t<tt:Extension><tt:ChannelName>false</tt:ChannelName></tt:Extension>\n"
    "\t\t\t\t</tt:TextString>\n"
    "\t\t\t</%s:OSD%s>\n";

#undef ONVIF_OSD_ITEM_PLACE

// prefix twice.
inline constexpr char ONVIF_HTTP_SET_OSD_2_BODY[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope %s\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<%s:SetOSDResponse></%s:SetOSDResponse>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\r\n";

// prefix, prefix, the new token, prefix, prefix.
inline constexpr char ONVIF_HTTP_Create_OSD_BODY[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope %s\n"
    "\t<SOAP-ENV:Header></SOAP-ENV:Header>\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<%s:CreateOSDResponse>\n"
    "\t\t\t<%s:OSDToken>%s</%s:OSDToken>\n"
    "\t\t</%s:CreateOSDResponse>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\r\n";

// prefix twice.
inline constexpr char ONVIF_HTTP_Delete_OSD_BODY[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope %s\n"
    "\t<SOAP-ENV:Header></SOAP-ENV:Header>\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<%s:DeleteOSDResponse></%s:DeleteOSDResponse>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\r\n";

// prefix four times.
inline constexpr char ONVIF_HTTP_GET_OSDOPTIONS[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope %s\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<%s:GetOSDOptionsResponse>\n"
    "\t\t\t<%s:OSDOptions>\n"
    "\t\t\t\t<tt:MaximumNumberOfOSDs Total=\"3\" PlainText=\"2\" DateAndTime=\"1\"></tt:MaximumNumberOfOSDs>\n"
    "\t\t\t\t<tt:Type>Text</tt:Type>\n"
    "\t\t\t\t<tt:PositionOption>Custom</tt:PositionOption>\n"
    "\t\t\t\t<tt:TextOption>\n"
    "\t\t\t\t\t<tt:Type>Plain</tt:Type>\n"
    "\t\t\t\t\t<tt:Type>Date</tt:Type>\n"
    "\t\t\t\t\t<tt:Type>Time</tt:Type>\n"
    "\t\t\t\t\t<tt:Type>DateAndTime</tt:Type>\n"
    "\t\t\t\t\t<tt:FontSizeRange><tt:Min>1</tt:Min><tt:Max>5</tt:Max></tt:FontSizeRange>\n"
    "\t\t\t\t\t<tt:DateFormat>yyyy-MM-dd</tt:DateFormat>\n"
    "\t\t\t\t\t<tt:DateFormat>MM-dd-yyyy</tt:DateFormat>\n"
    "\t\t\t\t\t<tt:DateFormat>dd-MM-yyyy</tt:DateFormat>\n"
    "\t\t\t\t\t<tt:TimeFormat>HH:mm:ss</tt:TimeFormat>\n"
    "\t\t\t\t\t<tt:TimeFormat>hh:mm:ss tt</tt:TimeFormat>\n"
    "\t\t\t\t</tt:TextOption>\n"
    "\t\t\t</%s:OSDOptions>\n"
    "\t\t</%s:GetOSDOptionsResponse>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\r\n";
