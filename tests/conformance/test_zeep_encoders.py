"""A real client on the video encoders: zeep reads the configurations and their options through
media and media2, changes the sub stream's resolution to another one the options offer, sees
the change in the configuration and in the stream, and puts the old one back; sets the bit rate,
the frame rate, the H.264 profile and H.265 and finds them in what ffprobe reads of the stream."""

import json
import subprocess
import unittest

from zeep.exceptions import Fault

from onvif_client import ClientTest, probe, start_camera, with_account


def probe_rate(test, url, pictures):
    """codec, profile and kbit/s of `pictures` coded pictures of the stream as ffprobe reads them."""
    probe(test, url)  # skips without camrtsp, fails when it does not answer
    r = subprocess.run(["ffprobe", "-v", "error", "-rtsp_transport", "tcp", "-select_streams", "v:0",
                        "-read_intervals", "%%+#%d" % pictures,
                        "-show_entries", "stream=codec_name,profile:packet=pts_time,size", "-of", "json",
                        with_account(test, url)],
                       capture_output=True, text=True, timeout=90)
    test.assertEqual(r.returncode, 0, r.stderr)
    doc = json.loads(r.stdout)
    timed = [(float(p["pts_time"]), int(p["size"])) for p in doc["packets"] if "pts_time" in p]
    test.assertGreater(len(timed), 1)
    seconds = (timed[-1][0] - timed[0][0]) * len(timed) / (len(timed) - 1)
    stream = doc["streams"][0]
    return stream["codec_name"], stream.get("profile"), sum(s for _, s in timed) * 8 / seconds / 1000

setUpModule = start_camera


