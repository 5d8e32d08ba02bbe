"""A real ONVIF client for the conformance tests: python3-zeep on the official WSDLs, loaded
offline from the schemas folder, talking to the virtual camera with WS-UsernameToken or HTTP
Digest. Every reply zeep receives is also checked against the schemas. Used by test_zeep_*.py."""

import json
import os
import shutil
import socket
import subprocess
import unittest
from pathlib import Path
from urllib.parse import urlparse, quote

import zeep
import zeep.transports
from lxml import etree
from zeep.exceptions import Fault
from zeep.wsse.username import UsernameToken

import deviations
import onvif_schemas
from virtual_camera import USER, VirtualCamera, session

# WSDL of each service, its binding and where the camera serves it.
SERVICES = {
    "device": ("ver10/device/wsdl/devicemgmt.wsdl", "{http://www.onvif.org/ver10/device/wsdl}DeviceBinding"),
    "media": ("ver10/media/wsdl/media.wsdl", "{http://www.onvif.org/ver10/media/wsdl}MediaBinding"),
    "media2": ("ver20/media/wsdl/media.wsdl", "{http://www.onvif.org/ver20/media/wsdl}Media2Binding"),
    "imaging": ("ver20/imaging/wsdl/imaging.wsdl", "{http://www.onvif.org/ver20/imaging/wsdl}ImagingBinding"),
    "ptz": ("ver20/ptz/wsdl/ptz.wsdl", "{http://www.onvif.org/ver20/ptz/wsdl}PTZBinding"),
    "events": ("ver10/events/wsdl/event.wsdl", "{http://www.onvif.org/ver10/events/wsdl}EventBinding"),
    "pullpoint": ("ver10/events/wsdl/event.wsdl",
                  "{http://www.onvif.org/ver10/events/wsdl}PullPointSubscriptionBinding"),
    "subscription": ("ver10/events/wsdl/event.wsdl",
                     "{http://www.onvif.org/ver10/events/wsdl}SubscriptionManagerBinding"),
    "notification": ("ver10/events/wsdl/event.wsdl",
                     "{http://www.onvif.org/ver10/events/wsdl}NotificationProducerBinding"),
    "analytics": ("ver20/analytics/wsdl/analytics.wsdl",
                  "{http://www.onvif.org/ver20/analytics/wsdl}AnalyticsEngineBinding"),
    "rules": ("ver20/analytics/wsdl/analytics.wsdl", "{http://www.onvif.org/ver20/analytics/wsdl}RuleEngineBinding"),
}


class OfflineTransport(zeep.transports.Transport):
    """zeep's transport, except that documents come only from the schemas folder (every remote
    location mapped to its copy there, anything else refused) and requests go only to
    loopback."""

    def __init__(self, schemas, auth=None):
        s = session()
        s.auth = auth
        super().__init__(session=s, timeout=10, operation_timeout=30)
        self.schemas = schemas

    def load(self, url):
        return _local(self.schemas, url).read_bytes()

    def post(self, address, message, headers):
        if urlparse(address).hostname not in ("127.0.0.1", "localhost", "::1"):
            raise AssertionError("the client would talk to %s: only loopback is allowed" % address)
        return super().post(address, message, headers)


def _local(schemas, url):
    u = urlparse(url)
    if u.scheme in ("http", "https"):
        if u.hostname == "www.onvif.org":
            path = schemas / "onvif" / u.path.lstrip("/")
        else:
            path = schemas / "ext" / u.hostname / u.path.lstrip("/")
            if not path.exists():
                path = path.with_name(path.name + ".xsd")  # imports that leave the extension out
    elif u.scheme in ("file", ""):
        path = Path(u.path if u.scheme else url)
    else:
        raise AssertionError("refused to load %s" % url)
    path = path.resolve()
    if schemas.resolve() not in path.parents or not path.is_file():
        raise AssertionError("refused to load %s: no copy in %s" % (url, schemas))
    return path


class ReplyCheck(zeep.Plugin):
    """Every reply checked against the schemas; the errors that the deviation list does not
    explain collect in `errors`."""

    def __init__(self):
        self.errors = []
        self.used = set()
        self.validator = onvif_schemas.validator()
        self.last = None  # the last reply's envelope, for what zeep's objects leave out

    def ingress(self, envelope, http_headers, operation):
        self.last = envelope
        body = envelope.find("{%s}Body" % onvif_schemas.SOAP_ENV)
        fault = body is not None and body.find("{%s}Fault" % onvif_schemas.SOAP_ENV) is not None
        request = None
        if not fault and operation.input.body is not None:
            request = operation.input.body.qname.text
        found = self.validator.check(etree.tostring(envelope), request=request, fault=fault)
        unexplained, used = deviations.split(operation.name, found)
        self.used |= used
        self.errors.extend("%s: %s" % (operation.name, e) for e in unexplained)
        return envelope, http_headers


