#!/usr/bin/env python3
"""A small local hub for the desktop tests and the benchmark.

Serves pages that keep the hub page contract: the unread count on the root element, the
"quovanTitlebar" message with bars and holes, a listener for "quovan:desktop-collapsed", and a
session cookie. Every request and every event a page reports is appended, as one JSON object per
line, to the log file given on the command line. The chosen port is printed as "PORT <n>".

Control (for the tests): GET /set-unread?value=<text> sets what the page publishes as data-unread.
GET /hang-once answers the first time with a page that never stops running its script (a hung
page), and every later time with the hub's page. GET /media/<name> serves a file the test put in
the "media" folder beside the log. GET /web/attachment?broken=1 promises more than it sends and
closes the connection: a download that fails. GET /web/private asks for HTTP Basic credentials
(the test's own, TEST_SIGN_IN below) and, given them, serves web/private.html. POST
/recordings/<name> keeps the request's body as <name> in the "recordings" folder beside the log (a
plain name: letters, digits, ".", "_", "-"). GET /flaky answers as GET /set-flaky?answer=<how>
last said: "loop" (the default) redirects to itself for ever, "unavailable" is an HTTP 503 with a
page of the hub's own, "page" is the hub's page, "redirect:<url>" redirects there.

With --tls CERT KEY it serves https, for the installed app, whose hub address is https, and for
the tests of certificates; --host and --port then say where (the package's upgrade test serves
the built-in address this way). Each TLS handshake is logged, whether it came through or not.
"""
import argparse
import base64
import json
import re
import secrets
import ssl
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path
from urllib.parse import parse_qs, urlparse

PAGES = Path(__file__).resolve().parent / "pages"
COOKIE = "quovan_session"
# The hub's own HTTP sign-in, for the test of the app's password question: a test credential.
TEST_SIGN_IN = ("hub-user", "hub-sign-in")
PLAIN_NAME = re.compile(r"[A-Za-z0-9_-][A-Za-z0-9._-]{0,127}")


class Hub:
    def __init__(self, log_path):
        self.lock = threading.Lock()
        self.log_path = log_path
        self.unread = ""
        self.hung = False
        self.flaky = "loop"

    def log(self, record):
        record["time"] = time.time()
        with self.lock, open(self.log_path, "a", encoding="utf-8") as log:
            log.write(json.dumps(record) + "\n")


