"""The checker itself: the derived schema set loads offline (also in xmllint), and a table of
small replies shows which faults it catches, including those XSD validation lets through."""

import os
import subprocess
import tempfile
import unittest
from pathlib import Path

import deviations
import onvif_schemas

NS = ('xmlns:s="http://www.w3.org/2003/05/soap-envelope" xmlns:tds="http://www.onvif.org/ver10/device/wsdl" '
      'xmlns:tt="http://www.onvif.org/ver10/schema" xmlns:trt="http://www.onvif.org/ver10/media/wsdl" '
      'xmlns:tev="http://www.onvif.org/ver10/events/wsdl" xmlns:ter="http://www.onvif.org/ver10/error"')
TDS = "{http://www.onvif.org/ver10/device/wsdl}"


def env(body):
    return '<?xml version="1.0"?>\n<s:Envelope %s><s:Body>%s</s:Body></s:Envelope>' % (NS, body)


def fault(value, subcode="ter:NotAuthorized"):
    return env("<s:Fault><s:Code><s:Value>%s</s:Value><s:Subcode><s:Value>%s</s:Value></s:Subcode></s:Code>"
               '<s:Reason><s:Text xml:lang="en">refused</s:Text></s:Reason></s:Fault>' % (value, subcode))


DEVICE_INFO = ("<tds:GetDeviceInformationResponse><tds:Manufacturer>M</tds:Manufacturer><tds:Model>X</tds:Model>"
               "<tds:FirmwareVersion>1</tds:FirmwareVersion><tds:SerialNumber>2</tds:SerialNumber>"
               "<tds:HardwareId>3</tds:HardwareId></tds:GetDeviceInformationResponse>")


def capabilities(extension):
    return ("<tds:GetCapabilitiesResponse><tds:Capabilities><tt:Media><tt:XAddr>http://c/onvif/Media</tt:XAddr>"
            "<tt:StreamingCapabilities><tt:RTPMulticast>false</tt:RTPMulticast><tt:RTP_TCP>false</tt:RTP_TCP>"
            "<tt:RTP_RTSP_TCP>true</tt:RTP_RTSP_TCP></tt:StreamingCapabilities></tt:Media>"
            "<tt:Extension>%s</tt:Extension></tds:Capabilities></tds:GetCapabilitiesResponse>" % extension)


def services(media_attrs):
    return ("<tds:GetServicesResponse><tds:Service><tds:Namespace>http://www.onvif.org/ver10/media/wsdl</tds:Namespace>"
            "<tds:XAddr>http://c/onvif/Media</tds:XAddr><tds:Capabilities><trt:Capabilities %s>"
            "<trt:ProfileCapabilities MaximumNumberOfProfiles=\"64\"/><trt:StreamingCapabilities RTP_RTSP_TCP=\"true\"/>"
            "</trt:Capabilities></tds:Capabilities>"
            "<tds:Version><tt:Major>17</tt:Major><tt:Minor>6</tt:Minor></tds:Version></tds:Service>"
            "</tds:GetServicesResponse>" % media_attrs)


def event_properties(source):
    return ('<tev:GetEventPropertiesResponse xmlns:wsnt="http://docs.oasis-open.org/wsn/b-2" '
            'xmlns:wstop="http://docs.oasis-open.org/wsn/t-1" xmlns:tns1="http://www.onvif.org/ver10/topics">'
            "<tev:TopicNamespaceLocation>http://c/t.xml</tev:TopicNamespaceLocation>"
            "<wsnt:FixedTopicSet>true</wsnt:FixedTopicSet><wstop:TopicSet><tns1:VideoSource>"
            '<MotionAlarm wstop:topic="true"><tt:MessageDescription IsProperty="true">%s'
            "</tt:MessageDescription></MotionAlarm></tns1:VideoSource></wstop:TopicSet>"
            "<wsnt:TopicExpressionDialect>http://c/d</wsnt:TopicExpressionDialect>"
            "<tev:MessageContentFilterDialect>http://c/f</tev:MessageContentFilterDialect>"
            "<tev:MessageContentSchemaLocation>http://c/s.xsd</tev:MessageContentSchemaLocation>"
            "</tev:GetEventPropertiesResponse>" % source)


