"""The official ONVIF schemas for the conformance tests: finds the schemas folder, derives what
libxml2 needs into the build folder once, and checks reply envelopes against it. Used by the
conformance tests, validate_replies.py and the zeep client (which loads the WSDLs offline)."""

import copy
import fcntl
import hashlib
import os
import re
import shutil
from pathlib import Path

SETTING = "ONVIF_SCHEMAS_DIR"

XS = "http://www.w3.org/2001/XMLSchema"
WSDL = "http://schemas.xmlsoap.org/wsdl/"
SOAP_ENV = "http://www.w3.org/2003/05/soap-envelope"
TT = "http://www.onvif.org/ver10/schema"
CATALOG_NS = "urn:oasis:names:tc:entity:xmlns:xml:catalog"

# Namespaces whose attributes are not declared by any schema here but are legal everywhere.
_FREE_ATTR_NS = {
    "http://www.w3.org/2001/XMLSchema-instance",
    "http://www.w3.org/2000/xmlns/",
}

# The one libxml2 work-around: XSD 1.0's unique-particle rule refuses a ##targetNamespace
# wildcard after tt:SceneOrientationMode in this type (XSD 1.1 allows it).
_UPA_TYPE = "VideoSourceConfigurationOptionsExtension2"


class SchemasMissing(Exception):
    """The schemas folder is not on this machine; the tests that need it skip (fail under CI)."""


class SchemasUnreadable(Exception):
    """A schemas folder is there, or named by the setting, but onvif.xsd cannot be read from it:
    a broken checkout or setting, which fails the tests instead of skipping them."""


def under_ci():
    """CI=true (any value but empty, 0, false, no): the conformance tests must run there."""
    return os.environ.get("CI", "").strip().lower() not in ("", "0", "false", "no")


def unavailable(e):
    """What a test raises for a missing schemas folder: a skip on a clone without ../shared, a
    failure under CI, so that CI never passes with the conformance tests silently off."""
    import unittest
    if under_ci():
        return AssertionError("%s (CI=%s: the conformance tests may not skip)" % (e, os.environ["CI"]))
    return unittest.SkipTest(str(e))


def _present(path):
    """True when something is at `path` (a folder we may not even look into counts)."""
    try:
        os.stat(path)
        return True
    except (FileNotFoundError, NotADirectoryError):
        return False
    except OSError:
        return True


def source_dir():
    return Path(os.environ.get("ONVIF_SOURCE_DIR", Path(__file__).resolve().parents[2]))


def build_dir():
    return Path(os.environ.get("ONVIF_BIN_DIR", source_dir() / "build" / "native"))


def daemon_args():
    """The launcher's options for the daemon under test: none for the native build; with
    ONVIF_TEST_ARCH=armhf the camera's ARM build (ONVIF_TEST_ONVIFD, default build/armhf/onvifd)
    under qemu-arm, so the same clients check the binary the camera runs. A missing ARM daemon
    fails: the stage that asked for it must not pass without it."""
    arch = os.environ.get("ONVIF_TEST_ARCH", "native")
    if arch == "native":
        return []
    if arch != "armhf":
        raise AssertionError("ONVIF_TEST_ARCH=%s: native or armhf" % arch)
    onvifd = Path(os.environ.get("ONVIF_TEST_ONVIFD", source_dir() / "build" / "armhf" / "onvifd"))
    if not os.access(onvifd, os.X_OK):
        raise AssertionError("ONVIF_TEST_ARCH=armhf: %s is not built" % onvifd)
    return ["--arch", "armhf", "--onvifd", str(onvifd)]


def _main_checkout(root):
    """The main checkout of a linked git worktree (its .git is a file naming the gitdir)."""
    dotgit = root / ".git"
    if not dotgit.is_file():
        return None
    text = dotgit.read_text(errors="replace").strip()
    if not text.startswith("gitdir:"):
        return None
    gitdir = (root / text[len("gitdir:"):].strip()).resolve()
    common = gitdir / "commondir"
    if not common.is_file():
        return None
    return (gitdir / common.read_text().strip()).resolve().parent


