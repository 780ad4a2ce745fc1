"""The real binary with its on-demand module damaged, one case per run: the app starts, its
sign-in window's "Authenticate" (a real click) asks for the module, and every case ends in the
handled failure: the app keeps running, says once in its log that the module could not be
loaded, and the sign-in shows that it is unavailable, also when the user tries again.

Run by damaged-module.sh inside scripts/desktop-session.sh (a signed-in profile there, which this
road removes so that the app opens its sign-in window).

    damaged_module.py CASE BUILD_DIR ARTIFACT_DIR

The app runs from a copy of the build tree's installation layout (bin/, lib/quellix-desktop/,
share/quellix-desktop/), whose module is damaged before the start, or, for "replaced-in-place",
overwritten in place (same file) by another build's module while the app runs and before it
loads it, as a reinstall does.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_harness import App, Verdicts, click, dark_buttons, read_ppm, visible_windows, wait_buttons, wait_for  # noqa: E402

CASE, BUILD, ARTIFACTS = sys.argv[1], sys.argv[2], sys.argv[3]
SESSION = os.environ["QUELLIX_SESSION_DIR"]
MODULE = os.path.join("lib", "quellix-desktop", "libquellix-desktop-ondemand.so")
FAILED = "The app's on-demand module could not be loaded from "
# The sign-in error's text colour (the design's red), found in the window once it shows.
ERROR_RED_MIN = 150

verdicts = Verdicts(f"damaged-module-{CASE}", ARTIFACTS)
check, finish, shot = verdicts.check, verdicts.finish, verdicts.shot


def install_copy(root):
    """The build tree's installation layout, copied."""
    shutil.copytree(os.path.join(BUILD, "bin"), os.path.join(root, "bin"), symlinks=True)
    shutil.copytree(os.path.join(BUILD, "lib", "quellix-desktop"), os.path.join(root, "lib", "quellix-desktop"),
                    symlinks=True)
    shutil.copytree(os.path.join(BUILD, "share", "quellix-desktop"), os.path.join(root, "share", "quellix-desktop"),
                    symlinks=True)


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


def error_shown(window):
    """Whether the window shows red text (the sign-in's error)."""
    width, height, pixels = read_ppm(window)
    for i in range(0, width * height * 3, 3):
        r, g, b = pixels[i], pixels[i + 1], pixels[i + 2]
        if r >= ERROR_RED_MIN and r - g > 80 and r - b > 80:
            return True
    return False


def sign_in_window(pid):
    windows = visible_windows(pid)
    return windows[0] if len(windows) == 1 else None


def failures(app):
    return app.log_text().count(FAILED)


# No profile: the app opens its sign-in window (and nothing else) at start.
subprocess.run(["secret-tool", "clear", "server", "quellix.desktop", "user", "config"], check=False)
root = os.path.join(SESSION, "installation")
install_copy(root)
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
check(not error_shown(window), "the sign-in window shows an error before any attempt")
if replacement is not None:
    overwrite_in_place(module, replacement)

# Authenticate asks for the module: the failure is handled and shown, the app goes on.
click(*authenticate[0])
check(wait_for(lambda: error_shown(window) or not app.running(), 10, interval=0.3) and app.running(),
      "the sign-in shows no error after 'Authenticate'")
time.sleep(1)
shot("2-unavailable")
check(app.running(), f"the app ended after 'Authenticate' (status {app.process.returncode})")
if app.running():
    # "Try again": the same handled failure, not said again.
    again = dark_buttons(window)
    if check(len(again) == 1, f"the failed sign-in shows {len(again)} dark buttons, not its 'Try again'"):
        click(*again[0])
        time.sleep(2)
        check(app.running(), f"the app ended after 'Try again' (status {app.process.returncode})")
        check(error_shown(window), "the sign-in shows no error after 'Try again'")
check(wait_for(lambda: failures(app) >= 1, 5), "the log does not say that the module could not be loaded")
check(failures(app) == 1, f"the log says {failures(app)} times that the module could not be loaded")
check("Loaded the on-demand module" not in app.log_text(), "a damaged module was loaded")
for line in app.log_text().splitlines():
    if FAILED in line:
        print(f"logged: {line}", flush=True)
finish(app)
