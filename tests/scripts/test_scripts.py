"""The project's scripts report what they could not check as a failure: check-layers and
check-loaded-libs fail where they could not look, run-ctest and ctest-summary name every test
that passed only when rerun, and every script answers --help and names an argument it refuses."""

import os
import shutil
import subprocess
import tempfile
import textwrap
import unittest
from pathlib import Path

SRC = Path(os.environ.get("ONVIF_SOURCE_DIR", Path(__file__).resolve().parents[2]))
BIN = Path(os.environ.get("ONVIF_BIN_DIR", SRC / "build" / "native"))

# Every script of the project, with what its --help must mention (its arguments).
SCRIPTS = [
    ("scripts/check-fault-literals", "SOURCE_DIR"),
    ("scripts/check-format", "SOURCE_DIR"),
    ("scripts/check-fault-literals", "SOURCE_DIR"),
    ("scripts/check-layers", "SOURCE_DIR"),
    ("scripts/check-loaded-libs", "ONVIFD"),
    ("scripts/check-package", "BUILD_DIR"),
    ("scripts/check-test-hooks", "SOURCE_DIR"),
    ("scripts/ctest-summary", "LOG"),
    ("scripts/format", "FILE"),
    ("scripts/fuzz", "--runs"),
    ("scripts/install-deps", "--armhf"),
    ("scripts/run-ctest", "BUILD_DIR"),
    ("scripts/tsan-run", "BUILD_DIR"),
    ("scripts/virtual-camera", "--listen"),
    ("scripts/virtual-fleet", "--count"),
    ("tests/conformance/validate_replies.py", "--request"),
    ("bench/run-event-bench", "--consumers"),
    ("bench/run-fleet-bench", "--sizes"),
    ("bench/run-http-soak", "--requests"),
    ("bench/run-rtsp-bench", "--viewers"),
    ("bench/run-uds-bench", "--conns"),
]


def run(argv, **kw):
    return subprocess.run([str(a) for a in argv], capture_output=True, text=True, timeout=120, **kw)


class Tmp(unittest.TestCase):
    def setUp(self):
        tmp = tempfile.TemporaryDirectory(prefix="onvif-scripts-")
        self.addCleanup(tmp.cleanup)
        self.tmp = Path(tmp.name)


class Help(unittest.TestCase):
    def test_help_and_refused_arguments(self):
        for script, mentions in SCRIPTS:
            with self.subTest(script):
                r = run([SRC / script, "--help"])
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertIn(mentions, r.stdout)
                # The bench scripts take BUILD_DIR first; the option after it is refused.
                argv = [SRC / script, "--no-such-option"]
                if script == "bench/run-fleet-bench":
                    argv.insert(1, BIN)
                r = run(argv, stdin=subprocess.DEVNULL)
                self.assertNotEqual(r.returncode, 0, r.stdout)
                self.assertIn("--no-such-option", r.stdout + r.stderr)


class CheckLayers(Tmp):
    LAYERS = ["platform", "runtime", "transport", "bridge", "soap", "events", "services", "discovery"]

    def tree(self, includes=None, leave_out=None):
        """A source tree with one file per layer; includes[layer] is what its file includes."""
        for layer in self.LAYERS:
            if layer == leave_out:
                continue
            (self.tmp / layer).mkdir()
            inc = (includes or {}).get(layer, "")
            (self.tmp / layer / "a.h").write_text('#pragma once\n%s\n' % (
                '#include "%s"' % inc if inc else ""))

    def test_verdicts(self):
        cases = [
            # (what, includes, folder left out, exit, text)
            ("every include downward", {"soap": "bridge/a.h", "services": "soap/a.h"}, None, 0,
             "runs downward"),
            ("an include upward", {"bridge": "services/a.h"}, None, 1,
             "bridge/a.h: includes services/a.h"),
            ("a layer folder missing", None, "events", 1, "no folder"),
        ]
        for what, includes, leave_out, code, text in cases:
            with self.subTest(what):
                shutil.rmtree(self.tmp)
                self.tmp.mkdir()
                self.tree(includes, leave_out)
                r = run([SRC / "scripts/check-layers", self.tmp])
                self.assertEqual(r.returncode, code, r.stdout)
                self.assertIn(text, r.stdout)

    def test_nothing_to_look_at_fails(self):
        (self.tmp / "platform").mkdir()
        for script in ("scripts/check-layers", "scripts/check-test-hooks",
                       "scripts/check-fault-literals"):
            for folder in (self.tmp / "missing", self.tmp):
                with self.subTest(script=script, folder=folder.name):
                    r = run([SRC / script, folder])
                    self.assertNotEqual(r.returncode, 0, r.stdout)
                    self.assertNotIn("runs downward", r.stdout)


