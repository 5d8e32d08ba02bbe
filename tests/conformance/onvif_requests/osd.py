"""On-screen display through media1 (/onvif/Media) and media2 (/onvif/Media20)."""

from . import Row, text_of

SOURCE = "VideoSourceConfig_1_1"


def osd(prefix, token, text):
    return ('<%s:OSD token="%s"><tt:VideoSourceConfigurationToken>%s</tt:VideoSourceConfigurationToken>'
            "<tt:Type>Text</tt:Type><tt:Position><tt:Type>Custom</tt:Type>"
            '<tt:Pos x="-0.5" y="0.5"/></tt:Position><tt:TextString><tt:Type>Plain</tt:Type>'
            "<tt:FontSize>3</tt:FontSize><tt:PlainText>%s</tt:PlainText></tt:TextString></%s:OSD>"
            % (prefix, token, SOURCE, text, prefix))


def rows(prefix, path, suffix):
    def r(action, body):
        return Row(action, body, path, name=action + suffix)
    created = "CreateOSD" + suffix
    one = [] if prefix == "tr2" else [  # media2 has no GetOSD
        r("GetOSD", "<{0}:GetOSD><{0}:OSDToken>OSDToken_DateTimeOSD</{0}:OSDToken></{0}:GetOSD>".format(prefix))]
    return one + [
        r("GetOSDOptions", "<{0}:GetOSDOptions><{0}:ConfigurationToken>{1}</{0}:ConfigurationToken>"
          "</{0}:GetOSDOptions>".format(prefix, SOURCE)),
        r("GetOSDs", "<{0}:GetOSDs><{0}:ConfigurationToken>{1}</{0}:ConfigurationToken></{0}:GetOSDs>"
          .format(prefix, SOURCE)),
        r("CreateOSD", "<{0}:CreateOSD>{1}</{0}:CreateOSD>".format(prefix, osd(prefix, "OSD_new", "Conformance"))),
        r("SetOSD", lambda replies: "<{0}:SetOSD>{1}</{0}:SetOSD>".format(
            prefix, osd(prefix, text_of(replies[created], "OSDToken"), "Conformance A&amp;B"))),
        r("DeleteOSD", lambda replies: "<{0}:DeleteOSD><{0}:OSDToken>{1}</{0}:OSDToken></{0}:DeleteOSD>".format(
            prefix, text_of(replies[created], "OSDToken"))),
    ]


ROWS = rows("trt", "/onvif/Media", " media") + rows("tr2", "/onvif/Media20", " media2")
