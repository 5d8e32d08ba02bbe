// Imaging service: GetImagingSettings, GetOptions, SetImagingSettings and
// GetMoveOptions (the adapters are services/imaging/imaging_device.h).
// Called by the handler table.
#pragma once

#include <string>

#include "services/imaging/imaging_device.h"

struct XmlDetail;

// The Brightness, ColorSaturation, Contrast and Sharpness of the request's
// ImagingSettings, each an xs:float in 0..255 (the fraction is dropped).
// 0, or -1 when one is not such a number or the request holds a setting the
// camera does not have (*change then holds what came before).
int XmlParser_SetImagingSettings(const XmlDetail *detail, ImageAttrChange *change);

int OnvifAction_GetImagingSettings(std::string *reply, XmlDetail *detail, const char *body);
int OnvifAction_GetOptions(std::string *reply, XmlDetail *detail, const char *body);
int OnvifAction_SetImagimgSetting(std::string *reply, XmlDetail *detail, const char *body);
int OnvifAction_GetMoveOptions(std::string *reply, XmlDetail *detail, const char *body);