class CheckFaultLiterals(Tmp):
    FOLDERS = ["platform", "runtime", "transport", "bridge", "soap", "events", "services",
               "discovery"]

    def test_verdicts(self):
        table = 'ONVIF_FAULT(FAULT_NO_PROFILE, S, 400, "ter:InvalidArgVal", "ter:NoProfile", "r")\n'
        cases = [
            # (what, a handler's line, exit, text)
            ("faults by id", "return HttpRsp_Fault(reply, FAULT_NO_PROFILE);", 0, "in the fault table"),
            ("a comment may name one", "// answers ter:NoProfile", 0, "in the fault table"),
            ("a subcode in a string", 'Fault(reply, "ter:InvalidArgVal", "x");', 1,
             'services/a.cpp:1:Fault(reply, "ter:InvalidArgVal"'),
            ("one inside a text", 'const char *f = "<v>wsrf-rw:ResourceUnknownFault</v>";', 1,
             "services/a.cpp:1"),
            ("an events fault", 'Fault("wsnt:SubscribeCreationFailedFault");', 1,
             "services/a.cpp:1"),
        ]
        for what, line, code, text in cases:
            with self.subTest(what):
                shutil.rmtree(self.tmp)
                self.tmp.mkdir()
                for folder in self.FOLDERS:
                    (self.tmp / folder).mkdir()
                (self.tmp / "soap" / "soap_fault.def").write_text(table)
                (self.tmp / "services" / "a.cpp").write_text(line + "\n")
                r = run([SRC / "scripts/check-fault-literals", self.tmp])
                self.assertEqual(r.returncode, code, r.stdout)
                self.assertIn(text, r.stdout)


class CheckLoadedLibs(Tmp):
    def test_what_cannot_be_read_fails(self):
        text = self.tmp / "onvifd"
        text.write_text("#!/bin/sh\n")
        cases = [("a missing binary", self.tmp / "none", "cannot read"),
                 ("a file that is no ELF", text, "readelf cannot read")]
        for what, path, says in cases:
            with self.subTest(what):
                r = run([SRC / "scripts/check-loaded-libs", path])
                self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
                self.assertIn(says, r.stdout)

    def test_the_built_daemon_passes(self):
        onvifd = BIN / "onvifd"
        if not onvifd.is_file():
            self.skipTest("%s is not built" % onvifd)
        r = run([SRC / "scripts/check-loaded-libs", onvifd])
        self.assertEqual(r.returncode, 0, r.stdout)


class Rerun(Tmp):
    """run-ctest and ctest-summary on a small ctest project: one steady test, one that fails
    only on its first run, one that always fails, one that skips."""

    def project(self, stage):
        src = self.tmp / "src"
        src.mkdir(exist_ok=True)
        (src / "CMakeLists.txt").write_text(textwrap.dedent("""\
            cmake_minimum_required(VERSION 3.13)
            project(rerun NONE)
            enable_testing()
            add_test(NAME steady COMMAND true)
            add_test(NAME late_once COMMAND sh -c "test -e seen || { touch seen; exit 1; }")
            add_test(NAME broken COMMAND false)
            add_test(NAME skipping COMMAND sh -c "exit 77")
            set_tests_properties(skipping PROPERTIES SKIP_RETURN_CODE 77)
            """))
        build = self.tmp / "build" / stage
        r = run(["cmake", "-S", src, "-B", build])
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        return build

    def summary(self, *logs):
        listing = self.tmp / "build" / "passed-on-rerun.txt"
        r = run([SRC / "scripts/ctest-summary", "--list", listing] + list(logs))
        return r, listing.read_text()

    def test_a_test_that_passed_only_when_rerun_is_named(self):
        build = self.project("native")
        r = run([SRC / "scripts/run-ctest", "native", build, "-j2"])
        self.assertNotEqual(r.returncode, 0, "broken fails twice")
        self.assertIn("passed only when rerun", r.stdout)
        self.assertEqual((build / "passed-on-rerun.txt").read_text(), "late_once\n")

        r, listing = self.summary(build / "ctest.log")
        self.assertEqual(listing, "native: late_once\n")
        lines = r.stdout.splitlines()
        self.assertIn("  native failed once, passed when rerun: late_once", lines)
        self.assertIn("  native failed: broken", lines)
        self.assertEqual(lines[-2:], ["  native: late_once", "total: 2 passed, 1 failed, 1 skipped"])

        # A rerun that shows nothing passing (ctest stopped, say) clears no test.
        (build / "ctest-rerun.log").write_text("")
        r, listing = self.summary(build / "ctest.log")
        self.assertEqual(listing, "")
        self.assertIn("  native failed: late_once", r.stdout.splitlines())
        self.assertEqual(r.stdout.splitlines()[-1], "total: 1 passed, 2 failed, 1 skipped")

    def test_a_quiet_run_lists_nothing(self):
        build = self.project("asan")
        r = run([SRC / "scripts/run-ctest", "asan", build, "-R", "steady|skipping"])
        self.assertEqual(r.returncode, 0, r.stdout)
        r, listing = self.summary(build / "ctest.log", self.tmp / "build" / "tsan" / "ctest.log")
        self.assertEqual(listing, "")
        lines = r.stdout.splitlines()
        self.assertIn("tsan: no test ran (configure or build failed)", lines)
        self.assertTrue(lines[-2].startswith("=== passed only when rerun") and lines[-2].endswith("none"),
                        lines)
        self.assertEqual(lines[-1], "total: 1 passed, 0 failed, 1 skipped")


if __name__ == "__main__":
    unittest.main()
