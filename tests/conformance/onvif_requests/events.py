"""Event service (/onvif/Events): topics, a pull point and a push subscription. The requests
to a pull point or subscription go to the address its creation answered."""

from . import Row, path_of

E = "/onvif/Events"
# Nobody listens there: the camera's notifications to it fail, which ends the subscription
# (the push tests use a consumer of their own).
CONSUMER = "http://127.0.0.1:9/conformance"
PULL = "CreatePullPointSubscription"

ROWS = [
    Row("GetServiceCapabilities", "<tev:GetServiceCapabilities/>", E, name="GetServiceCapabilities events"),
    Row("GetEventProperties", "<tev:GetEventProperties/>", E),
    Row(PULL, "<tev:CreatePullPointSubscription><tev:InitialTerminationTime>PT60S</tev:InitialTerminationTime>"
        "</tev:CreatePullPointSubscription>", E),
    Row("PullMessages", "<tev:PullMessages><tev:Timeout>PT1S</tev:Timeout><tev:MessageLimit>10</tev:MessageLimit>"
        "</tev:PullMessages>", lambda replies: path_of(replies[PULL])),
    Row("Renew", "<wsnt:Renew><wsnt:TerminationTime>PT60S</wsnt:TerminationTime></wsnt:Renew>",
        lambda replies: path_of(replies[PULL]), name="Renew pull point"),
    Row("SetSynchronizationPoint", "<tev:SetSynchronizationPoint/>", lambda replies: path_of(replies[PULL]),
        name="SetSynchronizationPoint pull point"),
    Row("Unsubscribe", "<wsnt:Unsubscribe/>", lambda replies: path_of(replies[PULL]), name="Unsubscribe pull point"),
    Row("Subscribe", "<wsnt:Subscribe><wsnt:ConsumerReference><wsa:Address>%s</wsa:Address>"
        "</wsnt:ConsumerReference><wsnt:InitialTerminationTime>PT60S</wsnt:InitialTerminationTime>"
        "</wsnt:Subscribe>" % CONSUMER, E),
    Row("Renew", "<wsnt:Renew><wsnt:TerminationTime>PT60S</wsnt:TerminationTime></wsnt:Renew>",
        lambda replies: path_of(replies["Subscribe"])),
    Row("Unsubscribe", "<wsnt:Unsubscribe/>", lambda replies: path_of(replies["Subscribe"])),
]
