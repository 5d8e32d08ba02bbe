"""Every reply template, printed with sample values by the template table test
(tests/templates), checked against the official schemas: the same checks as the replies the
camera sends, the deviation list applied by template name, and a body element that is the
output of some WSDL operation (or a fault)."""

import os
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

import deviations
import onvif_schemas
from validate_replies import check_file

# Template texts that are no operation's answer: what the camera sends on its own.
MESSAGES = {
    "{http://docs.oasis-open.org/wsn/b-2}Notify",
    "{http://schemas.xmlsoap.org/ws/2005/04/discovery}Hello",
    "{http://schemas.xmlsoap.org/ws/2005/04/discovery}ProbeMatches",
}


def setUpModule():
    global validator
    validator = onvif_schemas.require()


class Templates(unittest.TestCase):
    def dump(self):
        """The rows as files, written by the template table test itself."""
        program = onvif_schemas.build_dir() / "tests" / "test_templates"
        if not os.access(program, os.X_OK):
            self.skipTest("%s is not built" % program)
        folder = Path(tempfile.mkdtemp(prefix="onvif-templates-"))
        self.addCleanup(shutil.rmtree, folder, True)
        r = subprocess.run([str(program), "--gtest_filter=TemplateTable.Every*"],
                           env=dict(os.environ, ONVIF_TEMPLATE_DUMP_DIR=str(folder)),
                           capture_output=True, text=True, timeout=120)
        self.assertEqual(r.returncode, 0, r.stdout[-4000:])
        files = sorted(folder.glob("*.xml"))
        self.assertTrue(files, "the template table wrote no rows")
        return files

    def test_every_template_validates(self):
        checked, used = set(), set()
        outputs = set(validator.responses.values())
        for path in self.dump():
            with self.subTest(path.stem):
                checked.add(path.stem)
                unexplained, seen = check_file(validator, path)
                used |= seen
                body = validator.etree.parse(str(path)).getroot().find("{%s}Body" % onvif_schemas.SOAP_ENV)
                tag = body[0].tag if body is not None and len(body) else None
                if tag != "{%s}Fault" % onvif_schemas.SOAP_ENV and tag not in outputs | MESSAGES:
                    extra, seen = deviations.split(path.stem, ["Body/%s: the output of no WSDL operation" % tag])
                    unexplained += extra
                    used |= seen
                self.assertEqual(unexplained, [], path.read_text())
        self.assertEqual(deviations.stale(checked, used), [],
                         "listed deviations that the templates no longer show")


if __name__ == "__main__":
    unittest.main()
