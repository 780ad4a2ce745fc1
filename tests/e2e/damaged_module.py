"""The real binary with its on-demand module damaged, one case per run: the app starts, its
sign-in window's "Authenticate" (a real click) asks for the module, and every case ends in the
handled failure: the app keeps running, says once in its log that the module could not be
loaded, and the sign-in shows that it is unavailable, also when the user tries again; with
analytics and crash reports configured, as a release ships, and a clean quit that flushes them.

Run by damaged-module.sh inside scripts/desktop-session.sh (a signed-in profile there, which this
road removes so that the app opens its sign-in window).

    damaged_module.py CASE BUILD_DIR ARTIFACT_DIR

The app runs from a copy of the build tree's installation layout (bin/, lib/quellix-desktop/,
share/quellix-desktop/), whose module is damaged before the start, or, for "replaced-in-place",
overwritten in place (same file) by another build's module while the app runs and before it
loads it, as a reinstall does.
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_harness import (App, Verdicts, click, dark_buttons, read_ppm, visible_windows,  # noqa: E402
                             wait_buttons, wait_for, xdotool)

CASE, BUILD, ARTIFACTS = sys.argv[1], sys.argv[2], sys.argv[3]
SESSION = os.environ["QUELLIX_SESSION_DIR"]
MODULE = os.path.join("lib", "quellix-desktop", "libquellix-desktop-ondemand.so")
FAILED = "The app's on-demand module could not be loaded from "
# Wider than the sign-in's own subtitle, narrower than the unavailable message (see subtitle_width).
SUBTITLE_MAX = 400

verdicts = Verdicts(f"damaged-module-{CASE}", ARTIFACTS)
check, finish, shot = verdicts.check, verdicts.finish, verdicts.shot


def install_copy(root):
    """The build tree's installation layout, copied."""
    shutil.copytree(os.path.join(BUILD, "bin"), os.path.join(root, "bin"), symlinks=True)
    shutil.copytree(os.path.join(BUILD, "lib", "quellix-desktop"), os.path.join(root, "lib", "quellix-desktop"),
                    symlinks=True)
    shutil.copytree(os.path.join(BUILD, "share", "quellix-desktop"), os.path.join(root, "share", "quellix-desktop"),
                    symlinks=True)


def with_telemetry(root):
    """Analytics and crash reports configured, as a release ships (on the loopback, where
    nothing listens): their sends ask for the module too, and must not take the app down."""
    path = os.path.join(root, "share", "quellix-desktop", "info.json")
    with open(path, encoding="utf-8") as f:
        info = json.load(f)
    info.update({"analytics_write_key": "write-key", "analytics_endpoint": "http://127.0.0.1:9/v1/batch",
                 "crash_report_dsn": "http://key@127.0.0.1:9/api/1/store"})
    with open(path, "w", encoding="utf-8") as f:
        json.dump(info, f)


def another_build(module, path):
    """A module of another build: the same code with a section of its own, so it loads and binds
    as well as this build's (the loader alone would take it)."""
    with tempfile.NamedTemporaryFile() as note:
        note.write(b"another build\n")
        note.flush()
        subprocess.run(["objcopy", "--add-section", f".note.quellix.other={note.name}", module, path], check=True)


def text_section(path):
    """(file offset, size) of the module's code section."""
    out = subprocess.run(["readelf", "-SW", path], check=True, capture_output=True, text=True).stdout
    for line in out.splitlines():
        fields = line.replace("[ ", "[").split()
        if len(fields) > 5 and fields[1] == ".text":
            return int(fields[4], 16), int(fields[5], 16)
    raise SystemExit(f"no .text section in {path}")


def overwrite_in_place(path, data):
    """Writes `data` into the existing file (same inode), as an installer that keeps it does."""
    with open(path, "r+b") as f:
        f.truncate(0)
        f.write(data)


