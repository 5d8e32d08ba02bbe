"""Media2 service (/onvif/Media20): profiles, stream and snapshot URIs, encoder and source
configurations."""

from . import Row, xml_of

M2 = "/onvif/Media20"


def row(action, body, **kw):
    return Row(action, body, M2, name=action + " media2", **kw)


ROWS = [
    row("GetProfiles", "<tr2:GetProfiles><tr2:Type>All</tr2:Type></tr2:GetProfiles>"),
    row("GetStreamUri", "<tr2:GetStreamUri><tr2:Protocol>RTSP</tr2:Protocol>"
        "<tr2:ProfileToken>Profile2_1_1_1</tr2:ProfileToken></tr2:GetStreamUri>"),
    row("GetSnapshotUri", "<tr2:GetSnapshotUri><tr2:ProfileToken>Profile2_1_1_2</tr2:ProfileToken></tr2:GetSnapshotUri>"),
    row("GetVideoSourceConfigurations", "<tr2:GetVideoSourceConfigurations/>"),
    row("GetVideoEncoderConfigurations", "<tr2:GetVideoEncoderConfigurations/>"),
    row("GetVideoEncoderConfigurationOptions",
        "<tr2:GetVideoEncoderConfigurationOptions><tr2:ConfigurationToken>VideoEncoder2Token_1_1_1"
        "</tr2:ConfigurationToken></tr2:GetVideoEncoderConfigurationOptions>"),
    row("GetAudioSourceConfigurations", "<tr2:GetAudioSourceConfigurations/>"),
    row("GetAudioEncoderConfigurations", "<tr2:GetAudioEncoderConfigurations/>"),
    row("GetAudioEncoderConfigurationOptions", "<tr2:GetAudioEncoderConfigurationOptions/>"),
    # The main stream's configuration written back unchanged.
    row("SetVideoEncoderConfiguration",
        lambda replies: "<tr2:SetVideoEncoderConfiguration>%s</tr2:SetVideoEncoderConfiguration>"
        % xml_of(replies["GetVideoEncoderConfigurations media2"], "Configurations", "tr2:Configuration")),
    row("SetSynchronizationPoint",
        "<tr2:SetSynchronizationPoint><tr2:ProfileToken>Profile2_1_1_1</tr2:ProfileToken></tr2:SetSynchronizationPoint>"),
]
