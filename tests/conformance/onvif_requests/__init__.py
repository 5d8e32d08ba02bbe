"""Request rows of the reply validation (test_replies.py): one file per service, each a list
ROWS of the requests that exercise its actions. A service adds its actions by adding rows."""

import importlib
import pkgutil
from dataclasses import dataclass
from typing import Callable, Union

# Prefixes a row's body may use; every envelope declares all of them.
PREFIXES = {
    "tds": "http://www.onvif.org/ver10/device/wsdl",
    "tmd": "http://www.onvif.org/ver10/deviceIO/wsdl",
    "trt": "http://www.onvif.org/ver10/media/wsdl",
    "tr2": "http://www.onvif.org/ver20/media/wsdl",
    "timg": "http://www.onvif.org/ver20/imaging/wsdl",
    "tptz": "http://www.onvif.org/ver20/ptz/wsdl",
    "tev": "http://www.onvif.org/ver10/events/wsdl",
    "tan": "http://www.onvif.org/ver20/analytics/wsdl",
    "tt": "http://www.onvif.org/ver10/schema",
    "wsnt": "http://docs.oasis-open.org/wsn/b-2",
    "wsa": "http://www.w3.org/2005/08/addressing",
}


@dataclass
class Row:
    """One request. `body` is the SOAP Body's child element; it may also be a function of
    the replies received so far (a dict of row name to reply text) for requests that need an
    earlier answer, such as the address of a subscription. `path` likewise."""
    action: str
    body: Union[str, Callable[[dict], str]]
    path: Union[str, Callable[[dict], str]] = "/onvif/device_service"
    name: str = ""
    auth: bool = True    # with the camera account's Digest credentials
    fault: bool = False  # a SOAP fault is the expected answer

    def __post_init__(self):
        self.name = self.name or self.action


def _first(reply, local):
    from lxml import etree
    el = etree.fromstring(reply.encode()).find(".//{*}%s" % local)
    if el is None:
        raise KeyError("%s in the reply" % local)
    return el


def text_of(reply, local):
    """The text of the first element of that local name in a reply."""
    return _first(reply, local).text or ""


def texts_of(reply, local):
    """The texts of every element of that local name in a reply, in document order."""
    from lxml import etree
    return [el.text or "" for el in etree.fromstring(reply.encode()).iterfind(".//{*}%s" % local)]


def attr_of(reply, local, name):
    """An attribute of the first element of that local name in a reply."""
    return _first(reply, local).get(name, "")


def xml_of(reply, local, tag=None):
    """The first element of that local name in a reply, as text with the namespace declarations
    it needs; `tag` ("prefix:Name" of PREFIXES) renames it, to send a configuration back in a
    Set request."""
    import copy
    from lxml import etree
    el = copy.deepcopy(_first(reply, local))
    if tag is not None:
        prefix, _, name = tag.partition(":")
        el.tag = "{%s}%s" % (PREFIXES[prefix], name)
    etree.cleanup_namespaces(el)
    return etree.tostring(el, encoding="unicode")


def path_of(reply, local="Address"):
    """The path of the first address of that local name in a reply (a subscription, a pull
    point): the requests to it go to the camera the test started."""
    from urllib.parse import urlparse
    return urlparse(text_of(reply, local)).path


def envelope(body):
    ns = " ".join('xmlns:%s="%s"' % kv for kv in PREFIXES.items())
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope" %s>'
            "<s:Body>%s</s:Body></s:Envelope>" % (ns, body))


def all_rows():
    """The rows of every service file, in file order (device first)."""
    names = sorted(m.name for m in pkgutil.iter_modules(__path__))
    names.sort(key=lambda n: n != "device")
    rows = []
    for n in names:
        rows.extend(importlib.import_module("%s.%s" % (__name__, n)).ROWS)
    return rows
