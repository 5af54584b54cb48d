#!/usr/bin/env python3
"""A small HTTPS release service on 127.0.0.1 for tests and local use.

It serves the signed catalog "/manifest.json" and the package parts from one
folder, over TLS with a certificate made at start (written into the state
folder as cert.pem, for the client's CA file), and prints "PORT <n>" once it
listens. Every request line is appended to <state>/requests.log.

Tests make it misbehave through <state>/behaviour.json, read afresh for every
request: an object mapping a request path (without its query) or "*" to a
behaviour with any of these members:

  status            the status to answer (default 200)
  headers           extra headers, e.g. {"Location": "/elsewhere"}
  content_type      the Content-Type value; null sends none
  body              text to send instead of the file's content
  echo_headers      send the request's own head as the body
  pad_to            pad the text with trailing blanks to this many bytes
  bom               put U+FEFF before the text
  encoding          a Python codec that encodes the text ("utf-16" adds a BOM)
  stall_after_head  seconds to wait after the head before the body
  chunk_size        send the body in pieces of this many bytes ...
  chunk_delay       ... with this many seconds between them
  cut_after         send only this many body bytes, then close the connection
"""

import argparse
import http.server
import json
import os
import socket
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse


def make_certificate(state):
    cert = os.path.join(state, "cert.pem")
    key = os.path.join(state, "key.pem")
    subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
         "-nodes", "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1",
         "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"],
        check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return cert, key


class ReleaseHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Without it about one answer in four waits 40 ms for delayed ACKs.
    disable_nagle_algorithm = True

    def log_message(self, format, *args):
        pass

    def behaviour(self, path):
        try:
            with open(os.path.join(self.server.state, "behaviour.json"), encoding="utf-8") as f:
                rules = json.load(f)
        except FileNotFoundError:
            return {}
        return rules.get(path, rules.get("*", {}))

    def file_for(self, path):
        """The served file for a URL path, never outside the root folder."""
        root = os.path.realpath(self.server.root)
        candidate = os.path.realpath(os.path.join(root, urllib.parse.unquote(path).lstrip("/")))
        if os.path.commonpath([root, candidate]) != root or not os.path.isfile(candidate):
            return None
        return candidate

    def do_GET(self):
        with self.server.log_lock:
            with open(os.path.join(self.server.state, "requests.log"), "a", encoding="utf-8") as log:
                log.write(f"GET {self.path}\n")

        path = urllib.parse.urlsplit(self.path).path
        rule = self.behaviour(path)
        status = rule.get("status", 200)

        if rule.get("echo_headers"):
            body = str(self.headers).encode("utf-8")
        elif "body" in rule:
            body = rule["body"].encode("utf-8")
        else:
            served = self.file_for(path)
            if served is None:
                body, status = b"not found\n", rule.get("status", 404)
            else:
                with open(served, "rb") as f:
                    body = f.read()
        if "pad_to" in rule:
            body += b" " * max(0, rule["pad_to"] - len(body))
        if rule.get("bom"):
            body = "\ufeff".encode("utf-8") + body
        if "encoding" in rule:
            body = body.decode("utf-8").encode(rule["encoding"])

        default_type = "application/json" if path.endswith(".json") else "application/octet-stream"
        content_type = rule.get("content_type", default_type)

        self.send_response(status)
        if content_type is not None:
            self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in rule.get("headers", {}).items():
            self.send_header(name, value)
        self.end_headers()
        self.wfile.flush()

        if "stall_after_head" in rule:
            time.sleep(rule["stall_after_head"])
        if "cut_after" in rule:
            body = body[: rule["cut_after"]]
            self.close_connection = True
        chunk_size = rule.get("chunk_size", len(body) or 1)
        try:
            for start in range(0, len(body), chunk_size):
                if start and "chunk_delay" in rule:
                    time.sleep(rule["chunk_delay"])
                self.wfile.write(body[start:start + chunk_size])
                self.wfile.flush()
            if "cut_after" in rule:
                self.connection.shutdown(socket.SHUT_RDWR)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
            self.close_connection = True


class ReleaseServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # Clients that refuse the certificate or hang up are part of the tests.
        if not isinstance(sys.exc_info()[1], (ssl.SSLError, ConnectionError)):
            super().handle_error(request, client_address)


def exit_when_stdin_closes():
    # The test that started us holds our stdin open; when it dies, we go too.
    sys.stdin.buffer.read()
    os._exit(0)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--root", required=True, help="folder served: manifest.json and parts")
    parser.add_argument("--state", required=True, help="folder for cert.pem, behaviour.json, requests.log")
    parser.add_argument("--port", type=int, default=0, help="0 (default): any free port")
    parser.add_argument("--exit-on-stdin-eof", action="store_true")
    args = parser.parse_args()

    os.makedirs(args.state, exist_ok=True)
    cert, key = make_certificate(args.state)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)

    server = ReleaseServer(("127.0.0.1", args.port), ReleaseHandler)
    server.root = args.root
    server.state = args.state
    server.log_lock = threading.Lock()
    # The handshake happens in each connection's own thread, on its first read.
    server.socket = context.wrap_socket(server.socket, server_side=True,
                                        do_handshake_on_connect=False)

    if args.exit_on_stdin_eof:
        threading.Thread(target=exit_when_stdin_closes, daemon=True).start()
    print(f"PORT {server.server_address[1]}", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