def analytics_modules(layout):
    return ('<tan:GetAnalyticsModulesResponse xmlns:tan="http://www.onvif.org/ver20/analytics/wsdl">'
            '<tan:AnalyticsModule Name="MyCellMotionModule" Type="tt:CellMotionEngine"><tt:Parameters>'
            '<tt:SimpleItem Name="Sensitivity" Value="60"/><tt:ElementItem Name="Layout">%s</tt:ElementItem>'
            '</tt:Parameters></tan:AnalyticsModule></tan:GetAnalyticsModulesResponse>' % layout)


CELL_LAYOUT = ('<tt:CellLayout Columns="22" Rows="18"><tt:Transformation><tt:Translate x="-1" y="-1"/>'
               '<tt:Scale x="0.045455" y="-0.055556"/></tt:Transformation></tt:CellLayout>')

DEVICE_IO = "<tt:DeviceIO><tt:XAddr>http://c/onvif/DeviceIO</tt:XAddr><tt:VideoSources>1</tt:VideoSources>" \
            "<tt:VideoOutputs>1</tt:VideoOutputs><tt:AudioSources>1</tt:AudioSources>" \
            "<tt:AudioOutputs>1</tt:AudioOutputs><tt:RelayOutputs>1</tt:RelayOutputs></tt:DeviceIO>"

# (what, reply, request element or None, expect a fault, part of an expected error or None)
CASES = [
    ("a valid reply", env(DEVICE_INFO), TDS + "GetDeviceInformation", False, None),
    ("a valid fault", fault("s:Sender"), None, True, None),
    ("a missing element", env(DEVICE_INFO.replace("<tds:Model>X</tds:Model>", "")), None, False,
     "Expected is ( {http://www.onvif.org/ver10/device/wsdl}Model )"),
    ("a value of the wrong type",
     env(capabilities(DEVICE_IO).replace("<tt:RTP_TCP>false", "<tt:RTP_TCP>no")), None, False,
     "'no' is not a valid value of the atomic type 'xs:boolean'"),
    # tt:DeviceIO ends in a lax wildcard: XSD accepts any element there.
    ("a misspelt element under a lax wildcard",
     env(capabilities(DEVICE_IO.replace("</tt:DeviceIO>", "<tt:RelayOuputs>1</tt:RelayOuputs></tt:DeviceIO>"))),
     None, False, "element {http://www.onvif.org/ver10/schema}RelayOuputs: no schema declares this name"),
    ("an element of a namespace no schema has",
     env(capabilities('<x:Vendor xmlns:x="http://vendor.example/ext">1</x:Vendor>')), None, False,
     "element {http://vendor.example/ext}Vendor: no schema of this namespace is loaded"),
    # ONVIF types take any attribute (lax): only the name check sees a misspelling.
    ("a misspelt attribute", env(services('SnapshotURI="true"')), None, False,
     "attribute SnapshotURI: no schema declares this name"),
    ("a capability of the wrong type in GetServices", env(services('SnapshotUri="yes"')), None, False,
     "'yes' is not a valid value of the atomic type 'xs:boolean'"),
    # The SOAP Body is a lax wildcard as well.
    ("a body element no schema declares",
     env(DEVICE_INFO.replace("GetDeviceInformationResponse", "GetDeviceInfoResponse")), None, False,
     "Body/{http://www.onvif.org/ver10/device/wsdl}GetDeviceInfoResponse: no schema declares this element"),
    ("the response of another operation", env(DEVICE_INFO), TDS + "GetScopes", False,
     "the response to {http://www.onvif.org/ver10/device/wsdl}GetScopes is "
     "{http://www.onvif.org/ver10/device/wsdl}GetScopesResponse"),
    # An analytics ElementItem holds an element named after its described type.
    ("a cell layout in an element item", env(analytics_modules(CELL_LAYOUT)), None, False, None),
    ("a misspelt cell layout", env(analytics_modules(CELL_LAYOUT.replace("CellLayout", "CellLayuot"))), None, False,
     "element {http://www.onvif.org/ver10/schema}CellLayuot: no schema declares this name"),
    ("a type's name outside an element item",
     env(capabilities('<tt:CellLayout Columns="22" Rows="18"/>')), None, False,
     "element {http://www.onvif.org/ver10/schema}CellLayout: no schema declares this name"),
    ("a fault code without its prefix", fault("Sender"), None, True, "Value"),
    ("a fault subcode whose prefix is not declared", fault("s:Sender", "terr:NotAuthorized"), None, True, "QName"),
    ("a reply where a fault was expected", env(DEVICE_INFO), None, True, "expected a SOAP Fault"),
    ("an envelope of SOAP 1.1", env(DEVICE_INFO).replace("2003/05/soap-envelope", "2003/05/soap-envelop"),
     None, False, "not a SOAP 1.2 Envelope"),
    ("text that is not XML", "<s:Envelope", None, False, "not well-formed"),
    # A topic set's topics are instance data; the descriptions inside are still checked.
    ("a topic set", env(event_properties("<tt:Source/>")), None, False, None),
    ("a misspelt element in a topic description", env(event_properties("<tt:Sourse/>")), None, False,
     "element {http://www.onvif.org/ver10/schema}Sourse: no schema declares this name"),
]


