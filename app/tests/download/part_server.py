#!/usr/bin/env python3
"""HTTPS server on 127.0.0.1 that answers package-part requests for the
download tests, well or badly as the path asks.

Usage: part_server.py FOLDER. It ends, removing FOLDER, when its standard
input closes, so a test program that dies takes it along. It makes a self-signed certificate in FOLDER,
serves the files of FOLDER/files, appends every request to FOLDER/requests.log
("<connection number> <path> <header names, comma-separated>") and, once listening, writes its port to
FOLDER/port. Routes (NAME is a file in FOLDER/files):

  /f/NAME                  200 with the file
  /chunked/NAME            200, chunked, in pieces of 1000 bytes
  /early/NAME              an interim 103 head, then 200 with the file
  /redirect/NAME           302 to /f/NAME
  /status/CODE/NAME        that status with a short body
  /cut/N/NAME              the file's full Content-Length, N bytes, then the connection closes
  /stall-head/NAME         waits before any answer
  /stall-body/N/NAME       the head and N bytes, then waits
  /drip/N/MS/NAME          200 with the file's Content-Length, then N bytes every MS milliseconds
"""

import http.server
import itertools
import os
import shutil
import socket
import ssl
import subprocess
import sys
import threading
import time

STALL_SECONDS = 20

folder = sys.argv[1]
files = os.path.join(folder, "files")
log_path = os.path.join(folder, "requests.log")
log_lock = threading.Lock()
connection_numbers = itertools.count(1)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Without it about one answer in four waits for a delayed ACK.
    disable_nagle_algorithm = True

    def setup(self):
        super().setup()
        self.connection_number = next(connection_numbers)

    def log_message(self, *args):
        pass

    def record(self):
        with log_lock, open(log_path, "a") as log:
            names = ",".join(self.headers.keys()) or "-"
            log.write(f"{self.connection_number} {self.path} {names}\n")

    def body_of(self, name):
        with open(os.path.join(files, name), "rb") as f:
            return f.read()

    def send_head(self, status, length=None, extra=()):
        self.send_response(status)
        if length is not None:
            self.send_header("Content-Length", str(length))
        for key, value in extra:
            self.send_header(key, value)
        self.end_headers()
        self.wfile.flush()

    def do_GET(self):
        self.record()
        parts = self.path.split("/")[1:]
        route = parts[0] if parts else ""
        try:
            if route == "f":
                body = self.body_of(parts[1])
                self.send_head(200, len(body))
                self.wfile.write(body)
            elif route == "chunked":
                body = self.body_of(parts[1])
                self.send_head(200, None, [("Transfer-Encoding", "chunked")])
                for at in range(0, len(body), 1000):
                    piece = body[at:at + 1000]
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                self.wfile.write(b"0\r\n\r\n")
            elif route == "early":
                body = self.body_of(parts[1])
                self.send_response_only(103)
                self.send_header("Link", "</f/other>; rel=preload")
                self.end_headers()
                self.send_head(200, len(body))
                self.wfile.write(body)
            elif route == "redirect":
                self.send_head(302, 0, [("Location", "/f/" + parts[1])])
            elif route == "status":
                body = b"no"
                self.send_head(int(parts[1]), len(body))
                self.wfile.write(body)
            elif route == "cut":
                body = self.body_of(parts[2])
                self.send_head(200, len(body))
                self.wfile.write(body[:int(parts[1])])
                self.wfile.flush()
                self.close_connection = True
                self.connection.shutdown(socket.SHUT_RDWR)
            elif route == "stall-head":
                time.sleep(STALL_SECONDS)
                self.close_connection = True
            elif route == "drip":
                body = self.body_of(parts[3])
                step, pause = int(parts[1]), int(parts[2]) / 1000.0
                self.send_head(200, len(body))
                for at in range(0, len(body), step):
                    if at > 0:
                        time.sleep(pause)
                    self.wfile.write(body[at:at + step])
                    self.wfile.flush()
            elif route == "stall-body":
                body = self.body_of(parts[2])
                self.send_head(200, len(body))
                self.wfile.write(body[:int(parts[1])])
                self.wfile.flush()
                time.sleep(STALL_SECONDS)
                self.close_connection = True
            else:
                self.send_head(404, 0)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
            self.close_connection = True


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # Clients that refuse the certificate or hang up are part of the tests.
        pass


def exit_when_stdin_closes():
    sys.stdin.buffer.read()
    shutil.rmtree(folder, ignore_errors=True)
    os._exit(0)


def main():
    threading.Thread(target=exit_when_stdin_closes, daemon=True).start()
    os.makedirs(files, exist_ok=True)
    cert = os.path.join(folder, "cert.pem")
    key = os.path.join(folder, "key.pem")
    subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
         "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
         "subjectAltName=IP:127.0.0.1,DNS:localhost", "-keyout", key, "-out", cert],
        check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    server = Server(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    # The handshake runs in the request's own thread, so a stalled client holds up no other.
    server.socket = context.wrap_socket(server.socket, server_side=True,
                                        do_handshake_on_connect=False)
    with open(os.path.join(folder, "port.tmp"), "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(os.path.join(folder, "port.tmp"), os.path.join(folder, "port"))
    server.serve_forever()


if __name__ == "__main__":
    main()
