// Reply texts of GetStreamUri and GetSnapshotUri (media1 and media2) and the
// HTTP replies of the snapshot download. Used by media_uri.cpp and
// snapshot.cpp.
#pragma once

// Templates keep the layout of the replies they print: laid out by hand.
// clang-format off

// Stream URL: host (escaped, IPv6 in brackets), RTSP port, path.
inline constexpr char ONVIF_MEDIA_STREAM_URL[] = "rtsp://%s:%d/%s?dev=1";
// Snapshot URL: host, web server port, stream (device numbering).
inline constexpr char ONVIF_MEDIA_SNAPSHOT_URL[] = "http://%s:%d/onvif/GetSnapshot?stream=%d";

// ONVIF_HTTP_XMLNS, the URL (escaped).
inline constexpr char ONVIF_HTTP_GET_STREAM_URI_1_BODY[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope %s\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<trt:GetStreamUriResponse>\n"
    "\t\t\t<trt:MediaUri>\n"
    "\t\t\t\t<tt:Uri>%s</tt:Uri>\n"
    "\t\t\t\t<tt:InvalidAfterConnect>false</tt:InvalidAfterConnect>\n"
    "\t\t\t\t<tt:InvalidAfterReboot>false</tt:InvalidAfterReboot>\n"
    "\t\t\t\t<tt:Timeout>PT00H00M05S</tt:Timeout>\n"
    "\t\t\t</trt:MediaUri>\n"
    "\t\t</trt:GetStreamUriResponse>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\r\n";

inline constexpr char ONVIF_HTTP_GET_STREAM_URI_2_BODY[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope %s\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<tr2:GetStreamUriResponse>\n"
    "\t\t\t<tr2:Uri>%s</tr2:Uri>\n"
    "\t\t</tr2:GetStreamUriResponse>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\r\n";

inline constexpr char ONVIF_HTTP_GetSnapshotUri_BODY[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope %s\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<trt:GetSnapshotUriResponse>\n"
    "\t\t\t<trt:MediaUri>\n"
    "\t\t\t\t<tt:Uri>%s</tt:Uri>\n"
    "\t\t\t\t<tt:InvalidAfterConnect>true</tt:InvalidAfterConnect>\n"
    "\t\t\t\t<tt:InvalidAfterReboot>true</tt:InvalidAfterReboot>\n"
    "\t\t\t\t<tt:Timeout>PT0S</tt:Timeout>\n"
    "\t\t\t</trt:MediaUri>\n"
    "\t\t</trt:GetSnapshotUriResponse>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\r\n";

inline constexpr char ONVIF_HTTP_GetSnapshotUri_BODY2[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope %s\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<tr2:GetSnapshotUriResponse>\n"
    "\t\t\t<tr2:Uri>%s</tr2:Uri>\n"
    "\t\t</tr2:GetSnapshotUriResponse>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\r\n";

// The picture's head: its length in bytes (%d).
inline constexpr char ONVIF_HTTP_SNAPSHOT_HEAD[] =
    "HTTP/1.1 200 OK\r\n"
    "Server: gSOAP/2.8\r\n"
    "Content-Type: image/jpeg\r\n"
    "Content-Length: %d\r\n"
    "Connection: close\r\n"
    "\r\n";

// A stream the camera does not have: no picture is asked for.
inline constexpr char ONVIF_HTTP_SNAPSHOT_404[] =
    "HTTP/1.1 404 Not Found\r\n"
    "Server: gSOAP/2.8\r\n"
    "Content-Type: text/plain\r\n"
    "Content-Length: 16\r\n"
    "Connection: close\r\n"
    "\r\n"
    "no such stream\r\n";

// clang-format on