class EncoderClient(ClientTest):
    def test_media1_reads_and_changes_an_encoder(self):
        media = self.service("media")
        configs = media.GetVideoEncoderConfigurations()
        self.assertEqual([c.token for c in configs], ["VideoEncoderToken_1_1_1", "VideoEncoderToken_1_1_2"])
        sub = media.GetVideoEncoderConfiguration(ConfigurationToken="VideoEncoderToken_1_1_2")
        options = media.GetVideoEncoderConfigurationOptions(ConfigurationToken=sub.token)
        sizes = [(r.Width, r.Height) for r in options.H264.ResolutionsAvailable]
        self.assertIn((sub.Resolution.Width, sub.Resolution.Height), sizes)
        other = next(s for s in sizes if s != (sub.Resolution.Width, sub.Resolution.Height))
        old = (sub.Resolution.Width, sub.Resolution.Height)
        for size in (other, old):
            sub.Resolution.Width, sub.Resolution.Height = size
            media.SetVideoEncoderConfiguration(Configuration=sub, ForcePersistence=True)
            now = media.GetVideoEncoderConfiguration(ConfigurationToken=sub.token)
            self.assertEqual((now.Resolution.Width, now.Resolution.Height), size)
            uri = media.GetStreamUri(StreamSetup={"Stream": "RTP-Unicast", "Transport": {"Protocol": "RTSP"}},
                                     ProfileToken="CH01_sub").Uri
            # A new connection sees the new settings.
            self.assertEqual(probe(self, uri), ("h264",) + size)

    def test_stream_runs_at_the_frame_rate_set(self):
        """A frame rate set through media1 or media2 is the one the next stream connection has."""
        media, media2 = self.service("media"), self.service("media2")
        uri = media.GetStreamUri(StreamSetup={"Stream": "RTP-Unicast", "Transport": {"Protocol": "RTSP"}},
                                 ProfileToken="CH01_sub").Uri
        sub = media.GetVideoEncoderConfiguration(ConfigurationToken="VideoEncoderToken_1_1_2")
        old = sub.RateControl.FrameRateLimit
        try:
            sub.RateControl.FrameRateLimit = 10
            media.SetVideoEncoderConfiguration(Configuration=sub, ForcePersistence=True)
            self.assertEqual(probe(self, uri, frame_rate=True)[3], 10)
            sub2 = [c for c in media2.GetVideoEncoderConfigurations() if c.token == "VideoEncoder2Token_1_1_2"][0]
            self.assertEqual(sub2.RateControl.FrameRateLimit, 10)
            sub2.RateControl.FrameRateLimit = 15
            media2.SetVideoEncoderConfiguration(Configuration=sub2)
            self.assertEqual(probe(self, uri, frame_rate=True)[3], 15)
        finally:
            sub = media.GetVideoEncoderConfiguration(ConfigurationToken="VideoEncoderToken_1_1_2")
            sub.RateControl.FrameRateLimit = old
            media.SetVideoEncoderConfiguration(Configuration=sub, ForcePersistence=True)

    def test_media2_reads_and_changes_an_encoder(self):
        media2 = self.service("media2")
        configs = media2.GetVideoEncoderConfigurations()
        self.assertEqual([c.token for c in configs], ["VideoEncoder2Token_1_1_1", "VideoEncoder2Token_1_1_2"])
        sub = configs[1]
        options = media2.GetVideoEncoderConfigurationOptions(ConfigurationToken=sub.token)
        sizes = [(r.Width, r.Height) for o in options for r in o.ResolutionsAvailable
                 if o.Encoding == sub.Encoding]
        old = (sub.Resolution.Width, sub.Resolution.Height)
        self.assertIn(old, sizes)
        other = next(s for s in sizes if s != old)
        for size in (other, old):
            sub.Resolution.Width, sub.Resolution.Height = size
            media2.SetVideoEncoderConfiguration(Configuration=sub)
            now = [c for c in media2.GetVideoEncoderConfigurations() if c.token == sub.token][0]
            self.assertEqual((now.Resolution.Width, now.Resolution.Height), size)

    def stored(self):
        """camsim's sub stream and RTSP objects, flattened to {path: value}."""
        out = {}

        def flatten(prefix, v):
            if isinstance(v, dict):
                for k, x in v.items():
                    flatten(prefix + "/" + k, x)
            else:
                out[prefix] = v
        for uri in ("/BoardSys/Video/Attribute/Device0/Channel0/Stream1", "/MediaServer/Rtsp/Attribute"):
            r = self.camera.camsimctl("state", "get", uri)
            self.assertEqual(r.returncode, 0, r.stderr)
            flatten(uri, json.loads(r.stdout))
        return out

    def changed(self, before, after):
        return sorted(k for k in set(before) | set(after) if before.get(k) != after.get(k))

    def test_a_round_trip_changes_exactly_the_edited_field(self):
        """Read, change the multicast TTL (media1) or port (media2), send back, read again: the
        stream's own multicast member changes and nothing else, in camsim and in the reply."""
        media, media2 = self.service("media"), self.service("media2")
        rtsp = "/MediaServer/Rtsp/Attribute/Rtsp/MultiCast/SubVideo/"
        sub = media.GetVideoEncoderConfiguration(ConfigurationToken="VideoEncoderToken_1_1_2")
        before, ttl = self.stored(), sub.Multicast.TTL
        sub.Multicast.TTL = ttl + 1
        media.SetVideoEncoderConfiguration(Configuration=sub, ForcePersistence=True)
        self.assertEqual(self.changed(before, self.stored()), [rtsp + "TTL"])
        self.assertEqual(media.GetVideoEncoderConfiguration(ConfigurationToken=sub.token).Multicast.TTL, ttl + 1)

        sub2 = [c for c in media2.GetVideoEncoderConfigurations() if c.token == "VideoEncoder2Token_1_1_2"][0]
        self.assertEqual(sub2.Multicast.TTL, ttl + 1)
        before, port = self.stored(), sub2.Multicast.Port
        sub2.Multicast.Port = port + 2
        media2.SetVideoEncoderConfiguration(Configuration=sub2)
        self.assertEqual(self.changed(before, self.stored()), [rtsp + "Port"])
        now = [c for c in media2.GetVideoEncoderConfigurations() if c.token == sub2.token][0]
        self.assertEqual((now.Multicast.Address.IPv4Address, now.Multicast.Port),
                         (sub2.Multicast.Address.IPv4Address, port + 2))

        # AutoStart is the camera's one switch: refused for one stream, nothing written.
        before = self.stored()
        now.Multicast.AutoStart = not now.Multicast.AutoStart
        with self.assertRaises(Fault):
            media2.SetVideoEncoderConfiguration(Configuration=now)
        self.assertEqual(self.changed(before, self.stored()), [])

    def test_stream_runs_at_the_bit_rate_in_the_profile_and_codec_set(self):
        media, media2 = self.service("media"), self.service("media2")
        stream = {"Stream": "RTP-Unicast", "Transport": {"Protocol": "RTSP"}}
        uri = media.GetStreamUri(StreamSetup=stream, ProfileToken="CH01_sub").Uri
        sub = media.GetVideoEncoderConfiguration(ConfigurationToken="VideoEncoderToken_1_1_2")
        old_profile, old_rate = sub.H264.H264Profile, sub.RateControl.BitrateLimit
        try:
            sub.H264.H264Profile, sub.RateControl.BitrateLimit = "High", 2048
            media.SetVideoEncoderConfiguration(Configuration=sub, ForcePersistence=True)
            codec, profile, kbps = probe_rate(self, uri, 250)
            self.assertEqual((codec, profile), ("h264", "High"))
            self.assertAlmostEqual(kbps, 2048, delta=2048 * 0.2)

            sub2 = [c for c in media2.GetVideoEncoderConfigurations() if c.token == "VideoEncoder2Token_1_1_2"][0]
            sub2.Encoding, sub2.RateControl.BitrateLimit = "H265", 512
            media2.SetVideoEncoderConfiguration(Configuration=sub2)
            codec, profile, kbps = probe_rate(self, uri, 250)
            self.assertEqual((codec, profile), ("hevc", "Main"))
            self.assertAlmostEqual(kbps, 512, delta=512 * 0.2)
        finally:
            sub2 = [c for c in media2.GetVideoEncoderConfigurations() if c.token == "VideoEncoder2Token_1_1_2"][0]
            sub2.Encoding, sub2.RateControl.BitrateLimit = "H264", old_rate
            media2.SetVideoEncoderConfiguration(Configuration=sub2)
            sub = media.GetVideoEncoderConfiguration(ConfigurationToken="VideoEncoderToken_1_1_2")
            sub.H264.H264Profile = old_profile
            media.SetVideoEncoderConfiguration(Configuration=sub, ForcePersistence=True)
        self.assertEqual(probe(self, uri)[0], "h264")


if __name__ == "__main__":
    unittest.main()