def damage(case, module):
    size = os.path.getsize(module)
    if case == "cut-short":
        os.truncate(module, size // 2)
    elif case == "random-bytes":
        # Inside its code, so that the loader alone would take it.
        offset, length = text_section(module)
        with open(module, "r+b") as f:
            f.seek(offset + length // 4)
            f.write(os.urandom(length // 2))
    elif case == "fifo":
        os.remove(module)
        os.mkfifo(module)
    elif case == "missing":
        os.remove(module)
    elif case == "empty":
        os.truncate(module, 0)
    elif case == "folder":
        os.remove(module)
        os.mkdir(module)
    elif case == "other-build":
        another_build(module, module + ".other")
        os.replace(module + ".other", module)
    elif case != "replaced-in-place":
        raise SystemExit(f"unknown case {case}")


def subtitle_width(window, button):
    """The width in pixels of the text between the window's title and its button: the sign-in's
    subtitle ("Your Quellix Desktop session has expired...", under 300 px) or, in its place, the
    error ("Sign-in is unavailable: part of the app could not be loaded...", over 500 px)."""
    width, height, pixels = read_ppm(window)
    top = int(button[1] - window.y) - 75
    bottom = int(button[1] - window.y) - 25
    background = pixels[0:3]
    columns = [x for y in range(max(top, 0), max(bottom, 0)) for x in range(width)
               if sum(abs(pixels[(y * width + x) * 3 + k] - background[k]) for k in range(3)) > 120]
    return max(columns) - min(columns) if columns else 0


def error_shown(window, button):
    return subtitle_width(window, button) > SUBTITLE_MAX


def sign_in_window(pid):
    windows = visible_windows(pid)
    return windows[0] if len(windows) == 1 else None


def failures(app):
    return app.log_text().count(FAILED)


# No profile: the app opens its sign-in window (and nothing else) at start.
subprocess.run(["secret-tool", "clear", "server", "quellix.desktop", "user", "config"], check=False)
root = os.path.join(SESSION, "installation")
install_copy(root)
with_telemetry(root)
module = os.path.join(root, MODULE)
replacement = None
if CASE == "replaced-in-place":
    another_build(module, os.path.join(SESSION, "other-build.so"))
    with open(os.path.join(SESSION, "other-build.so"), "rb") as f:
        replacement = f.read()
damage(CASE, module)

app = App(os.path.join(root, "bin", "quellix-desktop"), os.path.join(SESSION, f"app-{CASE}.log"))
window = wait_for(lambda: sign_in_window(app.pid), 30, interval=0.2)
if not check(window, "no sign-in window opened (the start did not finish)"):
    finish(app)
authenticate = wait_buttons(window, 1)
shot("1-sign-in")
if not check(authenticate, "the sign-in window shows no 'Authenticate' button"):
    finish(app)
button = authenticate[0]
check(not error_shown(window, button), "the sign-in window shows an error before any attempt")
if replacement is not None:
    overwrite_in_place(module, replacement)

# Authenticate asks for the module: the failure is handled and shown, the app goes on.
click(*button)
xdotool("mousemove", "0", "0")  # off the button, whose fill changes under the pointer
check(wait_for(lambda: error_shown(window, button) or not app.running(), 10, interval=0.3) and app.running(),
      "the sign-in shows no error after 'Authenticate'")
time.sleep(1)
shot("2-unavailable")
print(f"subtitle: {subtitle_width(window, button)} px wide (the unavailable message is over {SUBTITLE_MAX})", flush=True)
check(app.running(), f"the app ended after 'Authenticate' (status {app.process.returncode})")
if app.running():
    # "Try again": the same handled failure, not said again.
    again = dark_buttons(window)
    if check(len(again) == 1, f"the failed sign-in shows {len(again)} dark buttons, not its 'Try again'"):
        click(*again[0])
        xdotool("mousemove", "0", "0")
        time.sleep(2)
        check(app.running(), f"the app ended after 'Try again' (status {app.process.returncode})")
        check(error_shown(window, button), "the sign-in shows no error after 'Try again'")
check(wait_for(lambda: failures(app) >= 1, 5), "the log does not say that the module could not be loaded")
check(failures(app) == 1, f"the log says {failures(app)} times that the module could not be loaded")
check("Loaded the on-demand module" not in app.log_text(), "a damaged module was loaded")
for line in app.log_text().splitlines():
    if FAILED in line:
        print(f"logged: {line}", flush=True)
finish(app)