def locate():
    """The schemas folder: $ONVIF_SCHEMAS_DIR, else ../shared/onvif-schemas beside the project
    (beside the main checkout when the project is a linked git worktree)."""
    root = source_dir()
    explicit = os.environ.get(SETTING)
    if explicit:
        candidates = [Path(explicit)]
    else:
        candidates = [root.parent / "shared" / "onvif-schemas"]
        main = _main_checkout(root)
        if main is not None:
            candidates.append(main.parent / "shared" / "onvif-schemas")
    broken = []
    for c in candidates:
        xsd = c / "onvif" / "ver10" / "schema" / "onvif.xsd"
        try:
            with open(xsd, "rb") as f:
                f.read(1)
            return c.resolve()
        except OSError as e:
            if explicit or _present(c):
                broken.append("%s (%s)" % (xsd, e.strerror or e))
    if broken:
        raise SchemasUnreadable("the official ONVIF schemas cannot be read: %s; set %s to the folder "
                                "that holds onvif/ and ext/" % ("; ".join(broken), SETTING))
    raise SchemasMissing(
        "the official ONVIF schemas are not at %s: set %s to the folder that holds onvif/ and ext/"
        % (" or ".join(str(c) for c in candidates), SETTING))


# ---------------------------------------------------------------- derived files


def _stamp(src):
    h = hashlib.sha256()
    h.update(str(src).encode())
    sums = src / "SHA256SUMS"
    h.update(sums.read_bytes() if sums.is_file() else b"")
    h.update(Path(__file__).read_bytes())
    return h.hexdigest()


def _leading_comments(text):
    """The licence comment(s) before the root element, kept on every derived copy."""
    start = text.find("<", text.find("?>") + 2 if text.startswith("<?xml") else 0)
    head = []
    for m in re.finditer(r"\s*(<!--.*?-->)", text[start:], re.S):
        if m.start() != (head[-1][1] if head else 0):
            break
        head.append((m.group(1), m.end()))
    return "\n".join(c for c, _ in head)


def _extract_wsdl_schemas(etree, wsdl_path, dest_dir):
    """Each xs:schema of wsdl:types as a file of its own, carrying the namespace declarations
    of wsdl:definitions (prefixes in QName values refer to them)."""
    text = wsdl_path.read_text(encoding="utf-8")
    doc = etree.parse(str(wsdl_path))
    defs = doc.getroot()
    out = []
    for i, schema in enumerate(defs.findall("{%s}types/{%s}schema" % (WSDL, XS))):
        nsmap = {k: v for k, v in defs.nsmap.items()}
        nsmap.update(schema.nsmap)
        new = etree.Element(schema.tag, attrib=dict(schema.attrib), nsmap=nsmap)
        new.text = schema.text
        for child in schema:
            new.append(copy.deepcopy(child))
        name = wsdl_path.stem + (".xsd" if i == 0 else "-%d.xsd" % (i + 1))
        dest = dest_dir / name
        body = etree.tostring(new, encoding="unicode")
        dest.write_text('<?xml version="1.0" encoding="utf-8"?>\n<!-- Extracted from %s -->\n%s\n%s\n'
                        % (wsdl_path.name, _leading_comments(text), body), encoding="utf-8")
        out.append((schema.get("targetNamespace"), dest))
    return out


def _patch_onvif_xsd(text):
    m = re.search(r'<xs:complexType name="%s">.*?</xs:complexType>' % _UPA_TYPE, text, re.S)
    if m is None or 'namespace="##targetNamespace"' not in m.group(0):
        return text  # a release without the XSD 1.1 construct needs no work-around
    fixed = m.group(0).replace('namespace="##targetNamespace"', 'namespace="##other"')
    return text[:m.start()] + fixed + text[m.end():]


def _catalog(src, mirror):
    """OASIS catalog: every remote schemaLocation (http and https, with and without the file
    extension that some imports leave out) to the local file."""
    lines = ['<?xml version="1.0"?>',
             '<catalog xmlns="%s" prefer="system">' % CATALOG_NS]
    for scheme in ("http", "https"):
        prefix = mirror.as_uri() + "/"
        lines.append('  <rewriteSystem systemIdStartString="%s://www.onvif.org/" rewritePrefix="%s"/>'
                     % (scheme, prefix))
        lines.append('  <rewriteURI uriStartString="%s://www.onvif.org/" rewritePrefix="%s"/>'
                     % (scheme, prefix))
    ext = src / "ext"
    for f in sorted(p for p in ext.rglob("*") if p.is_file()):
        rel = f.relative_to(ext).as_posix()
        names = [rel]
        if f.suffix in (".xsd", ".wsdl"):
            names.append(rel[: -len(f.suffix)])
        for scheme in ("http", "https"):
            for n in names:
                url = "%s://%s" % (scheme, n)
                lines.append('  <system systemId="%s" uri="%s"/>' % (url, f.as_uri()))
                lines.append('  <uri name="%s" uri="%s"/>' % (url, f.as_uri()))
    lines.append("</catalog>")
    return "\n".join(lines) + "\n"



