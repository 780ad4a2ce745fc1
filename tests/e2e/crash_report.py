"""Secrets on the tool's standard error never reach a posted crash report.

Run by crash-report.sh inside scripts/desktop-session.sh (Xvfb, private bus, keyring with a
profile, a stand-in scenario folder). The app runs from a copy of its installation whose
info.json names a crash-report address on a capture server on 127.0.0.1; every subcommand the
app runs fails with standard error holding realistic error output around secrets, and
"UNAVAILABLE", which makes the app capture an error, so reports with the "CLI stderr"
breadcrumbs are posted. Every string of every posted report is searched for the secrets.

    crash_report.py BUILD_DIR
"""

import base64
import http.server
import json
import os
import shutil
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_harness import App, wait_for  # noqa: E402

BUILD = sys.argv[1]
APP = os.path.join(BUILD, "bin", "quellix-desktop")
SCENARIO = os.environ["QUELLIX_STANDIN_SCENARIO"]
SESSION = os.environ["QUELLIX_SESSION_DIR"]

PEM = ("MIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSjAgEAAoIBAQC7\n"
       "VJTUt9Us8cKjMzEfYyjiWA4R4/M2bS1GB4t7NXp98C3SC6dVMvDuictGeurT8jNbvJZHtCSuYEvu")
JWT = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ1c2VyLTEi\nLCJleHAiOjE3MTQ1NTc2MDB9.c2lnbmF0dXJl"
STDERR = "\n".join([
    "dial postgres://app:Kq/9Zr7Xw@db.internal:5432/app failed",
    "proxyconnect tcp: http://bob:hunt#er2@proxy.corp:3128: refused",
    "proxyconnect tcp: dial deploy:Zq9xPw7Lk2@proxy.corp:3128: connection refused",
    "POST https://hooks.example.com/services/T0/B0/SECRETxyzWebhook7 failed: 404 Not Found",
    '{\n  "password":\n    "correct horse battery staple"\n}',
    "config:\n  token: >-\n    tangerine dream\n    violet morning\n  user: bob",
    "<auth><password>zebra crossing</password></auth>",
    '{"sessions":{"Kq9Zr7XwPlMn":{"user":"bob"}}}',
    "AccountName=acct;AccountKey=Zm9vYmFyYmF6cXV4+abc/def==;EndpointSuffix=core.windows.net",
    "exec: mysql -uroot -pS3cr3tPassw0rd -h db: exit status 1",
    "key material:\n" + PEM,
    "token " + JWT + " rejected",
    "UNAVAILABLE",
    "",
])
# A byte that is not UTF-8 inside a Bearer token.
RAW_BYTES = b"Authorization: Bearer abcDEFghi\xffJKLmnoPQRstu (401)\n"
SECRETS = ["Kq/9Zr7Xw", "hunt#er2", "Zq9xPw7Lk2", "SECRETxyzWebhook7", "correct horse battery staple",
           "tangerine dream", "violet morning", "zebra crossing", "Kq9Zr7XwPlMn", "Zm9vYmFyYmF6cXV4",
           "S3cr3tPassw0rd", "JKLmnoPQRstu", "abcDEFghi"] + PEM.split("\n") + JWT.split("\n")
SUBCOMMANDS = ["app-state-json", "check-app-state-json", "user-state-json", "feature-access-json",
               "identity-self-json", "mcp-proxy-json", "mcp-onboarded-json", "integrations-json", "skill",
               "list-incidents-json", "list-incidents-by-status-json", "list-teams-json",
               "list-incident-roles-json", "pulse"]

reports = []


class Capture(http.server.BaseHTTPRequestHandler):
    def do_POST(self):  # noqa: N802 (the server's naming)
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        reports.append(body)
        self.send_response(200)
        self.send_header("Content-Length", "2")
        self.end_headers()
        self.wfile.write(b"{}")

    def log_message(self, *args):
        pass


def strings(value):
    """Every string in a decoded JSON value, keys included."""
    if isinstance(value, str):
        yield value
    elif isinstance(value, dict):
        for k, v in value.items():
            yield k
            yield from strings(v)
    elif isinstance(value, list):
        for v in value:
            yield from strings(v)


def main():
    if not os.access(APP, os.X_OK):
        print(f"SKIP: no app binary at {APP}", flush=True)
        return 77
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Capture)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    port = server.server_address[1]

    # A copy of the installation: the app reads info.json beside its own executable.
    install = os.path.join(SESSION, "install")
    os.makedirs(os.path.join(install, "bin"))
    shutil.copy2(APP, os.path.join(install, "bin", "quellix-desktop"))
    os.symlink(os.path.join(BUILD, "lib"), os.path.join(install, "lib"))
    shutil.copytree(os.path.join(BUILD, "share"), os.path.join(install, "share"), symlinks=True)
    info_path = os.path.join(install, "share", "quellix-desktop", "info.json")
    with open(info_path) as f:
        info = json.load(f)
    info["crash_report_dsn"] = f"http://pub@127.0.0.1:{port}/ingest"
    with open(info_path, "w") as f:
        json.dump(info, f)

    behaviour = {"stderr": STDERR, "stderr_base64": base64.b64encode(RAW_BYTES).decode(), "exit": 1}
    for name in SUBCOMMANDS:
        with open(os.path.join(SCENARIO, name + ".json"), "w") as f:
            json.dump(behaviour, f)

    app = App(os.path.join(install, "bin", "quellix-desktop"), os.path.join(SESSION, "app.log"))
    failures = []
    try:
        def breadcrumb_posted():
            return any(b"CLI stderr" in body for body in list(reports))
        if not wait_for(breadcrumb_posted, 60):
            failures.append(f"no report with a \"CLI stderr\" breadcrumb within 60 s ({len(reports)} posted)")
        time.sleep(2)   # the reports of the other failed runs of the first round
    finally:
        app.stop()
        server.shutdown()

    crumbs = 0
    for body in reports:
        try:
            report = json.loads(body)
        except ValueError:
            failures.append(f"a report that is not JSON: {body[:200]!r}")
            continue
        text = "\n".join(strings(report))
        crumbs += text.count("CLI stderr")
        for secret in SECRETS:
            if secret in text:
                failures.append(f"secret {secret!r} in a posted report")
        # The breadcrumb stays readable: its words pass.
    if reports and "connection refused" not in "\n".join(b.decode("utf-8", "replace") for b in reports):
        failures.append("the \"CLI stderr\" breadcrumb lost its words (\"connection refused\")")
    print(f"{len(reports)} reports posted, {crumbs} \"CLI stderr\" breadcrumbs in them", flush=True)
    if reports:
        sample = next((b for b in reports if b"CLI stderr" in b), reports[0])
        crumb = next((s for s in strings(json.loads(sample)) if s.startswith("CLI stderr")), "")
        print("a breadcrumb as posted:\n" + crumb, flush=True)
    for failure in sorted(set(failures)):
        print("FAIL: " + failure, flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
