"""Device service: identity, capabilities, services, scopes, date and time, network."""

from . import Row, attr_of, text_of, texts_of

SCOPE = "onvif://www.onvif.org/"

ROWS = [
    Row("GetDeviceInformation", "<tds:GetDeviceInformation/>", auth=False),
    Row("GetCapabilities", "<tds:GetCapabilities><tds:Category>All</tds:Category></tds:GetCapabilities>"),
    Row("GetServices", "<tds:GetServices><tds:IncludeCapability>true</tds:IncludeCapability></tds:GetServices>"),
    Row("GetServiceCapabilities", "<tds:GetServiceCapabilities/>", name="GetServiceCapabilities device"),
    Row("GetServiceCapabilities", "<tr2:GetServiceCapabilities/>", path="/onvif/Media20",
        name="GetServiceCapabilities media2"),
    Row("GetScopes", "<tds:GetScopes/>", auth=False),
    # A new name with the camera's own city, as a client sends the configurable scopes back.
    Row("SetScopes",
        lambda replies: "<tds:SetScopes><tds:Scopes>%sname/Virtual%%20Camera</tds:Scopes>"
        "<tds:Scopes>%s</tds:Scopes></tds:SetScopes>"
        % (SCOPE, next(s for s in texts_of(replies["GetScopes"], "ScopeItem")
                       if s.startswith(SCOPE + "location/city/")))),
    Row("GetSystemDateAndTime", "<tds:GetSystemDateAndTime/>", auth=False),
    Row("SetSystemDateAndTime",
        "<tds:SetSystemDateAndTime><tds:DateTimeType>Manual</tds:DateTimeType>"
        "<tds:DaylightSavings>false</tds:DaylightSavings>"
        "<tds:TimeZone><tt:TZ>CST-8:00:00</tt:TZ></tds:TimeZone>"
        "<tds:UTCDateTime><tt:Time><tt:Hour>10</tt:Hour><tt:Minute>20</tt:Minute><tt:Second>30</tt:Second></tt:Time>"
        "<tt:Date><tt:Year>2024</tt:Year><tt:Month>5</tt:Month><tt:Day>17</tt:Day></tt:Date></tds:UTCDateTime>"
        "</tds:SetSystemDateAndTime>"),
    Row("GetNetworkInterfaces", "<tds:GetNetworkInterfaces/>"),
    Row("GetDNS", "<tds:GetDNS/>", auth=False),
    Row("GetNetworkDefaultGateway", "<tds:GetNetworkDefaultGateway/>"),
    Row("GetHostname", "<tds:GetHostname/>"),
    Row("GetNTP", "<tds:GetNTP/>"),
    Row("GetNetworkProtocols", "<tds:GetNetworkProtocols/>"),
    Row("GetDiscoveryMode", "<tds:GetDiscoveryMode/>"),
    # The camera's own settings written back, so that the camera stays where it was.
    Row("SetNetworkDefaultGateway",
        lambda replies: "<tds:SetNetworkDefaultGateway><tds:IPv4Address>%s</tds:IPv4Address>"
        "</tds:SetNetworkDefaultGateway>" % text_of(replies["GetNetworkDefaultGateway"], "IPv4Address")),
    Row("SetNetworkInterfaces",
        lambda replies: "<tds:SetNetworkInterfaces><tds:InterfaceToken>%s</tds:InterfaceToken>"
        "<tds:NetworkInterface><tt:Enabled>true</tt:Enabled><tt:IPv4><tt:Enabled>true</tt:Enabled>"
        "<tt:Manual><tt:Address>%s</tt:Address><tt:PrefixLength>%s</tt:PrefixLength></tt:Manual>"
        "<tt:DHCP>%s</tt:DHCP></tt:IPv4></tds:NetworkInterface></tds:SetNetworkInterfaces>"
        % ((attr_of(replies["GetNetworkInterfaces"], "NetworkInterfaces", "token"),)
           + tuple(text_of(replies["GetNetworkInterfaces"], n) for n in ("Address", "PrefixLength", "DHCP")))),
    Row("SystemReboot", "<tds:SystemReboot/>"),
]

