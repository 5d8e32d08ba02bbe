"""Analytics (/onvif/Analytics, and the media1 analytics configuration): the cell motion
module and rule. GetPrivacyMasks and GetPrivacyMaskOptions are vendor actions that no
official schema describes; they have no rows here."""

from . import Row, xml_of

A = "/onvif/Analytics"
CONFIG = "<tan:ConfigurationToken>VideoAnalytics_1</tan:ConfigurationToken>"


def row(action, inner, **kw):
    return Row(action, "<tan:%s>%s</tan:%s>" % (action, inner, action), A, **kw)


ROWS = [
    Row("GetServiceCapabilities", "<tan:GetServiceCapabilities/>", A, name="GetServiceCapabilities analytics"),
    row("GetSupportedAnalyticsModules", CONFIG),
    row("GetAnalyticsModules", CONFIG),
    row("GetSupportedRules", CONFIG),
    row("GetRules", CONFIG),
    # What was read, written back.
    Row("ModifyAnalyticsModules", lambda replies: "<tan:ModifyAnalyticsModules>%s%s</tan:ModifyAnalyticsModules>"
        % (CONFIG, xml_of(replies["GetAnalyticsModules"], "AnalyticsModule")), A),
    Row("ModifyRules", lambda replies: "<tan:ModifyRules>%s%s</tan:ModifyRules>"
        % (CONFIG, xml_of(replies["GetRules"], "Rule")), A),
    Row("GetVideoAnalyticsConfigurations", "<trt:GetVideoAnalyticsConfigurations/>", "/onvif/Media"),
    Row("SetVideoAnalyticsConfiguration", lambda replies: "<trt:SetVideoAnalyticsConfiguration>%s"
        "<trt:ForcePersistence>true</trt:ForcePersistence></trt:SetVideoAnalyticsConfiguration>"
        % xml_of(replies["GetVideoAnalyticsConfigurations"], "Configurations", "trt:Configuration"), "/onvif/Media"),
]
