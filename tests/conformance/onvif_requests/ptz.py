"""PTZ service (/onvif/ptz): node, configurations, presets and moves; and the focus move of
the imaging service."""

from . import Row, text_of

P = "/onvif/ptz"
PROFILE = "<tptz:ProfileToken>CH01</tptz:ProfileToken>"


def row(action, inner, **kw):
    return Row(action, "<tptz:%s>%s</tptz:%s>" % (action, inner, action), P, **kw)


ROWS = [
    Row("GetServiceCapabilities", "<tptz:GetServiceCapabilities/>", P, name="GetServiceCapabilities ptz"),
    row("GetNodes", ""),
    row("GetNode", "<tptz:NodeToken>ptz0</tptz:NodeToken>"),
    row("GetConfigurations", ""),
    row("GetConfiguration", "<tptz:PTZConfigurationToken>ptz0</tptz:PTZConfigurationToken>"),
    row("GetConfigurationOptions", "<tptz:ConfigurationToken>ptz0</tptz:ConfigurationToken>"),
    row("SetPreset", PROFILE + "<tptz:PresetName>Conformance</tptz:PresetName>"),
    row("GetPresets", PROFILE),
    Row("GotoPreset", lambda replies: "<tptz:GotoPreset>%s<tptz:PresetToken>%s</tptz:PresetToken></tptz:GotoPreset>"
        % (PROFILE, text_of(replies["SetPreset"], "PresetToken")), P),
    Row("RemovePreset", lambda replies: "<tptz:RemovePreset>%s<tptz:PresetToken>%s</tptz:PresetToken>"
        "</tptz:RemovePreset>" % (PROFILE, text_of(replies["SetPreset"], "PresetToken")), P),
    row("GetPresetTours", PROFILE),
    # The camera has no preset tours: no token names one.
    row("GetPresetTour", PROFILE + "<tptz:PresetTourToken>1</tptz:PresetTourToken>", fault=True),
    row("ContinuousMove", PROFILE + '<tptz:Velocity><tt:PanTilt x="0.5" y="0"/></tptz:Velocity>'
        "<tptz:Timeout>PT1S</tptz:Timeout>"),
    row("Stop", PROFILE + "<tptz:PanTilt>true</tptz:PanTilt><tptz:Zoom>true</tptz:Zoom>"),
    row("ContinuousMove", PROFILE + '<tptz:Velocity><tt:Zoom x="0.5"/></tptz:Velocity>', name="ContinuousMove zoom"),
    row("Stop", PROFILE + "<tptz:Zoom>true</tptz:Zoom>", name="Stop zoom"),
    Row("Move", "<timg:Move><timg:VideoSourceToken>VideoSource_1</timg:VideoSourceToken><timg:Focus>"
        "<tt:Continuous><tt:Speed>0.5</tt:Speed></tt:Continuous></timg:Focus></timg:Move>", "/onvif/Imaging"),
]
