"""The virtual camera for the conformance tests: scripts/virtual-camera on a free loopback port
in a scratch folder, with camsim and onvifd in a private network namespace. Used by
test_replies.py and the zeep tests (one camera per test file)."""

import os
import secrets
import select
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

import onvif_schemas

USER = "admin"
SOAP_TYPE = "application/soap+xml; charset=utf-8"


def free_loopback_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def session():
    """A requests session that ignores the environment's proxies and .netrc: traffic goes
    straight to the camera on loopback."""
    import requests
    s = requests.Session()
    s.trust_env = False
    return s


class VirtualCamera:
    def __init__(self, kind="dome"):
        # A dome answers every PTZ action; a fixed camera faults the moves.
        self.kind = kind
        self.bin = onvif_schemas.build_dir()
        self.daemon_args = onvif_schemas.daemon_args()
        self.password = "conf" + secrets.token_hex(8)
        self.dir = None
        self.proc = None
        self.port = None
        self.session = None

    # ---- lifecycle

    def start(self):
        for p in ("onvifd", "sim/camsim", "sim/camsimctl"):
            if not os.access(self.bin / p, os.X_OK):
                raise unittest.SkipTest("%s is not built: the virtual camera cannot start" % (self.bin / p))
        self.session = session()
        self.dir = Path(tempfile.mkdtemp(prefix="onvif-conformance-"))
        for attempt in range(3):  # another test may take the free port first
            self.port = free_loopback_port()
            if self._launch():
                break
            self.stop(keep_dir=True)
        else:
            raise AssertionError("the launcher did not start; its messages:\n" + self._read("launcher.err"))
        # nginx runs before onvifd has opened its socket and answers 502 until it has.
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            try:
                status = self._probe()
            except OSError:
                status = 0
            if status not in (0, 502, 504):
                return self
            time.sleep(0.1)
        raise AssertionError("onvifd does not answer through nginx; onvifd.log:\n" + self.log("onvifd"))

    def _launch(self):
        script = onvif_schemas.source_dir() / "scripts" / "virtual-camera"
        err = open(self.dir / "launcher.err", "wb")
        self.proc = subprocess.Popen(
            [str(script), "--build", str(self.bin), "--dir", str(self.dir / "run"),
             "--listen", "127.0.0.1:%d" % self.port, "--password", self.password, "--private-net",
             "--kind", self.kind, *self.daemon_args],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=err, start_new_session=True)
        err.close()
        line = b""
        deadline = time.monotonic() + 90
        while b"\n" not in line and time.monotonic() < deadline:
            ready, _, _ = select.select([self.proc.stdout], [], [], 0.2)
            if ready:
                chunk = os.read(self.proc.stdout.fileno(), 512)
                if not chunk:
                    break
                line += chunk
        if b"\n" in line:
            return True
        messages = self._read("launcher.err")
        if "cannot create a network namespace" in messages:
            self.stop()
            raise unittest.SkipTest("needs root or user namespaces: " + messages)
        return False

    def stop(self, keep_dir=False):
        if self.proc is not None:
            if self.proc.poll() is None:
                self.proc.send_signal(signal.SIGTERM)
                try:
                    self.proc.wait(30)
                except subprocess.TimeoutExpired:
                    os.killpg(self.proc.pid, signal.SIGKILL)
                    self.proc.wait()
            self.proc.stdout.close()
            self.proc = None
        if self.dir is not None and not keep_dir:
            shutil.rmtree(self.dir, ignore_errors=True)
            self.dir = None

    # ---- what the tests use

    def url(self, path="/onvif/device_service"):
        return "http://127.0.0.1:%d%s" % (self.port, path)

    def post(self, xml, path="/onvif/device_service", auth=None):
        """POST a SOAP request; `auth` is a requests auth object (HTTPDigestAuth) or None."""
        data = xml.encode("utf-8") if isinstance(xml, str) else xml
        return self.session.post(self.url(path), data=data, headers={"Content-Type": SOAP_TYPE},
                             auth=auth, timeout=30)

    def digest(self, password=None):
        from requests.auth import HTTPDigestAuth
        return HTTPDigestAuth(USER, self.password if password is None else password)

    def log(self, name):
        """Text of one log of the runtime folder: camsim, onvifd, nginx-error, nginx-access."""
        return self._read("run/%s.log" % name)

    def camsimctl(self, *args):
        env = dict(os.environ, CAMSIM_SOCKET=str(self.dir / "run" / "camsim.sock"))
        return subprocess.run([str(self.bin / "sim" / "camsimctl"), *args], env=env,
                              capture_output=True, text=True, timeout=30)

    def process(self, name):
        """Pid of one of the launcher's programs (onvifd, camsim) or None. The ARM daemon is
        qemu-arm running the file given to the launcher."""
        exe = os.path.realpath(self.bin / name)
        guest = None
        if name == "onvifd" and "--onvifd" in self.daemon_args:
            guest = os.path.realpath(self.daemon_args[self.daemon_args.index("--onvifd") + 1])
        for d in Path("/proc").iterdir():
            if not d.name.isdigit():
                continue
            try:
                ppid = int((d / "stat").read_text().rsplit(")", 1)[1].split()[1])
                if ppid != self.proc.pid:
                    continue
                if guest is None and os.path.realpath(d / "exe") == exe:
                    return int(d.name)
                argv = (d / "cmdline").read_bytes().split(b"\0")
                if guest is not None and len(argv) > 1 and os.path.realpath(argv[1].decode()) == guest:
                    return int(d.name)
            except (OSError, ValueError, IndexError):
                continue
        return None

    def in_camera_net(self, argv):
        """argv run in the network namespace of camsim and onvifd (--private-net), where the
        camera's 127.0.0.1 is."""
        pid = self.process("onvifd")
        if pid is None:
            raise AssertionError("onvifd is not running")
        enter = ["nsenter", "-t", str(pid), "-n"]
        if os.geteuid() != 0:  # the launcher's namespace belongs to a user namespace of ours
            enter += ["-U", "--preserve-credentials"]
        return enter + ["--"] + list(argv)

    def not_supported(self, action):
        """True when onvifd logged that the action has no handler yet (whatever fault it answers).
        The log reaches its file through the launcher's log writer, a moment after the reply."""
        deadline = time.monotonic() + 2
        while True:
            if ("action %s is not supported" % action) in self.log("onvifd"):
                return True
            if time.monotonic() >= deadline:
                return False
            time.sleep(0.02)

    def wait_rebooted(self, gone_within=10, back_within=90):
        """After SystemReboot the camera is gone for a few seconds, then answers again."""
        def answers():
            try:
                return self._probe() not in (0, 502, 504)
            except OSError:
                return False
        deadline = time.monotonic() + gone_within
        while answers():
            if time.monotonic() >= deadline:
                raise AssertionError("the camera did not go away after SystemReboot")
            time.sleep(0.1)
        deadline = time.monotonic() + back_within
        while not answers():
            if time.monotonic() >= deadline:
                raise AssertionError("the camera did not come back after SystemReboot; launcher:\n" +
                                     self._read("launcher.err"))
            time.sleep(0.2)

    def _probe(self):
        body = ('<?xml version="1.0" encoding="UTF-8"?><s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope" '
                'xmlns:tds="http://www.onvif.org/ver10/device/wsdl"><s:Body><tds:GetSystemDateAndTime/>'
                '</s:Body></s:Envelope>')
        return self.session.post(self.url(), data=body, headers={"Content-Type": SOAP_TYPE}, timeout=10).status_code

    def _read(self, rel):
        try:
            return (self.dir / rel).read_text(errors="replace")
        except (OSError, TypeError):
            return ""
