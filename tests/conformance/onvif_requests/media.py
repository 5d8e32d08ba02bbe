"""Media service (media1, /onvif/Media): profiles, stream and snapshot URIs, video encoders,
video sources and audio."""

from . import Row, xml_of

M = "/onvif/Media"


def tokened(action, element, token):
    return "<trt:%s><trt:%s>%s</trt:%s></trt:%s>" % (action, element, token, element, action)


ROWS = [
    Row("GetServiceCapabilities", "<trt:GetServiceCapabilities/>", M, name="GetServiceCapabilities media"),
    Row("GetProfiles", "<trt:GetProfiles/>", M),
    # The profile filter reads an unprefixed ProfileToken: the default namespace form.
    Row("GetProfile", '<GetProfile xmlns="http://www.onvif.org/ver10/media/wsdl">'
        "<ProfileToken>CH01_sub</ProfileToken></GetProfile>", M),
    Row("GetProfile", tokened("GetProfile", "ProfileToken", "CH01"), M, name="GetProfile prefixed"),
    Row("GetStreamUri",
        "<trt:GetStreamUri><trt:StreamSetup><tt:Stream>RTP-Unicast</tt:Stream><tt:Transport>"
        "<tt:Protocol>RTSP</tt:Protocol></tt:Transport></trt:StreamSetup>"
        "<trt:ProfileToken>CH01</trt:ProfileToken></trt:GetStreamUri>", M),
    Row("GetSnapshotUri", tokened("GetSnapshotUri", "ProfileToken", "CH01"), M),
    Row("GetVideoSources", "<trt:GetVideoSources/>", M),
    Row("GetVideoSourceConfiguration",
        tokened("GetVideoSourceConfiguration", "ConfigurationToken", "VideoSourceConfig_1_1"), M),
    Row("GetVideoSourceConfigurations", "<trt:GetVideoSourceConfigurations/>", M),
    Row("GetAudioSources", "<trt:GetAudioSources/>", M),
    Row("GetAudioSourceConfigurations", "<trt:GetAudioSourceConfigurations/>", M),
    Row("GetAudioEncoderConfiguration",
        tokened("GetAudioEncoderConfiguration", "ConfigurationToken", "AudioEncoderToken_1"), M),
    Row("GetAudioEncoderConfigurations", "<trt:GetAudioEncoderConfigurations/>", M),
    Row("GetAudioEncoderConfigurationOptions",
        tokened("GetAudioEncoderConfigurationOptions", "ConfigurationToken", "AudioEncoderToken_1"), M),
    Row("GetVideoEncoderConfiguration",
        tokened("GetVideoEncoderConfiguration", "ConfigurationToken", "VideoEncoderToken_1_1_1"), M),
    Row("GetVideoEncoderConfigurations", "<trt:GetVideoEncoderConfigurations/>", M),
    Row("GetVideoEncoderConfigurationOptions",
        tokened("GetVideoEncoderConfigurationOptions", "ConfigurationToken", "VideoEncoderToken_1_1_1"), M),
    # The main stream's configuration written back unchanged.
    Row("SetVideoEncoderConfiguration",
        lambda replies: "<trt:SetVideoEncoderConfiguration>%s<trt:ForcePersistence>true</trt:ForcePersistence>"
        "</trt:SetVideoEncoderConfiguration>" % xml_of(replies["GetVideoEncoderConfiguration"], "Configuration"),
        M),
    Row("AddVideoEncoderConfiguration",
        "<trt:AddVideoEncoderConfiguration><trt:ProfileToken>CH01</trt:ProfileToken>"
        "<trt:ConfigurationToken>VideoEncoderToken_1_1_1</trt:ConfigurationToken></trt:AddVideoEncoderConfiguration>", M),
    Row("SetSynchronizationPoint", tokened("SetSynchronizationPoint", "ProfileToken", "CH01"), M),
]
