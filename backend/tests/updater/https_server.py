#!/usr/bin/env python3
"""The updater tests' HTTPS server on 127.0.0.1: serves the files of a folder.

Usage: https_server.py <served folder> <state folder> <certificate> <key>

Writes its port to <state>/port once it listens, and appends each request's path to
<state>/requests.log. A path under /truncated/ sends the file's full length but only half its
bytes, then closes; a path under /held/ waits for <state>/release to exist before answering;
a path under /stalled/ sends the full length and half the bytes, then waits for the release
before it sends the rest; a path under /endless/ announces no length and sends the file over and
over until the client goes.
"""

import http.server
import os
import ssl
import sys
import time

served, state, certificate, key = sys.argv[1:5]


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with open(os.path.join(state, "requests.log"), "a") as log:
            log.write(self.path + "\n")
        path, mode = self.path, None
        for prefix in ("/truncated/", "/held/", "/stalled/", "/endless/"):
            if path.startswith(prefix):
                path, mode = "/" + path[len(prefix):], prefix.strip("/")
        file = os.path.join(served, path.lstrip("/"))
        if ".." in path.split("/") or not os.path.isfile(file):
            self.send_error(404)
            return
        with open(file, "rb") as source:
            data = source.read()
        if mode == "held":
            self.wait_for_release()
        self.send_response(200)
        if mode == "endless":
            self.end_headers()
            try:
                while True:
                    self.wfile.write(data)
            except OSError:
                return
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if mode in ("truncated", "stalled"):
            self.wfile.write(data[: len(data) // 2])
            self.wfile.flush()
        if mode == "stalled":
            self.wait_for_release()
            self.wfile.write(data[len(data) // 2 :])
        elif mode != "truncated":
            self.wfile.write(data)

    def wait_for_release(self):
        deadline = time.monotonic() + 30
        while not os.path.exists(os.path.join(state, "release")) and time.monotonic() < deadline:
            time.sleep(0.01)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(certificate, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
with open(os.path.join(state, "port.tmp"), "w") as port:
    port.write(str(server.server_address[1]))
os.rename(os.path.join(state, "port.tmp"), os.path.join(state, "port"))
server.serve_forever()
