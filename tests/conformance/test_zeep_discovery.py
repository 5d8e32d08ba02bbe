"""WS-Discovery as a client does it: a Probe from a network namespace of its own finds the
camera, the ProbeMatches validates against the WS-Discovery 2005/04 schema, and the XAddr of the
match answers GetDeviceInformation to zeep. The camera is a fleet of one (scripts/virtual-camera
--fleet 1: the camera and a recorder namespace on one bridge, never the host's network); the
client runs in the recorder namespace (this file with --client). Needs root."""

import json
import os
import secrets
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import uuid
from pathlib import Path
from urllib.parse import urlparse

import onvif_schemas

GROUP = ("239.255.255.250", 3702)
PROBE = (
    '<?xml version="1.0" encoding="UTF-8"?>'
    '<s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope"'
    ' xmlns:a="http://schemas.xmlsoap.org/ws/2004/08/addressing"'
    ' xmlns:d="http://schemas.xmlsoap.org/ws/2005/04/discovery"'
    ' xmlns:dn="http://www.onvif.org/ver10/network/wsdl">'
    "<s:Header><a:MessageID>%s</a:MessageID>"
    "<a:To>urn:schemas-xmlsoap-org:ws:2005:04:discovery</a:To>"
    "<a:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</a:Action></s:Header>"
    "<s:Body><d:Probe><d:Types>dn:NetworkVideoTransmitter</d:Types></d:Probe></s:Body>"
    "</s:Envelope>")
WA = "http://schemas.xmlsoap.org/ws/2004/08/addressing"
WD = "http://schemas.xmlsoap.org/ws/2005/04/discovery"


def client(password):
    """In the recorder namespace: probe, then GetDeviceInformation at the XAddr with zeep."""
    from lxml import etree
    import onvif_client

    message_id = "urn:uuid:%s" % uuid.uuid4()
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.settimeout(0.5)
    s.sendto((PROBE % message_id).encode(), GROUP)
    matches = []
    deadline = time.monotonic() + 3
    while time.monotonic() < deadline:
        try:
            data, _ = s.recvfrom(65536)
        except socket.timeout:
            continue
        matches.append(data.decode("utf-8"))
    out = {"message_id": message_id, "matches": matches}
    if matches:
        doc = etree.fromstring(matches[0].encode())
        xaddr = doc.findtext(".//{%s}XAddrs" % WD).split()[0]
        out["xaddr"] = xaddr
        out["relates_to"] = doc.findtext(".//{%s}RelatesTo" % WA)

        class CameraTransport(onvif_client.OfflineTransport):
            # The camera's own address in the fleet: traffic between this test's namespaces.
            def post(self, address, message, headers):
                if urlparse(address).hostname != urlparse(xaddr).hostname:
                    raise AssertionError("the client would talk to %s" % address)
                return onvif_client.zeep.transports.Transport.post(self, address, message, headers)

        camera = type("Camera", (), {"password": password, "url": lambda self, p: xaddr})()
        o = onvif_client.Onvif(camera, "token")
        o.transport = CameraTransport(o.schemas)
        info = o.device().GetDeviceInformation()
        out["manufacturer"] = info.Manufacturer
        out["errors"] = o.check.errors
    print(json.dumps(out))


class Discovery(unittest.TestCase):
    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("needs root: the camera and the client run in network namespaces")
        if shutil.which("ip") is None:
            self.skipTest("iproute2 (ip) is not installed")
        try:
            onvif_schemas.locate()
        except onvif_schemas.SchemasMissing as e:
            raise onvif_schemas.unavailable(e) from None
        self.bin = onvif_schemas.build_dir()
        for p in ("onvifd", "sim/camsim", "sim/camsimctl"):
            if not os.access(self.bin / p, os.X_OK):
                self.skipTest("%s is not built" % (self.bin / p))
        self.dir = Path(tempfile.mkdtemp(prefix="onvif-discovery-"))
        self.password = "disc" + secrets.token_hex(8)
        script = onvif_schemas.source_dir() / "scripts" / "virtual-camera"
        self.out = open(self.dir / "fleet.out", "wb")
        self.proc = subprocess.Popen(
            [str(script), "--fleet", "1", "--build", str(self.bin), "--dir", str(self.dir / "run"),
             "--password", self.password, *onvif_schemas.daemon_args()],
            stdin=subprocess.DEVNULL, stdout=self.out, stderr=subprocess.STDOUT, start_new_session=True)
        deadline = time.monotonic() + 60
        while b"fleet: ip netns exec" not in (self.dir / "fleet.out").read_bytes():
            if self.proc.poll() is not None or time.monotonic() > deadline:
                self.fail("the fleet did not start:\n" + (self.dir / "fleet.out").read_text())
            time.sleep(0.1)
        self.env = dict(line.split("=", 1) for line in
                        (self.dir / "run" / "fleet.env").read_text().splitlines() if "=" in line)

    def tearDown(self):
        if getattr(self, "proc", None) is not None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(30)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
            self.out.close()
        if getattr(self, "dir", None) is not None and not os.environ.get("ONVIF_KEEP_TEST_DIR"):
            shutil.rmtree(self.dir, ignore_errors=True)

    def test_probe_from_another_namespace_finds_the_camera(self):
        r = subprocess.run(
            ["ip", "netns", "exec", self.env["FLEET_RECORDER_NS"], sys.executable, __file__,
             "--client", self.password],
            capture_output=True, text=True, timeout=120,
            env=dict(os.environ, PYTHONPATH=str(Path(__file__).parent)))
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        out = json.loads(r.stdout.strip().splitlines()[-1])
        self.assertEqual(len(out["matches"]), 1, out)
        self.assertEqual(onvif_schemas.validator().check(out["matches"][0]), [])
        self.assertEqual(out["relates_to"], out["message_id"])
        # The fleet's first camera: .10 of VIRTUAL_FLEET_SUBNET.
        subnet = os.environ.get("VIRTUAL_FLEET_SUBNET", "10.77.0")
        self.assertEqual(urlparse(out["xaddr"]).hostname, subnet + ".10")
        self.assertTrue(out["manufacturer"])
        self.assertEqual(out["errors"], [], "replies that do not validate")


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--client":
        client(sys.argv[2])
    else:
        unittest.main()
