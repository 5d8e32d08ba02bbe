"""WS-Discovery as a client does it: a Probe from a network namespace of its own finds the
camera, and the XAddr of the ProbeMatch answers GetDeviceInformation."""

import unittest


class Discovery(unittest.TestCase):
    @unittest.skip("comes with WS-Discovery: the camera in one network namespace, the client in "
                   "another joined by a veth pair, a multicast Probe for dn:NetworkVideoTransmitter, "
                   "and GetDeviceInformation at the XAddr of the match")
    def test_probe_from_another_namespace_finds_the_camera(self):
        pass


if __name__ == "__main__":
    unittest.main()
