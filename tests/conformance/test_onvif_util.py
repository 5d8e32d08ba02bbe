"""Debian's onvif-util (package onvif-tools) against the camera with authentication on, as a user
runs it: discovery from another host finds the camera, then a session logs in (WS-UsernameToken:
onvif-util keeps one nonce for the session) and reads the profiles, the stream URI and the video
settings, changes resolution and bit rate and reads them back. The camera is a fleet of one
(scripts/virtual-camera --fleet 1: the camera and a client namespace on one bridge, never the
host's network); onvif-util runs in the client namespace. Needs root and onvif-tools
(scripts/install-deps installs it)."""

import json
import os
import re
import secrets
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

import onvif_schemas

USER = "admin"


class OnvifUtil(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if os.geteuid() != 0:
            raise unittest.SkipTest("needs root: the camera and the client run in network namespaces")
        if shutil.which("ip") is None:
            raise unittest.SkipTest("iproute2 (ip) is not installed")
        cls.util = shutil.which("onvif-util")
        if cls.util is None:
            raise unittest.SkipTest("onvif-util is not installed (package onvif-tools, scripts/install-deps)")
        cls.bin = onvif_schemas.build_dir()
        for p in ("onvifd", "sim/camsim", "sim/camsimctl"):
            if not os.access(cls.bin / p, os.X_OK):
                raise AssertionError("%s is not built" % (cls.bin / p))
        cls.dir = Path(tempfile.mkdtemp(prefix="onvif-util-"))
        cls.password = "util" + secrets.token_hex(8)
        script = onvif_schemas.source_dir() / "scripts" / "virtual-camera"
        cls.out = open(cls.dir / "fleet.out", "wb")
        cls.proc = subprocess.Popen(
            [str(script), "--fleet", "1", "--build", str(cls.bin), "--dir", str(cls.dir / "run"),
             "--password", cls.password, *onvif_schemas.daemon_args()],
            stdin=subprocess.DEVNULL, stdout=cls.out, stderr=subprocess.STDOUT, start_new_session=True)
        deadline = time.monotonic() + 60
        while b"fleet: ip netns exec" not in (cls.dir / "fleet.out").read_bytes():
            if cls.proc.poll() is not None or time.monotonic() > deadline:
                out = (cls.dir / "fleet.out").read_text()
                cls.tearDownClass()
                raise AssertionError("the fleet did not start:\n" + out)
            time.sleep(0.1)
        cls.env = dict(line.split("=", 1) for line in
                       (cls.dir / "run" / "fleet.env").read_text().splitlines() if "=" in line)
        # The fleet's first camera: .10 of VIRTUAL_FLEET_SUBNET.
        cls.host = os.environ.get("VIRTUAL_FLEET_SUBNET", "10.77.0") + ".10"

    @classmethod
    def tearDownClass(cls):
        if getattr(cls, "proc", None) is not None:
            cls.proc.send_signal(signal.SIGTERM)
            try:
                cls.proc.wait(30)
            except subprocess.TimeoutExpired:
                cls.proc.kill()
                cls.proc.wait()
            cls.proc = None
            cls.out.close()
        if getattr(cls, "dir", None) is not None and not os.environ.get("ONVIF_KEEP_TEST_DIR"):
            shutil.rmtree(cls.dir, ignore_errors=True)
            cls.dir = None

    # ---- helpers

    def run_util(self, args, commands=()):
        """onvif-util in the client namespace, the commands on its standard input."""
        r = subprocess.run(
            ["ip", "netns", "exec", self.env["FLEET_RECORDER_NS"], self.util, *args],
            input="".join(c + "\n" for c in list(commands) + ["quit"]), capture_output=True,
            text=True, timeout=60)
        return r.stdout + r.stderr

    def session(self, *commands, password=None):
        out = self.run_util(["-u", USER, "-p", self.password if password is None else password,
                             self.host], commands)
        self.assertIn("successfully connected to host", out, out)
        return out

    def encoder(self):
        """The main stream's encoder as the camera stores it."""
        env = dict(os.environ, CAMSIM_SOCKET=str(self.dir / "run" / "cam1" / "camsim.sock"))
        r = subprocess.run([str(self.bin / "sim" / "camsimctl"), "state", "get",
                            "/BoardSys/Video/Attribute/Device0/Channel0/Stream0"],
                           env=env, capture_output=True, text=True, timeout=30)
        self.assertEqual(r.returncode, 0, r.stderr)
        return json.loads(r.stdout)

    @staticmethod
    def video(out):
        """The last "get video" block of a session: resolution, frame rate, bit rate."""
        found = re.findall(r"Resolution: (\d+) x (\d+)\s+Frame Rate: (\d+)\s+Gov Length: \d+\s+"
                           r"Bit Rate: +(\d+)", out)
        if not found:
            raise AssertionError("no video settings in:\n" + out)
        w, h, fps, rate = map(int, found[-1])
        return (w, h), fps, rate

    # ---- what a user does

    def test_discovery_finds_the_camera(self):
        out = self.run_util(["-a"])
        self.assertIn("Found 1 cameras", out, out)
        self.assertRegex(out, r"(?m)^%s \(" % re.escape(self.host))

    def test_reads_profiles_stream_and_video(self):
        out = self.session("get profiles", "get rtsp", "get video", "get video options")
        self.assertNotIn("ERROR", out)
        self.assertEqual(re.findall(r"Token \d+: (\S+)", out), ["CH01", "CH01_sub"], out)
        self.assertRegex(out, r"rtsp://%s:\d+/\S+" % re.escape(self.host))
        size, fps, rate = self.video(out)
        stored = self.encoder()
        self.assertEqual(size, (stored["Width"], stored["Height"]))
        self.assertEqual((fps, rate), (stored["Fps"], stored["Bitrate"]))

    def test_changes_resolution_and_bit_rate(self):
        out = self.session("get video", "get video options")
        self.assertNotIn("ERROR", out)
        size, _, rate = self.video(out)
        sizes = [tuple(map(int, s)) for s in re.findall(r"(?m)^\s+(\d+) x (\d+)\s*$", out)]
        self.assertIn(size, sizes, out)
        lo = int(re.search(r"Min Bit Rate: (\d+)", out).group(1))
        hi = int(re.search(r"Max Bit Rate: (\d+)", out).group(1))
        new_size = next(s for s in sizes if s != size)
        new_rate = lo if rate != lo else hi
        out = self.session("set resolution %dx%d" % new_size, "set bitrate %d" % new_rate)
        self.assertNotIn("ERROR", out)
        self.assertIn("Resolution was set to %d x %d" % new_size, out)
        self.assertIn("Bitrate was set to %d" % new_rate, out)
        # Read back in a new session, and on the camera itself.
        got_size, _, got_rate = self.video(self.session("get video"))
        self.assertEqual((got_size, got_rate), (new_size, new_rate))
        stored = self.encoder()
        self.assertEqual(((stored["Width"], stored["Height"]), stored["Bitrate"]), (new_size, new_rate))

    def test_wrong_password_reads_nothing(self):
        out = self.session("get profiles", "get video", password="not-" + self.password)
        self.assertIn("ter:NotAuthorized", out)
        self.assertNotIn("Token 0:", out)
        self.assertNotIn("Resolution:", out)


if __name__ == "__main__":
    unittest.main()
