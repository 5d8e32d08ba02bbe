"""The reply shapes the camera answers on purpose although the official schemas (26.06) do not
have them: this one list, each with its reason. Any other error the conformance tests find is a
fault of the daemon. Used by test_replies.py, test_templates.py and the zeep tests."""

import re
from dataclasses import dataclass


@dataclass(frozen=True)
class Deviation:
    name: str
    where: tuple  # the actions (request rows) and reply templates whose replies show it
    error: str    # regular expression matched against one error line of onvif_schemas
    reason: str


DEVIATIONS = [
    Deviation(
        name="events-capabilities-WSPullPointSupport",
        where=("GetServices", "ONVIF_HTTP_GET_SERVICE_BODY", "GetServiceCapabilities",
               "ONVIF_HTTP_SERVICE_CAPABILITIES_BODY+EVENTS"),
        error=r"tev:Capabilities: attribute WSPullPointSupport: no schema declares this name",
        reason="The event service's capabilities (its entry in GetServices and its "
               "GetServiceCapabilities) keep the WSPullPointSupport attribute "
               "that earlier releases of the events schema declared; recorders written against "
               "them look for it before they create a pull point. The schema's lax attribute "
               "wildcard accepts it; only the name check sees it."),
    Deviation(
        name="osd-text-extension-ChannelName",
        where=("GetOSDs", "GetOSD", "ONVIF_HTTP_GET_OSD_2_BODY", "ONVIF_HTTP_GetOsd_BODY"),
        error=r"tt:TextString/tt:Extension/tt:ChannelName: element \{http://www\.onvif\.org/ver10/schema\}"
              r"ChannelName: no schema declares this name",
        reason="Each text OSD carries tt:ChannelName in the extension of its TextString: true for "
               "the camera's channel-name slot, false for the others, so that recorders which "
               "know the camera can tell the channel name from an added text. The extension is "
               "a wildcard; clients that do not know the element skip it."),
    Deviation(
        name="media1-rate-control-mode",
        where=("GetProfiles", "GetProfile", "GetVideoEncoderConfigurations",
               "ONVIF_HTTP_PROFILES_BODY", "ONVIF_HTTP_PROFILE_1_BODY",
               "ONVIF_HTTP_GET_VIDEO_ENCODER_CONFIGURATIONS+ITEM"),
        error=r"Element '\{http://www\.onvif\.org/ver10/schema\}RateControl', attribute 'ConstantBitRate': "
              r"The attribute 'ConstantBitRate' is not allowed\.",
        reason="Media1 encoder configurations show the stream's rate control mode as the "
               "ConstantBitRate attribute that media2's rate control has, and a media1 "
               "SetVideoEncoderConfiguration reads it back (without it the stream keeps its "
               "mode). Media1's VideoRateControl declares no attributes; clients that do not "
               "know it skip it."),
    Deviation(
        name="media2-form-of-a-media1-action",
        where=("ONVIF_HTTP_GET_AUDIOENCODER_CONFIGURATION_2",),
        error=r"\{http://www\.onvif\.org/ver20/media/wsdl\}GetAudioEncoderConfigurationResponse",
        reason="GetAudioEncoderConfiguration is a media1 action; a request for it that is not in "
               "the media1 namespace is answered in the media2 form (media2 prefix, the media2 "
               "audio encoder token and configuration), which no media2 operation returns."),
    Deviation(
        name="privacy-mask-extension",
        where=("GetPrivacyMaskOptions", "GetPrivacyMasks",
               "ONVIF_HTTP_HK_MaskOptions_BODY", "ONVIF_HTTP_HK_PrivacyMask_BODY"),
        error=r"\{http://ext\.example\.com/onvif/ext/ver10/(wsdl|schema)\}",
        reason="GetPrivacyMasks and GetPrivacyMaskOptions belong to the camera maker's extension "
               "service, whose namespaces no official schema describes."),
]


def split(where, errors, deviations=DEVIATIONS):
    """(errors no deviation explains, names of the deviations that explained some) for the
    reply of one action or template `where`."""
    unexplained, used = [], set()
    for e in errors:
        hit = next((d for d in deviations if where in d.where and re.search(d.error, e)), None)
        if hit is None:
            unexplained.append(e)
        else:
            used.add(hit.name)
    return unexplained, used


def stale(checked, used, deviations=DEVIATIONS):
    """Deviations listed for an action or template that was checked but never seen in it:
    the reply changed and the list must follow."""
    return [d.name for d in deviations
            if d.name not in used and any(w in checked for w in d.where)]