def setUpModule():
    global validator
    validator = onvif_schemas.require()


class Checker(unittest.TestCase):
    def test_catches_what_it_should_and_nothing_else(self):
        for what, reply, request, is_fault, expect in CASES:
            with self.subTest(what):
                errors = validator.check(reply, request=request, fault=is_fault)
                if expect is None:
                    self.assertEqual(errors, [])
                else:
                    self.assertTrue(any(expect in e for e in errors), errors)

    def test_every_wsdl_operation_has_its_response(self):
        # A sample of each service's operations, so that an extraction that loses a WSDL shows.
        for service, op in [("ver10/device/wsdl", "GetServices"), ("ver10/media/wsdl", "GetProfiles"),
                            ("ver20/media/wsdl", "GetStreamUri"), ("ver20/imaging/wsdl", "GetImagingSettings"),
                            ("ver20/ptz/wsdl", "GotoPreset"), ("ver10/events/wsdl", "PullMessages"),
                            ("ver20/analytics/wsdl", "GetRules"), ("ver10/deviceIO/wsdl", "GetVideoOutputs")]:
            with self.subTest(op):
                ns = "{http://www.onvif.org/%s}" % service
                self.assertEqual(validator.response_of(ns + op), ns + op + "Response")
        # The event service's subscription operations take WS-BaseNotification's messages.
        wsnt = "{http://docs.oasis-open.org/wsn/b-2}"
        for op in ("Subscribe", "Renew", "Unsubscribe"):
            with self.subTest(op):
                self.assertEqual(validator.response_of(wsnt + op), wsnt + op + "Response")

    def test_xmllint_validates_offline_with_the_catalog(self):
        derived = onvif_schemas.derive()
        with tempfile.NamedTemporaryFile("w", suffix=".xml") as f:
            f.write(fault("s:Sender"))
            f.flush()
            r = subprocess.run(["xmllint", "--nonet", "--noout", "--schema", str(derived / "all.xsd"), f.name],
                               env=dict(os.environ, XML_CATALOG_FILES=str(derived / "catalog.xml")),
                               capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("validates", r.stderr)
        # Every import resolved through the catalog: libxml2 neither fetched nor failed one.
        self.assertNotIn("failed to load", r.stderr)

    def test_derived_once_per_build_folder(self):
        with tempfile.TemporaryDirectory() as d:
            first = onvif_schemas.derive(out_root=d)
            stamp = (first / "stamp").stat().st_mtime_ns
            self.assertEqual(onvif_schemas.derive(out_root=d), first)
            self.assertEqual((first / "stamp").stat().st_mtime_ns, stamp)
            self.assertNotIn(str(first.parent / "schemas.tmp"), (first / "catalog.xml").read_text())


class Deviations(unittest.TestCase):
    def test_explain_only_their_own_actions_and_go_stale(self):
        d = deviations.Deviation("sample", ("GetServices",), r"WSPullPointSupport", "because")
        errors = ["tev:Capabilities: attribute WSPullPointSupport: no schema declares this name", "other"]
        self.assertEqual(deviations.split("GetServices", errors, [d]), (["other"], {"sample"}))
        self.assertEqual(deviations.split("GetScopes", errors, [d]), (errors, set()))
        self.assertEqual(deviations.stale({"GetServices"}, set(), [d]), ["sample"])
        self.assertEqual(deviations.stale({"GetScopes"}, set(), [d]), [])


if __name__ == "__main__":
    unittest.main()
