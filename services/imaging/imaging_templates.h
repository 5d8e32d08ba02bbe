// Reply bodies of the imaging service: the image settings, their ranges, the
// empty SetImagingSettings answer and the focus move ranges. Used by
// services/imaging/imaging.cpp. Every body takes ONVIF_HTTP_XMLNS first.
#pragma once

// Templates keep the layout of the replies they print: laid out by hand.
// clang-format off

// Brightness, ColorSaturation, Contrast, Sharpness (%d each).
inline constexpr char ONVIF_HTTP_IMAGE_SET_BODY[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope %s\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<timg:GetImagingSettingsResponse>\n"
    "\t\t\t<timg:ImagingSettings>\n"
    "\t\t\t\t<tt:Brightness>%d</tt:Brightness>\n"
    "\t\t\t\t<tt:ColorSaturation>%d</tt:ColorSaturation>\n"
    "\t\t\t\t<tt:Contrast>%d</tt:Contrast>\n"
    "\t\t\t\t<tt:Sharpness>%d</tt:Sharpness>\n"
    "\t\t\t</timg:ImagingSettings>\n"
    "\t\t</timg:GetImagingSettingsResponse>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\r\n";

// Goes out with no camera read, so the ranges are literals that must agree with the code that
// checks a Set: the 0 to 255 here is the range ReadSetting accepts through kAttrMax, and the four
// elements are the names IsCameraSetting lets through. Changing a range or adding a setting here
// alone would offer clients values that SetImagingSettings then refuses.
inline constexpr char ONVIF_HTTP_GET_OPTIONS_BODY[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope %s\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<timg:GetOptionsResponse>\n"
    "\t\t\t<timg:ImagingOptions>\n"
    "\t\t\t\t<tt:Brightness><tt:Min>0</tt:Min><tt:Max>255</tt:Max></tt:Brightness>\n"
    "\t\t\t\t<tt:ColorSaturation><tt:Min>0</tt:Min><tt:Max>255</tt:Max></tt:ColorSaturation>\n"
    "\t\t\t\t<tt:Contrast><tt:Min>0</tt:Min><tt:Max>255</tt:Max></tt:Contrast>\n"
    "\t\t\t\t<tt:Sharpness><tt:Min>0</tt:Min><tt:Max>255</tt:Max></tt:Sharpness>\n"
    "\t\t\t</timg:ImagingOptions>\n"
    "\t\t</timg:GetOptionsResponse>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\r\n";

// Sent only after RestOnvif_SetImageAttr returned 0; a refused value or a failed device write is
// answered with a fault instead. A request that names no setting also gets this reply, since with
// all four values at -1 neither attribute group is read or written.
inline constexpr char ONVIF_HTTP_SET_IMAGING_BODY[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope %s\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<timg:SetImagingSettingsResponse></timg:SetImagingSettingsResponse>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\r\n";

// Constant ranges, printed without asking the device. Absolute position runs from 0 to 1, while
// relative distance and continuous speed run from -1 to 1, as their sign carries the direction.
// The speeds of absolute and relative moves are magnitudes, so they start at 0.
inline constexpr char ONVIF_HTTP_GETMOVEOPTIONS[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope %s\n"
    "\t<SOAP-ENV:Body>\n"
    "\t\t<timg:GetMoveOptionsResponse>\n"
    "\t\t\t<timg:MoveOptions>\n"
    "\t\t\t\t<tt:Absolute>\n"
    "\t\t\t\t\t<tt:Position><tt:Min>0</tt:Min><tt:Max>1</tt:Max></tt:Position>\n"
    "\t\t\t\t\t<tt:Speed><tt:Min>0</tt:Min><tt:Max>1</tt:Max></tt:Speed>\n"
    "\t\t\t\t</tt:Absolute>\n"
    "\t\t\t\t<tt:Relative>\n"
    "\t\t\t\t\t<tt:Distance><tt:Min>-1</tt:Min><tt:Max>1</tt:Max></tt:Distance>\n"
    "\t\t\t\t\t<tt:Speed><tt:Min>0</tt:Min><tt:Max>1</tt:Max></tt:Speed>\n"
    "\t\t\t\t</tt:Relative>\n"
    "\t\t\t\t<tt:Continuous>\n"
    "\t\t\t\t\t<tt:Speed><tt:Min>-1</tt:Min><tt:Max>1</tt:Max></tt:Speed>\n"
    "\t\t\t\t</tt:Continuous>\n"
    "\t\t\t</timg:MoveOptions>\n"
    "\t\t</timg:GetMoveOptionsResponse>\n"
    "\t</SOAP-ENV:Body>\n"
    "</SOAP-ENV:Envelope>\r\n";
