"""A real client on the device service: zeep with the official device WSDL connects as video
management software does (time, capabilities, services, identity, scopes, network), with
WS-UsernameToken and with HTTP Digest, changes what clients change, and is refused with
wrong credentials. Every reply is also checked against the schemas."""

import datetime
import json
import time
import unittest
from urllib.parse import quote, urlparse

from onvif_client import ClientTest, Fault, start_camera

SCOPE = "onvif://www.onvif.org/"
AUTHS = ("token", "digest")


setUpModule = start_camera


class DeviceClient(ClientTest):
    def state(self, uri):
        r = self.camera.camsimctl("state", "get", uri)
        self.assertEqual(r.returncode, 0, r.stderr)
        return json.loads(r.stdout)

    @staticmethod
    def eventually(test, seconds=5):
        deadline = time.monotonic() + seconds
        while not test():
            if time.monotonic() > deadline:
                return False
            time.sleep(0.05)
        return True

    def assertOnCamera(self, xaddr):
        """A service address the client can use: the camera's host and port."""
        u = urlparse(xaddr)
        self.assertEqual((u.scheme, u.hostname, u.port), ("http", "127.0.0.1", self.camera.port), xaddr)

    def test_connects_as_a_client_does(self):
        version = self.state("/Core/Version")
        eth = self.state("/NetWork/NetAttr/Eth/0")
        for auth in AUTHS:
            with self.subTest(auth):
                onvif = self.onvif(auth)
                dev = onvif.device()
                t = dev.GetSystemDateAndTime()
                self.assertGreaterEqual(t.UTCDateTime.Date.Year, 2000)
                self.assertIn(t.DateTimeType, ("Manual", "NTP"))

                caps = dev.GetCapabilities(Category="All")
                for block in (caps.Device, caps.Media, caps.Events, caps.Imaging, caps.PTZ, caps.Analytics):
                    self.assertOnCamera(block.XAddr)
                self.assertTrue(caps.Media.StreamingCapabilities.RTP_RTSP_TCP)
                # A relay output or input counted here is one a client would then
                # drive (GetRelayOutputs, SetRelayOutputState): the camera serves
                # none of those actions, so it counts none.
                self.assertEqual((caps.Device.IO.InputConnectors, caps.Device.IO.RelayOutputs), (0, 0))

                services = {s.Namespace: s for s in dev.GetServices(IncludeCapability=True)}
                for ns in ("ver10/device/wsdl", "ver10/media/wsdl", "ver20/media/wsdl", "ver20/imaging/wsdl",
                           "ver10/events/wsdl", "ver20/analytics/wsdl"):
                    self.assertIn("http://www.onvif.org/" + ns, services)
                    self.assertOnCamera(services["http://www.onvif.org/" + ns].XAddr)
                # As a client does: the media2 service at the address GetServices named.
                media2 = onvif.service("media2", services["http://www.onvif.org/ver20/media/wsdl"].XAddr)
                self.assertTrue(media2.GetServiceCapabilities().SnapshotUri)

                info = dev.GetDeviceInformation()
                self.assertEqual((info.Manufacturer, info.Model, info.SerialNumber),
                                 (version["Manufacturer"], version["DeviceModel"], version["SerialNumber"]))

                items = [s.ScopeItem for s in dev.GetScopes()]
                self.assertIn(SCOPE + "name/" + quote(version["DeviceName"], safe="!$()*,;="), items)
                self.assertIn(SCOPE + "Profile/Streaming", items)

                nic = dev.GetNetworkInterfaces()[0]
                self.assertEqual(nic.Info.HwAddress, eth["MacAddr"])
                self.assertEqual(nic.IPv4.Config.Manual[0].Address, eth["IpAddrV4"])
                self.assertEqual(dev.GetNetworkDefaultGateway().IPv4Address, [eth["GatewayV4"]])
                self.assertEqual(len(dev.GetDNS().DNSManual), 2)
                self.assertEqual(dev.GetHostname().Name, "IPC")
                self.assertEqual(dev.GetNTP().FromDHCP, False)
                # The ports the camera really serves on: the one the client talks to,
                # and the one of the stream URLs.
                ports = {p.Name: p.Port for p in dev.GetNetworkProtocols()}
                self.assertEqual(set(ports), {"HTTP", "HTTPS", "RTSP"})
                stream = onvif.service("media").GetStreamUri(
                    StreamSetup={"Stream": "RTP-Unicast", "Transport": {"Protocol": "RTSP"}},
                    ProfileToken="CH01").Uri
                self.assertEqual((ports["HTTP"], ports["RTSP"]), ([self.camera.port], [urlparse(stream).port]))
                self.assertEqual(dev.GetDiscoveryMode(), "Discoverable")

    def test_each_service_answers_its_own_capabilities(self):
        """GetServiceCapabilities at the address GetServices gives each service, through zeep
        on that service's WSDL: the service's own capabilities (a client asks the events
        service about pull points, the device service about security), true to the camera and
        the same as GetServices lists."""
        from lxml import etree
        onvif = self.onvif("digest")
        services = {s.Namespace: s for s in onvif.device().GetServices(IncludeCapability=True)}
        rows = [  # zeep service, namespace, prefix
            ("device", "ver10/device/wsdl", "tds"), ("media", "ver10/media/wsdl", "trt"),
            ("media2", "ver20/media/wsdl", "tr2"), ("events", "ver10/events/wsdl", "tev"),
            ("imaging", "ver20/imaging/wsdl", "timg"), ("ptz", "ver20/ptz/wsdl", "tptz"),
            ("analytics", "ver20/analytics/wsdl", "tan")]
        def raw(path, ns, prefix, request):
            r = self.camera.post(
                '<?xml version="1.0" encoding="UTF-8"?><s:Envelope xmlns:s="%s"><s:Body>'
                '<%s:%s xmlns:%s="%s"/></s:Body></s:Envelope>'
                % ("http://www.w3.org/2003/05/soap-envelope", prefix, request, prefix, ns),
                path, self.camera.digest())
            self.assertEqual(r.status_code, 200, r.text)
            return etree.fromstring(r.content)

        tds = "http://www.onvif.org/ver10/device/wsdl"
        listed = {s.findtext("{%s}Namespace" % tds): s.find("{%s}Capabilities" % tds)[0]
                  for s in raw("/onvif/device_service", tds, "tds", "GetServices").iter("{%s}Service" % tds)}
        caps = {}
        for name, ns, prefix in rows:
            with self.subTest(name):
                ns = "http://www.onvif.org/" + ns
                xaddr = services[ns].XAddr
                caps[name] = onvif.service(name, xaddr).GetServiceCapabilities()
                # The same element as GetServices lists for the service.
                answered = raw(urlparse(xaddr).path, ns, prefix, "GetServiceCapabilities")[0][0][0]
                self.assertEqual(answered.tag, "{%s}Capabilities" % ns)
                self.assertEqual(etree.tostring(answered, method="c14n"),
                                 etree.tostring(listed[ns], method="c14n"))
                if name == "events":
                    self.assertEqual(answered.get("WSPullPointSupport"), "true")
        self.assertTrue(caps["device"].Security.HttpDigest)
        self.assertTrue(caps["device"].Security.UsernameToken)
        self.assertFalse(caps["device"].Network.IPFilter)
        # The profiles are fixed: as many as the camera shows.
        profiles = len(onvif.service("media").GetProfiles())
        self.assertEqual(caps["media"].ProfileCapabilities.MaximumNumberOfProfiles, profiles)
        self.assertTrue(caps["media"].StreamingCapabilities.RTP_RTSP_TCP)
        self.assertFalse(caps["media"].StreamingCapabilities.RTPMulticast)
        self.assertEqual(caps["media2"].ProfileCapabilities.MaximumNumberOfProfiles, profiles)
        self.assertTrue(caps["media2"].StreamingCapabilities.RTSPStreaming)
        self.assertGreaterEqual(caps["events"].MaxPullPoints, 1)
        self.assertGreaterEqual(caps["events"].MaxNotificationProducers, 1)
        self.assertFalse(caps["events"].WSPausableSubscriptionManagerInterfaceSupport)
        self.assertFalse(caps["imaging"].Presets)
        self.assertFalse(caps["ptz"].MoveStatus)
        self.assertTrue(caps["analytics"].RuleSupport)

    def test_changes_as_a_client_does(self):
        for auth in AUTHS:
            with self.subTest(auth):
                dev = self.onvif(auth).device()
                name = "Zeep %s camera" % auth
                # The configurable scopes as the camera shows them, with a new name.
                scopes = [s.ScopeItem for s in dev.GetScopes() if s.ScopeDef == "Configurable"]
                renamed = [SCOPE + "name/" + name.replace(" ", "%20") if s.startswith(SCOPE + "name/")
                           else s for s in scopes]
                dev.SetScopes(Scopes=renamed)
                # The name scope is one URI: the name comes back percent-encoded.
                self.assertIn(SCOPE + "name/" + name.replace(" ", "%20"),
                              [s.ScopeItem for s in dev.GetScopes()])
                self.assertEqual(self.state("/Core/Version")["DeviceName"], name)
                # The camera keeps no location of its own: changing it is refused, the name too.
                with self.assertRaises(Fault) as refused:
                    dev.SetScopes(Scopes=[SCOPE + "name/Other", SCOPE + "location/city/Lab"])
                self.assertEqual([c.localname for c in refused.exception.subcodes],
                                 ["OperationProhibited", "ScopeOverwrite"])
                self.assertEqual(self.state("/Core/Version")["DeviceName"], name)

                # The current time, a minute ahead: a camera clock far from the
                # client's (more than ONVIF_TOKEN_WINDOW, 5 minutes) would refuse
                # its next UsernameTokens, whose Created is the client's time.
                when = datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(minutes=1)
                dev.SetSystemDateAndTime(
                    DateTimeType="Manual", DaylightSavings=False, TimeZone={"TZ": "CST-8:00:00"},
                    UTCDateTime={"Date": {"Year": when.year, "Month": when.month, "Day": when.day},
                                 "Time": {"Hour": when.hour, "Minute": when.minute,
                                          "Second": when.second}})
                t = dev.GetSystemDateAndTime().UTCDateTime
                got = datetime.datetime(t.Date.Year, t.Date.Month, t.Date.Day, t.Time.Hour,
                                        t.Time.Minute, t.Time.Second, tzinfo=datetime.timezone.utc)
                self.assertLess(abs((got - when).total_seconds()), 120)

                gateway = dev.GetNetworkDefaultGateway().IPv4Address[0]
                dev.SetNetworkDefaultGateway(IPv4Address=["10.20.30.1"])
                self.assertEqual(dev.GetNetworkDefaultGateway().IPv4Address, ["10.20.30.1"])
                dev.SetNetworkDefaultGateway(IPv4Address=[gateway])

                nic = dev.GetNetworkInterfaces()[0]
                manual = nic.IPv4.Config.Manual[0]
                for prefix in (16, manual.PrefixLength):  # and back
                    self.assertFalse(dev.SetNetworkInterfaces(
                        InterfaceToken=nic.token,
                        NetworkInterface={"Enabled": True, "IPv4": {
                            "Enabled": True, "DHCP": False,
                            "Manual": [{"Address": manual.Address, "PrefixLength": prefix}]}}))
                    # The camera answers first and applies the settings after.
                    self.assertTrue(self.eventually(
                        lambda: dev.GetNetworkInterfaces()[0].IPv4.Config.Manual[0].PrefixLength == prefix))

    def test_refuses_wrong_credentials(self):
        for auth in AUTHS:
            with self.subTest(auth):
                dev = self.onvif(auth, password="not-the-password").device()
                with self.assertRaises(Fault) as refused:
                    dev.GetCapabilities(Category="All")
                self.assertEqual(refused.exception.subcodes[0].localname, "NotAuthorized")
                # Actions open to everybody stay open.
                self.assertTrue(dev.GetDeviceInformation().Manufacturer)


if __name__ == "__main__":
    unittest.main()
