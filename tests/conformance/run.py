"""Runs one conformance test file for CTest: exit 0 when it passed, 77 (CTest's skip code) when
everything in it skipped, 1 when anything failed. Usage: run.py MODULE (test_replies, ...).
A test counts as skipped when it skipped whole or when each of its sub-tests that ran skipped
(no root for the namespaces it needs, say)."""

import collections
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))


class Result(unittest.TextTestResult):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.ran = []
        self.whole = set()
        self.sub_passed = collections.Counter()
        self.sub_skipped = collections.Counter()

    def startTest(self, test):
        super().startTest(test)
        self.ran.append(test.id())

    def addSubTest(self, test, subtest, err):
        super().addSubTest(test, subtest, err)
        if err is None:
            self.sub_passed[test.id()] += 1

    def addSkip(self, test, reason):
        super().addSkip(test, reason)
        case = getattr(test, "test_case", None)
        if case is not None:  # a sub-test
            self.sub_skipped[case.id()] += 1
        else:
            self.whole.add(test.id())

    def all_skipped(self):
        if not self.ran:
            return bool(self.skipped)  # setUpModule or setUpClass skipped
        return all(t in self.whole or (self.sub_skipped[t] and not self.sub_passed[t]) for t in self.ran)


def main():
    suite = unittest.defaultTestLoader.loadTestsFromName(sys.argv[1])
    result = unittest.TextTestRunner(verbosity=2, stream=sys.stdout, resultclass=Result).run(suite)
    if not result.wasSuccessful():
        return 1
    return 77 if result.all_skipped() else 0


if __name__ == "__main__":
    sys.exit(main())
