"""Where the conformance tests find the official schemas, and what they do when they cannot:
skip on a clone without ../shared, fail under CI or when a schemas folder is there but cannot
be read, so that a run never passes with the conformance tests silently off."""

import os
import shutil
import tempfile
import unittest
from pathlib import Path
from unittest import mock

import onvif_schemas

XSD = Path("onvif", "ver10", "schema", "onvif.xsd")


class Location(unittest.TestCase):
    def setUp(self):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        self.root = Path(tmp.name)
        (self.root / "project").mkdir()
        self.default = self.root / "shared" / "onvif-schemas"

    def run_require(self, env):
        """The exception onvif_schemas.require() raises with `env`, before it derives anything."""
        base = {k: v for k, v in os.environ.items() if k not in ("CI", onvif_schemas.SETTING)}
        base["ONVIF_SOURCE_DIR"] = str(self.root / "project")
        base.update(env)
        with mock.patch.dict(os.environ, base, clear=True), \
                mock.patch.object(onvif_schemas, "_validator", None), \
                mock.patch.object(onvif_schemas, "derive", side_effect=AssertionError("derived")):
            try:
                onvif_schemas.require()
            except BaseException as e:  # noqa: B036 - SkipTest and AssertionError both count
                return e
        return None

    def test_missing_or_broken_schemas(self):
        def nothing():
            pass

        def empty_folder():
            self.default.mkdir(parents=True)

        def xsd_not_a_file():
            (self.default / XSD).mkdir(parents=True)

        def good():
            (self.default / XSD).parent.mkdir(parents=True)
            (self.default / XSD).write_text("<xs:schema/>")

        named = {onvif_schemas.SETTING: str(self.root / "elsewhere")}
        # (what, layout, environment, expected exception type, text it names)
        cases = [
            ("no schemas on a clone", nothing, {}, unittest.SkipTest, onvif_schemas.SETTING),
            ("no schemas under CI", nothing, {"CI": "true"}, AssertionError, "CI=true"),
            ("CI=false is no CI", nothing, {"CI": "false"}, unittest.SkipTest, onvif_schemas.SETTING),
            ("a schemas folder without onvif.xsd", empty_folder, {}, onvif_schemas.SchemasUnreadable,
             "onvif.xsd"),
            ("onvif.xsd that cannot be read", xsd_not_a_file, {}, onvif_schemas.SchemasUnreadable,
             "onvif.xsd"),
            ("a setting naming no folder", nothing, named, onvif_schemas.SchemasUnreadable, "elsewhere"),
            ("schemas that are there", good, {"CI": "true"}, AssertionError, "derived"),
        ]
        for what, layout, env, expect, text in cases:
            with self.subTest(what):
                shutil.rmtree(self.root / "shared", ignore_errors=True)
                layout()
                e = self.run_require(env)
                self.assertIs(type(e), expect, repr(e))
                self.assertIn(text, str(e))


if __name__ == "__main__":
    unittest.main()
