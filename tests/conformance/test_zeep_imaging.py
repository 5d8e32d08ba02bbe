"""A real client on the imaging service: zeep reads the image settings and the ranges they
move in, writes the settings back, and reads the focus move options."""

import unittest

from onvif_client import ClientTest, start_camera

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

    def test_move_options(self):
        move = self.service("imaging").GetMoveOptions(VideoSourceToken=SOURCE)
        self.assertEqual((move.Continuous.Speed.Min, move.Continuous.Speed.Max), (-1, 1))
        self.assertLessEqual(move.Absolute.Position.Min, move.Absolute.Position.Max)


if __name__ == "__main__":
    unittest.main()
