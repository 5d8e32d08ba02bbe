"""Imaging service (/onvif/Imaging): image settings and their options."""

from . import Row, xml_of

I = "/onvif/Imaging"
SOURCE = "<timg:VideoSourceToken>VideoSource_1</timg:VideoSourceToken>"

ROWS = [
    Row("GetServiceCapabilities", "<timg:GetServiceCapabilities/>", I, name="GetServiceCapabilities imaging"),
    Row("GetImagingSettings", "<timg:GetImagingSettings>%s</timg:GetImagingSettings>" % SOURCE, I),
    Row("GetOptions", "<timg:GetOptions>%s</timg:GetOptions>" % SOURCE, I),
    Row("GetMoveOptions", "<timg:GetMoveOptions>%s</timg:GetMoveOptions>" % SOURCE, I),
    # The settings just read written back.
    Row("SetImagingSettings",
        lambda replies: "<timg:SetImagingSettings>%s%s<timg:ForcePersistence>true</timg:ForcePersistence>"
        "</timg:SetImagingSettings>" % (SOURCE, xml_of(replies["GetImagingSettings"], "ImagingSettings")), I),
]
