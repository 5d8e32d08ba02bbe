#!/usr/bin/python3
"""Checks reply files against the official ONVIF schemas, by hand or from a test: each file is
a SOAP envelope or a whole HTTP reply (its head is dropped). Prints every error that the
deviation list does not explain; exit 1 when there is one.

  tests/conformance/validate_replies.py [--request '{ns}Action'] [--fault] FILE|FOLDER...

A file's name (without extension) is what the deviation list's `where` names: an action or a
template. Settings as for the tests (ONVIF_SCHEMAS_DIR, ONVIF_BIN_DIR for the derived files)."""

import argparse
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import deviations  # noqa: E402
import onvif_schemas  # noqa: E402


def envelope_of(data):
    """The SOAP envelope of a reply file: an HTTP reply loses its head."""
    if data.startswith(b"HTTP/"):
        end = data.find(b"\r\n\r\n")
        return data[end + 4:] if end >= 0 else b""
    return data


def check_file(validator, path, request=None, fault=False):
    """(unexplained errors, deviations seen) of one file."""
    errors = validator.check(envelope_of(path.read_bytes()), request=request, fault=fault)
    return deviations.split(path.stem, errors)


def files_of(args):
    for a in args:
        p = Path(a)
        if p.is_dir():
            yield from sorted(f for f in p.iterdir() if f.is_file())
        else:
            yield p


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--request", help="Clark name of the request's body element, to check the response element")
    ap.add_argument("--fault", action="store_true", help="a SOAP Fault is the expected answer")
    ap.add_argument("files", nargs="*", metavar="FILE|FOLDER")
    args = ap.parse_args()  # names an option it does not know
    if not args.files:
        ap.error("needs at least one FILE or FOLDER")
    try:
        validator = onvif_schemas.validator()
    except (onvif_schemas.SchemasMissing, onvif_schemas.SchemasUnreadable) as e:
        print(e, file=sys.stderr)
        return 2
    bad = 0
    for path in files_of(args.files):
        unexplained, used = check_file(validator, path, args.request, args.fault)
        for e in unexplained:
            print("%s: %s" % (path, e))
        for name in sorted(used):
            print("%s: deviation %s" % (path, name))
        bad += bool(unexplained)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