def make_handler(hub):
    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):  # quiet: the JSON log is the record
            pass

        def setup(self):
            # The handshake, here rather than at the first read, so that one a client refuses
            # (a certificate it does not trust) is logged as such.
            self.refused = False
            if isinstance(self.request, ssl.SSLSocket):
                try:
                    self.request.do_handshake()
                except (ssl.SSLError, OSError) as error:
                    hub.log({"kind": "tls", "ok": False, "error": str(error)})
                    self.refused = True
                else:
                    hub.log({"kind": "tls", "ok": True})
            super().setup()

        def handle(self):
            if not self.refused:
                super().handle()

        def send(self, status, body, content_type, extra=()):
            data = body.encode("utf-8")
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(data)))
            self.send_header("Cache-Control", "no-store")
            for name, value in extra:
                self.send_header(name, value)
            self.end_headers()
            self.wfile.write(data)

        def send_file(self, path):
            types = {".m4a": "audio/mp4", ".mp4": "video/mp4", ".webm": "video/webm",
                     ".ogg": "audio/ogg", ".opus": "audio/ogg"}
            if not path.is_file():
                self.send(404, "not found", "text/plain")
                return
            data = path.read_bytes()
            self.send_response(200)
            self.send_header("Content-Type", types.get(path.suffix, "application/octet-stream"))
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def cookie(self):
            for part in (self.headers.get("Cookie") or "").split(";"):
                name, _, value = part.strip().partition("=")
                if name == COOKIE:
                    return value
            return None

        def do_GET(self):
            url = urlparse(self.path)
            query = {k: v[0] for k, v in parse_qs(url.query, keep_blank_values=True).items()}
            hub.log({"kind": "request", "path": url.path,
                     "userAgent": self.headers.get("User-Agent", ""), "cookie": self.cookie()})
            if url.path == "/unread":
                self.send(200, json.dumps({"value": hub.unread}), "application/json")
            elif url.path == "/set-unread":
                hub.unread = query.get("value", "")
                self.send(200, "ok", "text/plain")
            elif url.path == "/record":
                hub.log({"kind": "event", "event": query.get("event", "")})
                self.send(200, "ok", "text/plain")
            elif url.path == "/set-flaky":
                hub.flaky = query.get("answer", "loop")
                self.send(200, "ok", "text/plain")
            elif url.path == "/flaky":
                if hub.flaky == "unavailable":
                    self.send(503, (PAGES / "unavailable.html").read_text(encoding="utf-8"),
                              "text/html; charset=utf-8", [("Retry-After", "120")])
                elif hub.flaky == "page":
                    self.send(200, (PAGES / "index.html").read_text(encoding="utf-8"),
                              "text/html; charset=utf-8")
                else:
                    to = hub.flaky[len("redirect:"):] if hub.flaky.startswith("redirect:") else "/flaky"
                    self.send(302, "", "text/plain", [("Location", to)])
            elif url.path == "/hang-once":
                with hub.lock:
                    first, hub.hung = not hub.hung, True
                page = "web/hang.html" if first else "index.html"
                self.send(200, (PAGES / page).read_text(encoding="utf-8"), "text/html; charset=utf-8")
            elif url.path in ("/", "/index.html"):
                extra = []
                if self.cookie() is None:
                    # A lasting cookie, as a sign-in session would be.
                    extra.append(("Set-Cookie", f"{COOKIE}={secrets.token_hex(8)}; Max-Age=2592000; Path=/"))
                self.send(200, (PAGES / "index.html").read_text(encoding="utf-8"),
                          "text/html; charset=utf-8", extra)
            elif url.path == "/web/attachment" and "broken" in query:
                # The connection breaks halfway through: a failed download.
                name = query.get("name", "file.bin")
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                self.send_header("Content-Disposition", f'attachment; filename="{name}"')
                self.send_header("Content-Length", "100000")
                self.end_headers()
                self.wfile.write(b"only a part")
                self.wfile.flush()
                self.close_connection = True
            elif url.path == "/web/attachment":
                # A file the view cannot show, sent as an attachment: it becomes a download.
                name = query.get("name", "file.bin")
                self.send(200, "attachment body\n", "application/octet-stream",
                          [("Content-Disposition", f'attachment; filename="{name}"')])
            elif url.path == "/web/private":
                wanted = "Basic " + base64.b64encode(":".join(TEST_SIGN_IN).encode()).decode()
                if self.headers.get("Authorization") != wanted:
                    # Which host was asked for, by the name the page used.
                    host = (self.headers.get("Host") or "").rpartition(":")[0]
                    hub.log({"kind": "event", "event": f"private-asked-{host}"})
                    self.send(401, "sign in first", "text/plain",
                              [("WWW-Authenticate", 'Basic realm="Quovan Hub"')])
                else:
                    self.send(200, (PAGES / "web/private.html").read_text(encoding="utf-8"),
                              "text/html; charset=utf-8")
            elif url.path.startswith("/media/") and "/" not in url.path[len("/media/"):]:
                self.send_file(Path(hub.log_path).parent / "media" / url.path[len("/media/"):])
            elif url.path.startswith("/web/") and (PAGES / url.path.lstrip("/")).is_file():
                # The web content pages; the same server answers as 127.0.0.1 and as localhost,
                # which the app takes for two hosts.
                kind = "text/javascript" if url.path.endswith(".js") else "text/html; charset=utf-8"
                self.send(200, (PAGES / url.path.lstrip("/")).read_text(encoding="utf-8"), kind)
            else:
                self.send(404, "not found", "text/plain")

        def do_POST(self):
            # A form's POST is recorded with its body, then answered with the page it names.
            url = urlparse(self.path)
            data = self.rfile.read(int(self.headers.get("Content-Length") or 0))
            name = url.path[len("/recordings/"):]
            if url.path.startswith("/recordings/") and PLAIN_NAME.fullmatch(name):
                folder = Path(hub.log_path).parent / "recordings"
                folder.mkdir(exist_ok=True)
                (folder / name).write_bytes(data)
                hub.log({"kind": "saved", "name": name, "size": len(data)})
                self.send(200, "ok", "text/plain")
                return
            body = data.decode("utf-8")
            hub.log({"kind": "request", "method": "POST", "path": url.path,
                     "contentType": self.headers.get("Content-Type", "")})
            hub.log({"kind": "event", "event": f"post-{url.path}-{body}"})
            page = PAGES / url.path.lstrip("/")
            if url.path.startswith("/web/") and page.is_file():
                self.send(200, page.read_text(encoding="utf-8"), "text/html; charset=utf-8")
            else:
                self.send(404, "not found", "text/plain")

    return Handler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--log", required=True)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    args = parser.parse_args()
    hub = Hub(args.log)
    server = ThreadingHTTPServer((args.host, args.port), make_handler(hub))
    server.daemon_threads = True
    if args.tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(*args.tls)
        # The handshake happens in each request's own thread, not in the accepting loop.
        server.socket = context.wrap_socket(server.socket, server_side=True,
                                            do_handshake_on_connect=False)
    print(f"PORT {server.server_address[1]}", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
