// Reply templates of the date and time actions (printf formats; the first %s
// completes the envelope start tag with ONVIF_HTTP_XMLNS). Used by date_time.cpp.
#pragma once

// Templates keep the layout of the replies they print: laid out by hand.
// clang-format off

// xmlns, DateTimeType, DaylightSavings, TZ, UTC hour/minute/second,
// UTC year/month/day, local hour/minute/second, local year/month/day.
inline constexpr char ONVIF_HTTP_DATE_TIME_BODY[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope %s\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<tds:GetSystemDateAndTimeResponse>\n"
    "\t\t\t<tds:SystemDateAndTime>\n"
    "\t\t\t\t<tt:DateTimeType>%s</tt:DateTimeType>\n"
    "\t\t\t\t<tt:DaylightSavings>%s</tt:DaylightSavings>\n"
    "\t\t\t\t<tt:TimeZone>\n"
    "\t\t\t\t\t<tt:TZ>%s</tt:TZ>\n"
    "\t\t\t\t</tt:TimeZone>\n"
    "\t\t\t\t<tt:UTCDateTime>\n"
    "\t\t\t\t\t<tt:Time>\n"
    "\t\t\t\t\t\t<tt:Hour>%d</tt:Hour>\n"
    "\t\t\t\t\t\t<tt:Minute>%d</tt:Minute>\n"
    "\t\t\t\t\t\t<tt:Second>%d</tt:Second>\n"
    "\t\t\t\t\t</tt:Time>\n"
    "\t\t\t\t\t<tt:Date>\n"
    "\t\t\t\t\t\t<tt:Year>%d</tt:Year>\n"
    "\t\t\t\t\t\t<tt:Month>%d</tt:Month>\n"
    "\t\t\t\t\t\t<tt:Day>%d</tt:Day>\n"
    "\t\t\t\t\t</tt:Date>\n"
    "\t\t\t\t</tt:UTCDateTime>\n"
    "\t\t\t\t<tt:LocalDateTime>\n"
    "\t\t\t\t\t<tt:Time>\n"
    "\t\t\t\t\t\t<tt:Hour>%d</tt:Hour>\n"
    "\t\t\t\t\t\t<tt:Minute>%d</tt:Minute>\n"
    "\t\t\t\t\t\t<tt:Second>%d</tt:Second>\n"
    "\t\t\t\t\t</tt:Time>\n"
    "\t\t\t\t\t<tt:Date>\n"
    "\t\t\t\t\t\t<tt:Year>%d</tt:Year>\n"
    "\t\t\t\t\t\t<tt:Month>%d</tt:Month>\n"
    "\t\t\t\t\t\t<tt:Day>%d</tt:Day>\n"
    "\t\t\t\t\t</tt:Date>\n"
    "\t\t\t\t</tt:LocalDateTime>\n"
    "\t\t\t</tds:SystemDateAndTime>\n"
    "\t\t</tds:GetSystemDateAndTimeResponse>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\n";

// xmlns.
inline constexpr char ONVIF_HTTP_SET_SYSTEMDATEANDTIME[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope %s\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<tds:SetSystemDateAndTimeResponse></tds:SetSystemDateAndTimeResponse>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\n";
