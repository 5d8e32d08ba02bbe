"""A real client on the event service: zeep reads the topics, creates a pull point and sees a
motion alarm that camsimctl raises come and go; a push subscription delivers the same alarm to
a consumer of the test's own."""

import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

from lxml import etree

import deviations
import onvif_schemas
from onvif_client import ClientTest, start_camera

setUpModule = start_camera
MOTION = "tns1:VideoSource/MotionAlarm"
HERE = Path(__file__).resolve().parent
WSNT = "{http://docs.oasis-open.org/wsn/b-2}"
TT = "{http://www.onvif.org/ver10/schema}"


def address(reference):
    a = reference.Address
    return getattr(a, "_value_1", a)


def states(root):
    """(topic, property operation, State or IsMotion value) of each notification below `root`
    (the envelope of a reply). zeep's objects drop the text of the mixed-content topic
    expression, so the messages are read from the XML."""
    out = []
    for m in root.iter(WSNT + "NotificationMessage"):
        topic = m.find(WSNT + "Topic")
        msg = m.find("%sMessage/%sMessage" % (WSNT, TT))
        item = msg.find("%sData/%sSimpleItem" % (TT, TT))
        out.append(((topic.text or "").strip(), msg.get("PropertyOperation"),
                    item.get("Value") if item is not None else None))
    return out


class EventClient(ClientTest):
    def test_topics(self):
        props = self.service("events").GetEventProperties()
        self.assertTrue(props.FixedTopicSet)
        topics = b"".join(etree.tostring(t) for t in props.TopicSet._value_1 or [])
        for name in (b"VideoSource", b"MotionAlarm", b"CellMotionDetector", b"TamperDetector",
                     b"DigitalInput"):
            self.assertIn(name, topics)

    def test_pull_point_sees_a_motion_alarm(self):
        o = self.onvif()
        sub = o.service("events").CreatePullPointSubscription(InitialTerminationTime="PT60S")
        self.assertEqual((sub.TerminationTime - sub.CurrentTime).total_seconds(), 120)
        pull = o.service("pullpoint", address=address(sub.SubscriptionReference))

        def poll(until, seconds=15):
            deadline = time.monotonic() + seconds
            seen = []
            while time.monotonic() < deadline:
                r = pull.PullMessages(Timeout="PT1S", MessageLimit=10)
                self.assertIsNotNone(r.CurrentTime)
                self.assertIsNotNone(r.TerminationTime)
                seen = states(o.check.last)
                if until(seen):
                    return seen
            self.fail("never seen; last answer: %s" % seen)

        r = self.camera.camsimctl("alarm", "motion", "on")
        self.assertEqual(r.returncode, 0, r.stderr)
        poll(lambda seen: any(t == MOTION and op == "Initialized" and v == "true" for t, op, v in seen))
        poll(lambda seen: any(t == MOTION and op == "Changed" and v == "true" for t, op, v in seen))
        # A synchronization point: the next answer reports the present state as new again.
        pull.SetSynchronizationPoint()
        self.assertIn((MOTION, "Initialized", "true"), poll(lambda seen: seen))
        r = self.camera.camsimctl("alarm", "motion", "off")
        self.assertEqual(r.returncode, 0, r.stderr)
        poll(lambda seen: any(t == MOTION and op == "Deleted" and v == "false" for t, op, v in seen))
        o.service("subscription", address=address(sub.SubscriptionReference)).Unsubscribe()

    def test_push_subscription_delivers_a_motion_alarm(self):
        folder = Path(tempfile.mkdtemp(dir=self.camera.dir))
        # The consumer runs where the camera's 127.0.0.1 is: in its network namespace.
        consumer = subprocess.Popen(
            self.camera.in_camera_net([sys.executable, str(HERE / "notify_consumer.py"), str(folder)]),
            stdout=subprocess.PIPE, text=True)
        self.addCleanup(consumer.wait)
        self.addCleanup(consumer.terminate)
        port = int(consumer.stdout.readline())
        sub = self.service("notification").Subscribe(
            ConsumerReference={"Address": "http://127.0.0.1:%d/conformance" % port},
            InitialTerminationTime="PT60S")
        manager = self.service("subscription", address=address(sub.SubscriptionReference))
        r = self.camera.camsimctl("alarm", "motion", "on")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.addCleanup(self.camera.camsimctl, "alarm", "motion", "off")

        validator = onvif_schemas.validator()
        deadline = time.monotonic() + 15
        seen = False
        while not seen and time.monotonic() < deadline:
            time.sleep(0.2)
            for f in sorted(folder.glob("*.xml")):
                head, _, body = f.read_bytes().partition(b"\n")
                self.assertEqual(head, b"POST /conformance")
                # The Notify the camera sends is checked like its replies.
                self.assertEqual(deviations.split("Notify", validator.check(body))[0], [], body)
                seen = seen or (MOTION.encode() in body and b'Value="true"' in body)
        self.assertTrue(seen, "no Notify of the motion alarm reached the consumer")
        manager.Renew(TerminationTime="PT60S")
        manager.Unsubscribe()


if __name__ == "__main__":
    unittest.main()
