"""A notification consumer for the push-subscription tests: an HTTP server on a free loopback
port that keeps the body of every POST as a file in a folder and answers 200. It runs inside
the camera's network namespace (VirtualCamera.in_camera_net), so the camera reaches it on
127.0.0.1. Prints its port, then serves until it is terminated.

  notify_consumer.py FOLDER"""

import sys
from http.server import BaseHTTPRequestHandler, HTTPServer
from pathlib import Path


class Keep(BaseHTTPRequestHandler):
    folder = None
    count = 0

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        Keep.count += 1
        tmp = Keep.folder / (".%04d" % Keep.count)
        tmp.write_bytes(("%s %s\n" % (self.command, self.path)).encode() + body)
        tmp.rename(Keep.folder / ("%04d.xml" % Keep.count))  # whole files only
        self.send_response(200)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def log_message(self, *args):
        pass


def main():
    Keep.folder = Path(sys.argv[1])
    server = HTTPServer(("127.0.0.1", 0), Keep)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
