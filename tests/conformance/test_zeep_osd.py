"""A real client on the on-screen display, through media and media2: zeep reads the OSD
options and the OSDs, creates a text OSD, changes its text, and deletes it again."""

import unittest

from onvif_client import ClientTest, start_camera

setUpModule = start_camera
SOURCE = "VideoSourceConfig_1_1"


def text_osd(token, text):
    return {"token": token, "VideoSourceConfigurationToken": SOURCE, "Type": "Text",
            "Position": {"Type": "Custom", "Pos": {"x": -0.5, "y": 0.5}},
            "TextString": {"Type": "Plain", "FontSize": 3, "PlainText": text}}


def unwrapped(response, name):
    """The one part of a response: zeep hands it over itself, except where the media1 WSDL
    lets a vendor wildcard follow it (GetOSDOptions, CreateOSD)."""
    try:
        return response[name]
    except (KeyError, TypeError, AttributeError):
        return response


class OsdClient(ClientTest):
    def test_create_change_and_delete_a_text(self):
        for name in ("media", "media2"):
            with self.subTest(name):
                svc = self.service(name)
                options = unwrapped(svc.GetOSDOptions(ConfigurationToken=SOURCE), "OSDOptions")
                self.assertEqual(options.MaximumNumberOfOSDs.Total, 3)

                def texts():
                    return {o.token: o.TextString.PlainText for o in svc.GetOSDs(ConfigurationToken=SOURCE)
                            if o.TextString is not None and o.TextString.Type == "Plain"}

                token = unwrapped(svc.CreateOSD(OSD=text_osd("new", "Zeep A&B")), "OSDToken")
                self.assertEqual(texts().get(token), "Zeep A&B")
                svc.SetOSD(OSD=text_osd(token, "Zeep <2>"))
                self.assertEqual(texts().get(token), "Zeep <2>")
                svc.DeleteOSD(OSDToken=token)
                self.assertNotIn(token, texts())


if __name__ == "__main__":
    unittest.main()
