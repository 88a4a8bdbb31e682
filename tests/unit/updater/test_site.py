#!/usr/bin/env python3
"""A local update site for the download tests: serves one folder on a free port of 127.0.0.1,
over https with the test-only certificate when --tls names it, and prints the port on stdout
once it accepts connections.

Beside a file NAME, a side file changes how NAME is answered (the tests write them):
  NAME.redirect   302 to the address the side file holds ("{port}" becomes the server's port)
  NAME.drip       200 announcing a large body, then one byte every so many seconds (the side
                  file holds the seconds) until the client gives up
  NAME.endless    200 and bytes without end, without a length (the side file is "nolength")
                  or announcing the true-to-form huge length ("length")
"""
import argparse
import http.server
import os
import ssl
import sys
import time


class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def side(self, suffix):
        path = self.translate_path(self.path)
        try:
            with open(path + suffix, encoding="utf-8") as f:
                return f.read().strip()
        except OSError:
            return None

    def do_GET(self):
        target = self.side(".redirect")
        if target is not None:
            self.send_response(302)
            self.send_header("Location", target.replace("{port}", str(self.server.server_port)))
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        pause = self.side(".drip")
        if pause is not None:
            self.send_response(200)
            self.send_header("Content-Length", str(1 << 20))
            self.end_headers()
            try:
                while True:
                    self.wfile.write(b":")
                    self.wfile.flush()
                    time.sleep(float(pause))
            except OSError:
                return
        endless = self.side(".endless")
        if endless is not None:
            self.send_response(200)
            if endless == "length":
                self.send_header("Content-Length", str(10 << 30))
            self.end_headers()
            block = b"0" * 65536
            try:
                while True:
                    self.wfile.write(block)
            except OSError:
                return
        super().do_GET()


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--directory", required=True)
    p.add_argument("--tls")
    a = p.parse_args()

    def handler(*args, **kwargs):
        return Handler(*args, directory=a.directory, **kwargs)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    if a.tls:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(a.tls)
        # The handshake runs in each request's thread, so a client that never speaks holds no
        # one else up.
        server.socket = ctx.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    sys.stdout.write("%d\n" % server.server_port)
    sys.stdout.flush()
    server.serve_forever()


if __name__ == "__main__":
    main()
