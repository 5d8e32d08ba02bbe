"""A real client on the media services: zeep with the official media and media2 WSDLs reads
the profiles, asks for the stream and snapshot URIs, downloads the snapshot and lets ffprobe
open the stream (codec, size and frame rate as the profile says, the snapshot at the profile's
size), as a video management client does before it shows the picture."""

import socket
import struct
import unittest
from urllib.parse import urlparse

from zeep.exceptions import Fault

from onvif_client import ClientTest, probe, start_camera

setUpModule = start_camera


def jpeg_size(data):
    """(width, height) from the JPEG's start-of-frame segment, or None."""
    i = 2
    while i + 9 <= len(data) and data[i] == 0xFF:
        marker, length = data[i + 1], struct.unpack(">H", data[i + 2:i + 4])[0]
        if 0xC0 <= marker <= 0xCF and marker not in (0xC4, 0xC8, 0xCC):
            height, width = struct.unpack(">HH", data[i + 5:i + 9])
            return width, height
        i += 2 + length
    return None


class MediaClient(ClientTest):
    def test_media1_profiles_stream_and_snapshot(self):
        media = self.service("media")
        profiles = media.GetProfiles()
        self.assertEqual([p.token for p in profiles], ["CH01", "CH01_sub"])
        for p in profiles:
            with self.subTest(p.token):
                venc = p.VideoEncoderConfiguration
                uri = media.GetStreamUri(StreamSetup={"Stream": "RTP-Unicast", "Transport": {"Protocol": "RTSP"}},
                                         ProfileToken=p.token).Uri
                self.assertEqual(urlparse(uri).scheme, "rtsp")
                self.assertEqual(probe(self, uri, frame_rate=True),
                                 ("h264", venc.Resolution.Width, venc.Resolution.Height,
                                  venc.RateControl.FrameRateLimit))
                self.assertSnapshot(media.GetSnapshotUri(ProfileToken=p.token).Uri,
                                    (venc.Resolution.Width, venc.Resolution.Height))

    def test_media2_profiles_stream_and_snapshot(self):
        media2 = self.service("media2")
        profiles = media2.GetProfiles(Type=["All"])
        self.assertEqual([p.token for p in profiles], ["Profile2_1_1_1", "Profile2_1_1_2"])
        for p in profiles:
            with self.subTest(p.token):
                venc = p.Configurations.VideoEncoder
                uri = media2.GetStreamUri(Protocol="RTSP", ProfileToken=p.token)
                codec = {"H264": "h264", "H265": "hevc"}.get(venc.Encoding, venc.Encoding)
                self.assertEqual(probe(self, uri, frame_rate=True),
                                 (codec, venc.Resolution.Width, venc.Resolution.Height,
                                  venc.RateControl.FrameRateLimit))
                self.assertSnapshot(media2.GetSnapshotUri(ProfileToken=p.token),
                                    (venc.Resolution.Width, venc.Resolution.Height))

    def test_media2_audio_encoder_options(self):
        """Answered in media2's own element (it was media1's, which zeep refuses)."""
        options = self.service("media2").GetAudioEncoderConfigurationOptions()
        self.assertEqual([(o.Encoding, o.BitrateList.Items, o.SampleRateList.Items) for o in options],
                         [("PCMU", [64], [8])])

    def test_unknown_profiles_and_multicast_are_refused(self):
        """A token no profile has gets ter:NoProfile, not the main stream's URL or picture;
        a multicast setup gets ter:InvalidStreamSetup on a camera that streams unicast only."""
        media, media2 = self.service("media"), self.service("media2")
        unicast = {"Stream": "RTP-Unicast", "Transport": {"Protocol": "RTSP"}}
        for name, call, subcode in (
                ("stream", lambda: media.GetStreamUri(StreamSetup=unicast, ProfileToken="CH02"), "NoProfile"),
                ("snapshot", lambda: media.GetSnapshotUri(ProfileToken="CH02"), "NoProfile"),
                ("media2 stream", lambda: media2.GetStreamUri(Protocol="RTSP", ProfileToken="Profile2_1_2_1"),
                 "NoProfile"),
                ("media2 snapshot", lambda: media2.GetSnapshotUri(ProfileToken="Profile2_1_2_1"), "NoProfile"),
                ("multicast", lambda: media.GetStreamUri(
                    StreamSetup={"Stream": "RTP-Multicast", "Transport": {"Protocol": "UDP"}}, ProfileToken="CH01"),
                 "InvalidStreamSetup"),
                ("media2 multicast", lambda: media2.GetStreamUri(Protocol="RtspMulticast",
                                                                ProfileToken="Profile2_1_1_1"),
                 "InvalidStreamSetup")):
            with self.subTest(name):
                with self.assertRaises(Fault) as refused:
                    call()
                self.assertEqual([c.localname for c in refused.exception.subcodes], ["InvalidArgVal", subcode])

    def test_one_profile_by_its_token(self):
        media = self.service("media")
        self.assertEqual(media.GetProfile(ProfileToken="CH01_sub").token, "CH01_sub")

    def test_stream_refuses_a_viewer_without_the_account(self):
        """DESCRIBE without credentials gets the camera's Digest challenge."""
        uri = self.service("media").GetStreamUri(
            StreamSetup={"Stream": "RTP-Unicast", "Transport": {"Protocol": "RTSP"}}, ProfileToken="CH01").Uri
        u = urlparse(uri)
        try:
            conn = socket.create_connection((u.hostname, u.port or 554), timeout=5)
        except OSError:
            self.skipTest("no RTSP server answers at %s" % uri)
        with conn:
            conn.sendall(("DESCRIBE %s RTSP/1.0\r\nCSeq: 1\r\nAccept: application/sdp\r\n\r\n" % uri).encode())
            conn.settimeout(10)
            head = conn.recv(4096).decode("latin-1")
        self.assertTrue(head.startswith("RTSP/1.0 401"), head)
        self.assertIn("WWW-Authenticate: Digest", head)

    def assertSnapshot(self, uri, size):
        """The snapshot URI answers with a JPEG of the profile's encoder size through the
        camera's web server, to the account only (HTTP Digest, as a protected action)."""
        u = urlparse(uri)
        self.assertEqual((u.scheme, u.hostname, u.port), ("http", "127.0.0.1", self.camera.port), uri)
        self.assertEqual(self.camera.session.get(uri, timeout=30).status_code, 401)
        r = self.camera.session.get(uri, auth=self.camera.digest(), timeout=30)
        self.assertEqual(r.status_code, 200, r.text[:200])
        self.assertEqual(r.headers.get("Content-Type"), "image/jpeg")
        self.assertEqual(int(r.headers["Content-Length"]), len(r.content))
        self.assertEqual(r.content[:2], b"\xff\xd8", "not a JPEG")
        self.assertEqual(jpeg_size(r.content), size)


if __name__ == "__main__":
    unittest.main()