def _generate(src, out, etree):
    mirror = out / "onvif"
    imports = []  # (namespace, location) in the order the root schema imports them
    for f in sorted(p for p in (src / "onvif").rglob("*") if p.is_file()):
        rel = f.relative_to(src / "onvif")
        dest = mirror / rel
        dest.parent.mkdir(parents=True, exist_ok=True)
        if f.suffix == ".wsdl":
            dest.symlink_to(f)
            imports.extend(_extract_wsdl_schemas(etree, f, dest.parent))
        elif rel.as_posix() == "ver10/schema/onvif.xsd":
            dest.write_text(_patch_onvif_xsd(f.read_text(encoding="utf-8")), encoding="utf-8")
        else:
            dest.symlink_to(f)
            if f.suffix == ".xsd" and rel.parts[:2] == ("ver20", "analytics"):
                imports.append((etree.parse(str(f)).getroot().get("targetNamespace"), dest))
    # libxml2 honours only the first import of a namespace, and tt is split over two files.
    (out / "tt.xsd").write_text(
        '<?xml version="1.0" encoding="utf-8"?>\n'
        '<!-- The whole tt namespace for libxml2: onvif.xsd and metadatastream.xsd together. -->\n'
        '<xs:schema xmlns:xs="%s" targetNamespace="%s" elementFormDefault="qualified">\n'
        '  <xs:include schemaLocation="onvif/ver10/schema/onvif.xsd"/>\n'
        '  <xs:include schemaLocation="onvif/ver10/schema/metadatastream.xsd"/>\n'
        '</xs:schema>\n' % (XS, TT), encoding="utf-8")
    ext_imports = [
        (SOAP_ENV, "https://www.w3.org/2003/05/soap-envelope"),
        ("http://www.w3.org/XML/1998/namespace", "http://www.w3.org/2001/xml.xsd"),
        ("http://www.w3.org/2005/08/addressing", "http://www.w3.org/2005/08/addressing/ws-addr.xsd"),
        ("http://schemas.xmlsoap.org/ws/2004/08/addressing", "http://schemas.xmlsoap.org/ws/2004/08/addressing"),
        ("http://schemas.xmlsoap.org/ws/2005/04/discovery", "http://schemas.xmlsoap.org/ws/2005/04/discovery/ws-discovery.xsd"),
        ("http://docs.oasis-open.org/wsn/b-2", "http://docs.oasis-open.org/wsn/b-2.xsd"),
        ("http://docs.oasis-open.org/wsn/t-1", "http://docs.oasis-open.org/wsn/t-1.xsd"),
        ("http://docs.oasis-open.org/wsrf/bf-2", "http://docs.oasis-open.org/wsrf/bf-2.xsd"),
        ("http://docs.oasis-open.org/wsrf/r-2", "http://docs.oasis-open.org/wsrf/r-2.xsd"),
        ("http://www.w3.org/2005/05/xmlmime", "https://www.w3.org/2005/05/xmlmime"),
        ("http://www.w3.org/2004/08/xop/include", "https://www.w3.org/2004/08/xop/include"),
    ]
    root = ['<?xml version="1.0" encoding="utf-8"?>',
            "<!-- Every schema the daemon's replies use, in one set, for xmllint or lxml",
            "     with XML_CATALOG_FILES pointing at catalog.xml (tests/conformance/README.md). -->",
            '<xs:schema xmlns:xs="%s">' % XS,
            '  <xs:import namespace="%s" schemaLocation="tt.xsd"/>' % TT]
    for ns, loc in ext_imports:
        root.append('  <xs:import namespace="%s" schemaLocation="%s"/>' % (ns, loc))
    for ns, path in imports:
        root.append('  <xs:import namespace="%s" schemaLocation="%s"/>'
                    % (ns, path.relative_to(out).as_posix()))
    root.append("</xs:schema>")
    (out / "all.xsd").write_text("\n".join(root) + "\n", encoding="utf-8")
    (out / "catalog.xml").write_text(_catalog(src, mirror), encoding="utf-8")


