"""Every reply the virtual camera gives through nginx, checked against the official schemas:
one request per action of the rows in onvif_requests/ (an action without a handler fails),
the fault answers, and the deviation list kept true to what the camera answers."""

import unittest

import deviations
import onvif_schemas
from onvif_requests import all_rows, envelope
from virtual_camera import VirtualCamera


def setUpModule():
    global validator, camera
    validator = onvif_schemas.require()
    camera = VirtualCamera()
    unittest.addModuleCleanup(camera.stop)
    camera.start()


def body_tag(xml):
    return validator.etree.fromstring(xml.encode()).find("{%s}Body" % onvif_schemas.SOAP_ENV)[0].tag


class Replies(unittest.TestCase):
    def assertFramed(self, r):
        """The HTTP reply as a SOAP 1.2 client needs it: the whole body, SOAP's media type."""
        self.assertEqual(int(r.headers.get("Content-Length", -1)), len(r.content), r.headers)
        self.assertTrue(r.headers.get("Content-Type", "").startswith("application/soap+xml"), r.headers)

    def test_every_built_action_validates(self):
        replies, checked, used = {}, set(), set()
        for row in all_rows():
            with self.subTest(row.name):
                try:
                    path = row.path(replies) if callable(row.path) else row.path
                    request = envelope(row.body(replies) if callable(row.body) else row.body)
                except KeyError as e:
                    self.skipTest("needs %s, which an earlier row did not give" % e)
                # A row that is not a valid request proves nothing about the reply.
                self.assertEqual(validator.check(request), [], "the request of this row is not valid ONVIF")
                r = camera.post(request, path, camera.digest() if row.auth else None)
                if r.status_code != 200 and not row.fault and camera.not_supported(row.action):
                    self.fail("%s has no handler: onvifd answers that it is not supported" % row.action)
                replies[row.name] = r.text
                if row.action == "SystemReboot" and r.status_code == 200:
                    camera.wait_rebooted()  # the rows after it need the camera back
                self.assertFramed(r)
                if not row.fault:
                    self.assertEqual(r.status_code, 200, r.text)
                errors = validator.check(r.content, request=body_tag(request), fault=row.fault)
                unexplained, seen = deviations.split(row.action, errors)
                used |= seen
                checked.add(row.action)
                self.assertEqual(unexplained, [], "reply of %s at %s:\n%s" % (row.name, path, r.text))
        self.assertEqual(deviations.stale(checked, used), [],
                         "listed deviations that the replies no longer show")

    def test_faults_validate(self):
        get_caps = envelope("<tds:GetCapabilities><tds:Category>All</tds:Category></tds:GetCapabilities>")
        # Each fault says what is wrong: only refused credentials are NotAuthorized.
        cases = [
            ("challenge without credentials", get_caps, None, 401, None),
            ("wrong password", get_caps, camera.digest("not-the-password"), 400, "ter:NotAuthorized"),
            ("action no service has", envelope("<tds:GetUsers/>"), camera.digest(), 500,
             "ter:ActionNotSupported"),
            ("body that is not XML", "GetCapabilities please", camera.digest(), 400, "ter:WellFormed"),
        ]
        for name, request, auth, status, subcode in cases:
            with self.subTest(name):
                r = camera.post(request, auth=auth)
                self.assertEqual(r.status_code, status, r.text)
                self.assertFramed(r)
                self.assertEqual(validator.check(r.content, fault=True), [], r.text)
                if subcode:
                    self.assertIn("<SOAP-ENV:Value>%s</SOAP-ENV:Value>" % subcode, r.text)
                if status == 401:
                    self.assertTrue(r.headers.get("WWW-Authenticate", "").startswith("Digest "), r.headers)


if __name__ == "__main__":
    unittest.main()
