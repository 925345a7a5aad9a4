#!/usr/bin/env python3
"""A small HTTP proxy for the desktop tests, as a company network puts in front of the hub.

It forwards requests in absolute form ("GET http://host:port/path") and tunnels CONNECT, and it
appends one JSON object per request to the log given on the command line: the method, the target,
and whether the request carried credentials and whether they were right (never the credentials
themselves). It reaches only the loopback address: --map NAME=PORT makes the host NAME, which
resolves nowhere else, answer from 127.0.0.1:PORT, so a page of NAME can only have come through
the proxy. The chosen port is printed as "PORT <n>".

When QUOVAN_PROXY_CREDENTIALS is set ("user:password", in the environment so that it lands in no
file and no command line), every request needs them in Proxy-Authorization (Basic); without them,
or with others, the answer is 407 with a Basic challenge of the realm given by --realm.
"""
import argparse
import base64
import json
import os
import socket
import socketserver
import threading
import time
from urllib.parse import urlsplit

LOOPBACK = "127.0.0.1"


class Proxy:
    def __init__(self, log_path, realm, names, credentials):
        self.lock = threading.Lock()
        self.log_path = log_path
        self.realm = realm
        self.names = names  # host name -> port on the loopback address
        self.credentials = credentials  # "user:password", or None: no authentication

    def log(self, record):
        record["time"] = time.time()
        with self.lock, open(self.log_path, "a", encoding="utf-8") as log:
            log.write(json.dumps(record) + "\n")

    def upstream(self, host, port):
        """Where a request for host:port goes, or None when the proxy may not go there."""
        if host in self.names:
            return (LOOPBACK, self.names[host])
        if host in (LOOPBACK, "localhost"):
            return (LOOPBACK, port)
        return None

    def authorization(self, header):
        """'none', 'right' or 'wrong', and the user name that was given (not secret)."""
        if not header:
            return "none", None
        scheme, _, value = header.partition(" ")
        if scheme.lower() != "basic":
            return "wrong", None
        try:
            given = base64.b64decode(value.strip(), validate=True).decode("utf-8")
        except (ValueError, UnicodeDecodeError):
            return "wrong", None
        user = given.partition(":")[0]
        return ("right" if given == self.credentials else "wrong"), user


def read_head(stream):
    """The request or response line and its headers (a list of name, value), or None at the end."""
    line = stream.readline(65537)
    if not line:
        return None
    headers = []
    while True:
        header = stream.readline(65537)
        if header in (b"\r\n", b"\n", b""):
            break
        name, _, value = header.decode("latin-1").partition(":")
        headers.append((name.strip(), value.strip()))
    return line.decode("latin-1").rstrip("\r\n"), headers


def header_of(headers, name):
    for key, value in headers:
        if key.lower() == name.lower():
            return value
    return None


def pipe(source, target):
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            target.sendall(data)
    except OSError:
        pass
    finally:
        try:
            target.shutdown(socket.SHUT_WR)
        except OSError:
            pass


def make_handler(proxy):
    class Handler(socketserver.StreamRequestHandler):
        def answer(self, status, reason, extra=(), body=b""):
            head = [f"HTTP/1.1 {status} {reason}", f"Content-Length: {len(body)}",
                    "Connection: close", *extra]
            self.wfile.write(("\r\n".join(head) + "\r\n\r\n").encode("latin-1") + body)
            self.wfile.flush()

        def handle(self):
            # One request a connection: every answer closes it.
            head = read_head(self.rfile)
            if head is None:
                return
            line, headers = head
            method, _, rest = line.partition(" ")
            target = rest.rpartition(" ")[0]
            authorization, user = proxy.authorization(header_of(headers, "Proxy-Authorization"))
            if method == "CONNECT":
                host, _, port = target.rpartition(":")
                port = int(port) if port.isdigit() else 443
                path = None
            else:
                url = urlsplit(target)
                host, port = url.hostname or "", url.port or 80
                path = (url.path or "/") + (f"?{url.query}" if url.query else "")
            proxy.log({"kind": "proxy", "method": method, "target": target, "host": host,
                       "path": path, "authorization": authorization, "user": user})
            if proxy.credentials is not None and authorization != "right":
                self.answer(407, "Proxy Authentication Required",
                            [f'Proxy-Authenticate: Basic realm="{proxy.realm}"',
                             "Content-Type: text/plain"],
                            b"proxy authentication required\n")
                return
            where = proxy.upstream(host, port)
            if where is None or (method != "CONNECT" and path is None):
                self.answer(403, "Forbidden", ["Content-Type: text/plain"], b"not here\n")
                return
            try:
                upstream = socket.create_connection(where, timeout=10)
            except OSError:
                self.answer(502, "Bad Gateway", ["Content-Type: text/plain"], b"no upstream\n")
                return
            upstream.settimeout(None)
            with upstream:
                if method == "CONNECT":
                    self.wfile.write(b"HTTP/1.1 200 Connection established\r\n\r\n")
                    self.wfile.flush()
                    # What the client sent after its head (buffered already) goes first.
                    pending = self.rfile.peek(65536) if hasattr(self.rfile, "peek") else b""
                    if pending:
                        upstream.sendall(self.rfile.read(len(pending)))
                    back = threading.Thread(target=pipe, args=(upstream, self.connection),
                                            daemon=True)
                    back.start()
                    pipe(self.connection, upstream)
                    back.join()
                    return
                self.forward(method, path, headers, upstream)

        def forward(self, method, path, headers, upstream):
            kept = [(k, v) for k, v in headers
                    if k.lower() not in ("proxy-authorization", "proxy-connection", "connection",
                                         "keep-alive")]
            request = [f"{method} {path} HTTP/1.1", *(f"{k}: {v}" for k, v in kept),
                       "Connection: close"]
            upstream.sendall(("\r\n".join(request) + "\r\n\r\n").encode("latin-1"))
            length = int(header_of(headers, "Content-Length") or 0)
            if length:
                upstream.sendall(self.rfile.read(length))
            reply = upstream.makefile("rb")
            head = read_head(reply)
            if head is None:
                self.answer(502, "Bad Gateway", ["Content-Type: text/plain"], b"no answer\n")
                return
            status, answer_headers = head
            kept = [(k, v) for k, v in answer_headers
                    if k.lower() not in ("connection", "keep-alive")]
            out = [status, *(f"{k}: {v}" for k, v in kept), "Connection: close"]
            self.wfile.write(("\r\n".join(out) + "\r\n\r\n").encode("latin-1"))
            while True:
                data = reply.read1(65536)
                if not data:
                    break
                self.wfile.write(data)
            self.wfile.flush()

    return Handler


class Server(socketserver.ThreadingMixIn, socketserver.TCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--realm", default="Proxy")
    parser.add_argument("--map", action="append", default=[], metavar="NAME=PORT")
    args = parser.parse_args()
    names = {}
    for entry in args.map:
        name, _, port = entry.partition("=")
        names[name] = int(port)
    proxy = Proxy(args.log, args.realm, names, os.environ.get("QUOVAN_PROXY_CREDENTIALS"))
    server = Server((LOOPBACK, args.port), make_handler(proxy))
    print(f"PORT {server.server_address[1]}", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