def derive(src=None, out_root=None):
    """The derived schema folder (build/conformance/schemas), generated once per build folder
    and again only when the schemas or this generator change."""
    from lxml import etree

    src = src or locate()
    out_root = Path(out_root or build_dir() / "conformance")
    out_root.mkdir(parents=True, exist_ok=True)
    out = out_root / "schemas"
    stamp = _stamp(src)
    with open(out_root / ".schemas.lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        stamp_file = out / "stamp"
        if stamp_file.is_file() and stamp_file.read_text() == stamp:
            return out
        tmp = out_root / ("schemas.tmp.%d" % os.getpid())
        shutil.rmtree(tmp, ignore_errors=True)
        tmp.mkdir()
        _generate(src, tmp, etree)
        # The catalog names absolute paths: generate in place of the final folder's name.
        shutil.rmtree(out, ignore_errors=True)
        tmp.rename(out)
        catalog = out / "catalog.xml"
        catalog.write_text(catalog.read_text().replace(tmp.as_uri(), out.as_uri()))
        stamp_file.write_text(stamp)
    return out


def use_catalog(derived):
    """Points libxml2 at the catalog; must run before lxml parses anything."""
    os.environ["XML_CATALOG_FILES"] = str(derived / "catalog.xml")


# ---------------------------------------------------------------- validation


def _clark(qname, nsmap):
    prefix, _, local = qname.rpartition(":")
    return "{%s}%s" % (nsmap.get(prefix or None, ""), local)


class Validator:
    """The schema set of all.xsd plus what XSD validation lets through: names that no schema
    declares (lax wildcards accept them silently), a body element no schema declares (the SOAP
    Body is a lax wildcard too) and a response element other than the operation's output."""

    def __init__(self, derived, src=None):
        from lxml import etree

        self.etree = etree
        use_catalog(derived)
        parser = etree.XMLParser(no_network=True)
        self.schema = etree.XMLSchema(etree.parse(str(derived / "all.xsd"), parser))
        self.elements = {}    # namespace -> local names declared
        self.types = {}       # namespace -> complex type names declared
        self.attributes = set()
        self.globals = set()  # Clark names of global elements
        for path in self._schema_files(derived, src or locate()):
            self._collect(etree.parse(str(path), parser).getroot())
        self.responses = {}   # Clark name of an operation's input element -> its output's
        # The ONVIF WSDLs and the WS-BaseNotification one they import: the event service's
        # subscription manager and producer operations use the latter's messages.
        root = src or locate()
        defs = [etree.parse(str(w), parser).getroot()
                for w in sorted(root.glob("onvif/**/*.wsdl")) + sorted(root.glob("ext/**/*.wsdl"))]
        self._parts = {}
        for d in defs:
            self._messages(d)
        for d in defs:
            self._operations(d)

    @staticmethod
    def _schema_files(derived, src):
        files = [p for p in (derived / "onvif").rglob("*.xsd")]
        files += [p for p in (src / "ext").rglob("*.xsd")]
        return files

    def _collect(self, root):
        ns = root.get("targetNamespace", "")
        names = self.elements.setdefault(ns, set())
        for el in root.iter("{%s}element" % XS):
            name = el.get("name")
            if name is None:
                continue
            names.add(name)
            if el.getparent() is root:
                self.globals.add("{%s}%s" % (ns, name))
        types = self.types.setdefault(ns, set())
        for ct in root.iter("{%s}complexType" % XS):
            if ct.get("name"):
                types.add(ct.get("name"))
        for at in root.iter("{%s}attribute" % XS):
            if at.get("name"):
                self.attributes.add(at.get("name"))

    def _messages(self, defs):
        tns = defs.get("targetNamespace")
        for msg in defs.findall("{%s}message" % WSDL):
            part = msg.find("{%s}part" % WSDL)
            if part is not None and part.get("element"):
                self._parts["{%s}%s" % (tns, msg.get("name"))] = _clark(part.get("element"), part.nsmap)

    def _operations(self, defs):
        parts = self._parts
        for op in defs.iterfind("{%s}portType/{%s}operation" % (WSDL, WSDL)):
            i, o = op.find("{%s}input" % WSDL), op.find("{%s}output" % WSDL)
            if i is None or o is None:
                continue
            req = parts.get(_clark(i.get("message"), i.nsmap))
            rsp = parts.get(_clark(o.get("message"), o.nsmap))
            if req and rsp:
                self.responses.setdefault(req, rsp)

    def response_of(self, request):
        """The output element of the operation whose input element is `request` (Clark name)."""
        return self.responses.get(request)

    def check(self, text, request=None, fault=False):
        """Errors of one SOAP envelope (bytes or text), each a line "where: what". `request`
        (Clark name of the request's body element) adds the check of the response element;
        `fault` says that a SOAP Fault is the expected answer."""
        etree = self.etree
        if isinstance(text, str):
            text = text.encode("utf-8")
        try:
            doc = etree.fromstring(text, etree.XMLParser(no_network=True, resolve_entities=False)).getroottree()
        except etree.XMLSyntaxError as e:
            return ["not well-formed XML: %s" % e]
        errors = []
        root = doc.getroot()
        if root.tag != "{%s}Envelope" % SOAP_ENV:
            return ["%s: the root is not a SOAP 1.2 Envelope" % root.tag]
        if not self.schema.validate(doc):
            for e in self.schema.error_log:
                errors.append("line %d: %s" % (e.line, e.message))
        body = root.find("{%s}Body" % SOAP_ENV)
        children = [] if body is None else [c for c in body if isinstance(c.tag, str)]
        if len(children) != 1:
            errors.append("Body: %d child elements, expected 1" % len(children))
        for child in children:
            if child.tag not in self.globals:
                errors.append("Body/%s: no schema declares this element" % child.tag)
            if fault:
                if child.tag != "{%s}Fault" % SOAP_ENV:
                    errors.append("Body/%s: expected a SOAP Fault" % child.tag)
            elif request is not None:
                want = self.response_of(request)
                if want is None:
                    errors.append("request %s: no WSDL operation takes it as input" % request)
                elif child.tag != want:
                    errors.append("Body/%s: the response to %s is %s" % (child.tag, request, want))
        errors.extend(self.names(root))
        return errors

    def _item_value(self, el, ns, local):
        """The value of an analytics ElementItem: its element is named after the type that the
        item's description gives (a tt:CellLayout in a Layout item), a type, not an element,
        of the schemas."""
        parent = el.getparent()
        return (parent is not None and parent.tag == "{%s}ElementItem" % TT and
                local in self.types.get(ns, ()))

    def names(self, root):
        """Element and attribute names that no loaded schema declares."""
        errors = []
        tree = root.getroottree()
        # A topic set is instance data: its topic elements (tns1:VideoSource, MotionAlarm, ...)
        # are described by the topic namespace document, not by a schema, and each topic's
        # description is an element tt:MessageDescription of the schema's type of that name
        # (the form ONVIF Core gives it; the schema declares the type only). What the
        # descriptions hold is checked.
        topics = set()
        for ts in root.iter("{http://docs.oasis-open.org/wsn/t-1}TopicSet"):
            for el in ts.iterdescendants():
                if not isinstance(el.tag, str):
                    continue
                inside = any(a.tag == "{%s}MessageDescription" % TT for a in el.iterancestors())
                if not inside and (not el.tag.startswith("{%s}" % TT)
                                   or el.tag == "{%s}MessageDescription" % TT):
                    topics.add(el)
        for el in root.iter():
            if not isinstance(el.tag, str):
                continue
            ns, _, local = el.tag[1:].partition("}") if el.tag.startswith("{") else ("", "", el.tag)
            declared = self.elements.get(ns)
            where = "line %d %s" % (el.sourceline or 0, tree.getpath(el))
            if el in topics:
                pass
            elif declared is None:
                errors.append("%s: element {%s}%s: no schema of this namespace is loaded" % (where, ns, local))
            elif local not in declared and not self._item_value(el, ns, local):
                errors.append("%s: element {%s}%s: no schema declares this name" % (where, ns, local))
            for name in el.attrib:
                if name.startswith("{"):
                    ans, _, alocal = name[1:].partition("}")
                    if ans in _FREE_ATTR_NS or ans == "http://www.w3.org/XML/1998/namespace":
                        continue
                    if alocal in self.attributes:
                        continue
                elif name in self.attributes:
                    continue
                errors.append("%s: attribute %s: no schema declares this name" % (where, name))
        return errors


_validator = None


def validator():
    """One Validator per process (loading the schema set takes about a second)."""
    global _validator
    if _validator is None:
        src = locate()
        _validator = Validator(derive(src), src)
    return _validator


def require():
    """The validator for a test; the test skips, naming the setting, where the schemas folder
    is absent (and fails under CI, or where the folder is there but unreadable)."""
    try:
        return validator()
    except SchemasMissing as e:
        raise unavailable(e) from None
