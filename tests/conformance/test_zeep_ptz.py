"""A real client on the PTZ service: zeep reads the node and configurations (which list only
the moves the camera serves), stores a preset, goes to it and removes it, and moves and stops
the camera; camsim's journal shows what the camera was asked to do."""

import json
import unittest

from zeep.exceptions import Fault

from onvif_client import ClientTest, start_camera

setUpModule = start_camera
PROFILE = "CH01"


class PtzClient(ClientTest):
    def journal(self):
        r = self.camera.camsimctl("journal")
        self.assertEqual(r.returncode, 0, r.stderr)
        return [json.loads(line) for line in r.stdout.splitlines() if line.strip()]

    def test_node_and_configurations(self):
        ptz = self.service("ptz")
        nodes = ptz.GetNodes()
        self.assertEqual([n.token for n in nodes], ["ptz0"])
        self.assertEqual(ptz.GetNode(NodeToken="ptz0").token, "ptz0")
        self.assertEqual([c.token for c in ptz.GetConfigurations()], ["ptz0"])
        self.assertIsNotNone(ptz.GetConfigurationOptions(ConfigurationToken="ptz0").Spaces)

    def test_lists_only_the_moves_it_serves(self):
        """A space the node, the configuration options or a configuration's defaults name sends
        a client to the move of that kind: the camera lists continuous moves only, the ones it
        serves (AbsoluteMove and RelativeMove have no handler)."""
        ptz = self.service("ptz")
        node = ptz.GetNode(NodeToken="ptz0").SupportedPTZSpaces
        options = ptz.GetConfigurationOptions(ConfigurationToken="ptz0").Spaces
        config = ptz.GetConfiguration(PTZConfigurationToken="ptz0")
        profile = self.service("media").GetProfile(ProfileToken=PROFILE).PTZConfiguration
        for kind in ("Absolute", "Relative"):
            with self.subTest(kind):
                for spaces in (node, options):
                    self.assertEqual([k for k in ("%sPanTiltPositionSpace", "%sZoomPositionSpace",
                                                  "%sPanTiltTranslationSpace", "%sZoomTranslationSpace")
                                      if getattr(spaces, k % kind, None)], [])
                for c in (config, profile):
                    self.assertEqual([k for k in ("Default%sPantTiltPositionSpace", "Default%sZoomPositionSpace",
                                                  "Default%sPanTiltTranslationSpace",
                                                  "Default%sZoomTranslationSpace")
                                      if getattr(c, k % kind, None)], [])
        self.assertTrue(node.ContinuousPanTiltVelocitySpace and node.ContinuousZoomVelocitySpace)
        self.assertTrue(config.DefaultContinuousPanTiltVelocitySpace)

    def test_presets(self):
        ptz = self.service("ptz")
        token = ptz.SetPreset(ProfileToken=PROFILE, PresetName="Zeep")
        self.assertIn(token, [p.token for p in ptz.GetPresets(ProfileToken=PROFILE)])
        ptz.GotoPreset(ProfileToken=PROFILE, PresetToken=token)
        self.assertIn("/Ptz/Preset?Goto=%s" % token, [e.get("Uri") for e in self.journal()])
        ptz.RemovePreset(ProfileToken=PROFILE, PresetToken=token)
        self.assertNotIn(token, [p.token for p in ptz.GetPresets(ProfileToken=PROFILE)])

    def test_moves_and_stops(self):
        ptz = self.service("ptz")
        self.camera.camsimctl("journal", "--clear")
        ptz.ContinuousMove(ProfileToken=PROFILE, Velocity={"PanTilt": {"x": 0.5, "y": 0}})
        ptz.Stop(ProfileToken=PROFILE, PanTilt=True, Zoom=True)
        ptz.ContinuousMove(ProfileToken=PROFILE, Velocity={"Zoom": {"x": -0.5}})
        ptz.Stop(ProfileToken=PROFILE, Zoom=True)
        self.assertGreaterEqual(len([e for e in self.journal() if e.get("Method") != "get"]), 4)

    def test_tokens_the_camera_has_not_are_refused(self):
        """A profile, node or configuration the camera does not have is refused and moves
        nothing: they were answered as the camera's own."""
        ptz = self.service("ptz")
        self.camera.camsimctl("journal", "--clear")
        for name, call, subcode in (
                ("move", lambda: ptz.ContinuousMove(ProfileToken="CH09", Velocity={"Zoom": {"x": 0.5}}),
                 "NoProfile"),
                ("stop", lambda: ptz.Stop(ProfileToken="CH09", Zoom=True), "NoProfile"),
                ("presets", lambda: ptz.GetPresets(ProfileToken="CH09"), "NoProfile"),
                ("set preset", lambda: ptz.SetPreset(ProfileToken="CH09", PresetName="Nowhere"), "NoProfile"),
                ("node", lambda: ptz.GetNode(NodeToken="ptz9"), "NoEntity"),
                ("configuration", lambda: ptz.GetConfiguration(PTZConfigurationToken="ptz9"), "NoConfig"),
                ("options", lambda: ptz.GetConfigurationOptions(ConfigurationToken="ptz9"), "NoConfig")):
            with self.subTest(name):
                with self.assertRaises(Fault) as refused:
                    call()
                self.assertEqual([c.localname for c in refused.exception.subcodes], ["InvalidArgVal", subcode])
        self.assertEqual([e for e in self.journal() if e.get("Method") != "get"], [])


if __name__ == "__main__":
    unittest.main()
