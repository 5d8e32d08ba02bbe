"""Runs one conformance test file for CTest: exit 0 when it passed, 77 (CTest's skip code) when
everything in it skipped, 1 when anything failed. Usage: run.py MODULE (test_replies, ...)."""

import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))


def main():
    name = sys.argv[1]
    suite = unittest.defaultTestLoader.loadTestsFromName(name)
    result = unittest.TextTestRunner(verbosity=2, stream=sys.stdout).run(suite)
    if not result.wasSuccessful():
        return 1
    whole = [t for t, _ in result.skipped if isinstance(t, unittest.TestCase)
             and not type(t).__name__ == "_SubTest"]
    if result.skipped and (result.testsRun == 0 or len(whole) == result.testsRun):
        return 77
    return 0


if __name__ == "__main__":
    sys.exit(main())
