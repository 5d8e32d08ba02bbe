"""A real client on the video encoders: zeep reads the configurations and their options through
media and media2, changes the sub stream's resolution to another one the options offer, sees
the change in the configuration and in the stream, and puts the old one back."""

import unittest

from onvif_client import ClientTest, probe, start_camera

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


if __name__ == "__main__":
    unittest.main()
