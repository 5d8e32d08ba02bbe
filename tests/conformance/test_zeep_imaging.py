"""A real client on the imaging service: zeep reads the image settings and the ranges they
move in, writes the settings back, reads the focus move options, and is refused for a video
source the camera does not have."""

import unittest

from onvif_client import ClientTest, Fault, start_camera

setUpModule = start_camera
SOURCE = "VideoSource_1"


class ImagingClient(ClientTest):
    def test_settings_within_their_options(self):
        imaging = self.service("imaging")
        settings = imaging.GetImagingSettings(VideoSourceToken=SOURCE)
        options = imaging.GetOptions(VideoSourceToken=SOURCE)
        for name in ("Brightness", "ColorSaturation", "Contrast", "Sharpness"):
            with self.subTest(name):
                value, rng = getattr(settings, name), getattr(options, name)
                self.assertIsNotNone(value)
                self.assertLessEqual(rng.Min, value)
                self.assertLessEqual(value, rng.Max)
        imaging.SetImagingSettings(VideoSourceToken=SOURCE, ImagingSettings=settings, ForcePersistence=True)
        self.assertEqual(imaging.GetImagingSettings(VideoSourceToken=SOURCE).Brightness, settings.Brightness)

    def test_another_source_is_refused_and_changes_nothing(self):
        """The camera has one video source: a client that names another gets ter:NoSource
        from every imaging action, and the settings of the camera's source stay."""
        imaging = self.service("imaging")
        settings = imaging.GetImagingSettings(VideoSourceToken=SOURCE)
        changed = imaging.GetImagingSettings(VideoSourceToken=SOURCE)
        changed.Brightness = 255 - settings.Brightness
        for name, call in (
                ("GetImagingSettings", lambda: imaging.GetImagingSettings(VideoSourceToken="VideoSource_2")),
                ("SetImagingSettings", lambda: imaging.SetImagingSettings(
                    VideoSourceToken="VideoSource_2", ImagingSettings=changed)),
                ("GetOptions", lambda: imaging.GetOptions(VideoSourceToken="VideoSource_2")),
                ("GetMoveOptions", lambda: imaging.GetMoveOptions(VideoSourceToken="VideoSource_2"))):
            with self.subTest(name):
                with self.assertRaises(Fault) as refused:
                    call()
                self.assertEqual([c.localname for c in refused.exception.subcodes],
                                 ["InvalidArgVal", "NoSource"])
        self.assertEqual(imaging.GetImagingSettings(VideoSourceToken=SOURCE).Brightness, settings.Brightness)

    def test_move_options(self):
        move = self.service("imaging").GetMoveOptions(VideoSourceToken=SOURCE)
        self.assertEqual((move.Continuous.Speed.Min, move.Continuous.Speed.Max), (-1, 1))
        self.assertLessEqual(move.Absolute.Position.Min, move.Absolute.Position.Max)


if __name__ == "__main__":
    unittest.main()
