#!/usr/bin/env python3
"""A sign-in service on this machine, for first-run demos and the black-box test: the app is
pointed at it with QUELLIX_DESKTOP_ENDPOINT=http://127.0.0.1:<port>.

  GET  /auth/plugin/authorize     sends the browser straight back to the app's redirect address
                                  with a code and the app's state (nobody has to type anything)
  POST /auth/plugin/token         answers every form carrying a code with a fresh API key
  GET  /plugin-authorize-complete a plain page saying how the sign-in ended

Prints the chosen port on its first line of standard output, then serves until killed.
Each token request is appended to <log> (form field names only) when a log path is given.

  scripts/local-sign-in.py [LOG]
"""

import http.server
import json
import secrets
import sys
import urllib.parse


class SignIn(http.server.BaseHTTPRequestHandler):
    log_path = None

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        if url.path == "/auth/plugin/authorize":
            redirect = query.get("redirect_uri", [""])[0]
            state = query.get("state", [""])[0]
            back = urllib.parse.urlsplit(redirect)
            if back.scheme != "http" or back.hostname not in ("localhost", "127.0.0.1", "::1"):
                self.answer(400, b"unexpected redirect address\n")
                return
            code = secrets.token_urlsafe(16)
            target = redirect + "?" + urllib.parse.urlencode({"code": code, "state": state})
            self.send_response(302)
            self.send_header("Location", target)
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif url.path == "/plugin-authorize-complete":
            outcome = query.get("plugin_auth", ["?"])[0]
            self.answer(200, ("Sign-in " + outcome + ". You can close this page.\n").encode())
        else:
            self.answer(404, b"not found\n")

    def do_POST(self):
        url = urllib.parse.urlsplit(self.path)
        length = int(self.headers.get("Content-Length", "0"))
        form = urllib.parse.parse_qs(self.rfile.read(length).decode())
        if url.path != "/auth/plugin/token" or not form.get("code"):
            self.answer(400, b'{"error":"invalid_request"}\n')
            return
        if SignIn.log_path:
            with open(SignIn.log_path, "a", encoding="utf-8") as f:
                f.write(json.dumps({"fields": sorted(form)}) + "\n")
        body = json.dumps({"access_token": "demo-" + secrets.token_hex(12), "token_type": "bearer"}).encode()
        self.answer(200, body, "application/json")

    def answer(self, status, body, content_type="text/plain"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def main():
    SignIn.log_path = sys.argv[1] if len(sys.argv) > 1 else None
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), SignIn)
    print(server.server_port, flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
