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


def address(reference):
    a = reference.Address
    return getattr(a, "_value_1", a)


def states(messages):
    """(topic, property operation, State or IsMotion value) of each notification."""
    out = []
    for m in messages or []:
        topic = m.Topic._value_1 if hasattr(m.Topic, "_value_1") else m.Topic
        msg = m.Message._value_1
        item = msg.find(".//{*}Data/{*}SimpleItem")
        out.append((topic.strip() if isinstance(topic, str) else etree.tostring(topic),
                    msg.get("PropertyOperation"), item.get("Value") if item is not None else None))
    return out


class EventClient(ClientTest):
    def test_topics(self):
        props = self.service("events").GetEventProperties()
        self.assertTrue(props.FixedTopicSet)
        topics = etree.tostring(props.TopicSet._value_1[0]) if props.TopicSet._value_1 else b""
        self.assertIn(b"VideoSource", topics)

    def test_pull_point_sees_a_motion_alarm(self):
        sub = self.service("events").CreatePullPointSubscription(InitialTerminationTime="PT60S")
        pull = self.service("pullpoint", address=address(sub.SubscriptionReference))

        def poll(until, seconds=15):
            deadline = time.monotonic() + seconds
            seen = []
            while time.monotonic() < deadline:
                seen = states(pull.PullMessages(Timeout="PT1S", MessageLimit=10).NotificationMessage)
                if until(seen):
                    return seen
            self.fail("never seen; last answer: %s" % seen)

        r = self.camera.camsimctl("alarm", "motion", "on")
        self.assertEqual(r.returncode, 0, r.stderr)
        poll(lambda seen: any(t == MOTION and v == "true" for t, _, v in seen))
        r = self.camera.camsimctl("alarm", "motion", "off")
        self.assertEqual(r.returncode, 0, r.stderr)
        poll(lambda seen: any(t == MOTION and op == "Deleted" and v == "false" for t, op, v in seen))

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
