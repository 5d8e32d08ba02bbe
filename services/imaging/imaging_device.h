// Image-attribute adapters of the configuration service: brightness,
// contrast, saturation and sharpness of "/BoardSys/Image/Attribute/Device0".
// Called by the imaging handlers.
#pragma once

#include <stdint.h>

// Brightness, contrast, colour saturation and sharpness as the camera keeps
// them (0..255).
struct ImageAttr {
    int32_t brightness;
    int32_t contrast;
    int32_t saturation;
    int32_t sharpness;
};

// What a SetImagingSettings asks to change: a value of -1 is left alone.
struct ImageAttrChange {
    int32_t brightness = -1;
    int32_t contrast = -1;
    int32_t saturation = -1;
    int32_t sharpness = -1;
};

// Two gets of "/BoardSys/Image/Attribute/Device0": Type 15 (brightness,
// saturation, contrast) and Type 4 (sharpness: its Level while Enable is
// set, else 0). 0, or -1 when either failed (values read before stay).
int RestOnvif_RequestImageAttr(ImageAttr *attr);
// Writes the values of `change` that are not -1: each attribute group it
// touches is read, changed and put back under the image-attribute lock.
// 0, or -1 when a read or a write failed.
int RestOnvif_SetImageAttr(const ImageAttrChange &change);