class Onvif:
    """Service proxies for one camera and one way of authenticating:
    "token" (WS-UsernameToken with PasswordDigest), "digest" (HTTP Digest) or None."""

    def __init__(self, camera, auth="token", password=None):
        try:
            self.schemas = onvif_schemas.locate()
        except onvif_schemas.SchemasMissing as e:
            raise onvif_schemas.unavailable(e) from None
        self.camera = camera
        password = camera.password if password is None else password
        self.check = ReplyCheck()
        self.wsse = None
        http_auth = None
        if auth == "token":
            self.wsse = UsernameToken(USER, password, use_digest=True)
        elif auth == "digest":
            http_auth = camera.digest(password)
        self.transport = OfflineTransport(self.schemas, http_auth)
        self.settings = zeep.Settings(strict=True, xml_huge_tree=False, forbid_dtd=True)
        self._clients = {}

    def client(self, wsdl):
        if wsdl not in self._clients:
            self._clients[wsdl] = zeep.Client(
                str(self.schemas / "onvif" / wsdl), transport=self.transport, wsse=self.wsse,
                settings=self.settings, plugins=[self.check])
        return self._clients[wsdl]

    def service(self, name, address=None):
        """The proxy of a service at `address` (default: the camera's address of that service,
        as a client takes it from GetServices)."""
        wsdl, binding = SERVICES[name]
        return self.client(wsdl).create_service(binding, address or self.camera.url(PATHS[name]))

    def device(self):
        return self.service("device")


# Where the camera serves each service (the XAddrs of GetServices).
PATHS = {
    "device": "/onvif/device_service",
    "media": "/onvif/Media",
    "media2": "/onvif/Media20",
    "imaging": "/onvif/Imaging",
    "ptz": "/onvif/ptz",
    "events": "/onvif/Events",
    "pullpoint": "/onvif/Events",
    "subscription": "/onvif/Events",
    "notification": "/onvif/Events",
    "analytics": "/onvif/Analytics",
    "rules": "/onvif/Analytics",
}


class _Built:
    def __init__(self, test, proxy):
        self._test, self._proxy = test, proxy

    def __getattr__(self, name):
        operation = getattr(self._proxy, name)
        return lambda *args, **kwargs: self._test.call(name, operation, *args, **kwargs)


class ClientTest(unittest.TestCase):
    """Base of the zeep tests: `onvif` per authentication, `service` whose calls fail plainly
    for an action without a handler, and the reply check after every test."""

    camera = None

    def setUp(self):
        self.clients = []

    def onvif(self, auth="token", password=None):
        o = Onvif(self.camera, auth, password)
        self.clients.append(o)
        return o

    def service(self, name, auth="token", address=None):
        """A service proxy whose calls fail the test, naming the action, when the camera has no
        handler for it (the ActionNotSupported fault, and onvifd's log says so)."""
        return _Built(self, self.onvif(auth).service(name, address))

    def call(self, name, operation, *args, **kwargs):
        try:
            return operation(*args, **kwargs)
        except Fault:
            if self.camera.not_supported(name):
                self.fail("%s has no handler: onvifd answers that it is not supported" % name)
            raise

    def tearDown(self):
        errors = [e for o in self.clients for e in o.check.errors]
        self.assertEqual(errors, [], "replies that do not validate")


def start_camera():
    """setUpModule of a zeep test file: one virtual camera for all its tests."""
    ClientTest.camera = VirtualCamera()
    unittest.addModuleCleanup(ClientTest.camera.stop)
    ClientTest.camera.start()


def with_account(test, url, user=None, password=None):
    """The stream URL with the camera's account in it (the test's camera unless given), as a
    recorder sends the ONVIF credentials to RTSP."""
    if user is None and getattr(test, "camera", None) is not None:
        user, password = "admin", test.camera.password
    if user is None:
        return url
    u = urlparse(url)
    netloc = "%s:%s@%s" % (quote(user, safe=""), quote(password, safe=""), u.netloc)
    return u._replace(netloc=netloc).geturl()


def probe(test, url, user=None, password=None, frame_rate=False):
    """codec, width and height of the stream's video as ffprobe sees them over RTSP/TCP, and
    with `frame_rate` its frames per second. The camera's account goes into the URL, as a
    recorder sends the ONVIF credentials to RTSP."""
    u = urlparse(url)
    try:
        socket.create_connection((u.hostname, u.port or 554), timeout=2).close()
    except OSError:
        # Without camrtsp (no GStreamer RTSP server to build it with) the camera
        # cannot stream; with it built, a stream nobody answers is a failure.
        if not os.access(onvif_schemas.build_dir() / "sim" / "camrtsp", os.X_OK):
            test.skipTest("camrtsp is not built: the virtual camera does not stream")
        test.fail("no RTSP server answers at %s although camrtsp is built" % url)
    if shutil.which("ffprobe") is None:
        test.fail("ffprobe is missing (make deps installs Debian's ffmpeg)")
    url = with_account(test, url, user, password)
    r = subprocess.run(["ffprobe", "-v", "error", "-rtsp_transport", "tcp", "-select_streams", "v:0",
                        "-show_entries", "stream=codec_name,width,height,r_frame_rate", "-of", "json", url],
                       capture_output=True, text=True, timeout=60)
    test.assertEqual(r.returncode, 0, r.stderr)
    stream = json.loads(r.stdout)["streams"][0]
    if frame_rate:
        num, _, den = stream["r_frame_rate"].partition("/")
        return stream["codec_name"], stream["width"], stream["height"], int(num) / int(den or 1)
    return stream["codec_name"], stream["width"], stream["height"]
