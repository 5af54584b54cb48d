"""An HTTPS proxy for the window tests that holds every CONNECT until the test
releases it, so that the launcher's start-up catalog check answers only once
the page under test has subscribed to the events it sends. Released, it
either refuses the tunnel (the launcher sees no connection) or forwards it to
a port of 127.0.0.1 (the test release service).

The launcher's HTTP client takes the proxy from https_proxy, as libcurl does
by default; nothing in the launcher knows about this proxy."""

import socket
import threading
import time


class HeldProxy:
    def __init__(self):
        self._server = socket.socket()
        self._server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self._server.bind(("127.0.0.1", 0))
        self._server.listen(16)
        self.port = self._server.getsockname()[1]
        self.url = "http://127.0.0.1:%d" % self.port
        self._released = threading.Event()
        self._forward_port = None
        self._lock = threading.Lock()
        self.targets = []  # the CONNECT targets asked for, in order
        self._closed = False
        threading.Thread(target=self._accept, daemon=True).start()

    def release(self, forward_port=None):
        """Lets the held tunnels and every later one go on: forwarded to
        127.0.0.1:forward_port, or refused when it is None."""
        self._forward_port = forward_port
        self._released.set()

    def wait_for_request(self, timeout=20.0):
        """True once some CONNECT has arrived."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with self._lock:
                if self.targets:
                    return True
            time.sleep(0.05)
        return False

    def close(self):
        self._closed = True
        self._released.set()
        try:
            self._server.close()
        except OSError:
            pass

    def _accept(self):
        while not self._closed:
            try:
                client, _ = self._server.accept()
            except OSError:
                return
            threading.Thread(target=self._serve, args=(client,), daemon=True).start()

    def _serve(self, client):
        try:
            head = b""
            while b"\r\n\r\n" not in head and len(head) < 65536:
                chunk = client.recv(4096)
                if not chunk:
                    return
                head += chunk
            request_line = head.split(b"\r\n", 1)[0].decode("latin-1")
            parts = request_line.split()
            if len(parts) < 2 or parts[0] != "CONNECT":
                client.sendall(b"HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n")
                return
            with self._lock:
                self.targets.append(parts[1])
            self._released.wait()
            if self._closed or self._forward_port is None:
                client.sendall(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n")
                return
            upstream = socket.create_connection(("127.0.0.1", self._forward_port), timeout=10)
            upstream.settimeout(None)
            client.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
            threading.Thread(target=_pipe, args=(upstream, client), daemon=True).start()
            _pipe(client, upstream)
        except OSError:
            pass
        finally:
            try:
                client.close()
            except OSError:
                pass


def _pipe(source, sink):
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            sink.sendall(data)
    except OSError:
        pass
    finally:
        for s in (source, sink):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
