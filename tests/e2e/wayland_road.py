"""The island on a Wayland desktop, end to end: the real binary under a real compositor run
headless with its X server (XWayland), started as a desktop starts it (no Qt platform chosen,
XDG_SESSION_TYPE=wayland, both a Wayland and an X display), beside a terminal that holds the
keyboard focus.

Run by wayland.sh inside scripts/desktop-session.sh (QUELLIX_SESSION_DISPLAY=<compositor>).

    wayland_road.py BUILD_DIR ARTIFACT_DIR

Checks: the app runs on the X server (its windows are X windows there) and its island bypasses
the compositor's window manager; the island hangs from the top edge at the centre, drawn above
the terminal (read back from the compositor's own screenshot where it can take one); keys typed
through the compositor keep reaching the terminal while the island shows and when a page opens
it; a click on "Acknowledge" records the answer; the list's search field takes what is typed and
hands the keys back when the island closes; a change of the screen's size moves the island to
the new top centre (where the compositor can change it); in menu-bar mode a second launch opens
the panel at the top-right corner, inside the screen and drawn above the terminal, bypassing the
window manager where that would misplace it (sway, weston: the focus then stays with the
terminal; GNOME Shell and KWin manage it, and it takes the focus while open); its search field
takes what is typed, and a click on the terminal closes it and gives the terminal its keys back; and with no X server it can reach, the app falls
back to Wayland and says in its log what works there.

Clicks are X pointer events (xdotool). Keys go through the compositor where it takes a virtual
keyboard (sway: wtype; GNOME Shell: its own virtual device), else through the X server.
"""

import json
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_harness import App, CallLog, Verdicts, click, geometry, visible_windows, wait_for, xdotool  # noqa: E402

BUILD, ARTIFACTS = sys.argv[1], sys.argv[2]
APP = os.path.join(BUILD, "bin", "quellix-desktop")
SCENARIO = os.environ["QUELLIX_STANDIN_SCENARIO"]
SESSION = os.environ["QUELLIX_SESSION_DIR"]
COMPOSITOR = os.environ.get("QUELLIX_COMPOSITOR", "")
ESCALATION, INCIDENT = "esc-demo-1", "inc-demo-0002"
EXPECTED_ACK = ["escalation-action", ESCALATION, INCIDENT, "ack"]
TYPED = os.path.join(SESSION, "typed.txt")
# The window managers of these desktops would misplace the menu-bar panel, which bypasses them
# there; GNOME Shell and KWin place it as asked and manage it.
PANEL_BYPASSES = COMPOSITOR in ("sway", "weston")
# weston's headless backend has no seat (nothing holds the keyboard focus) and its X server
# crashed on an XTest click there: on weston the road checks geometry, stacking and that the app
# never takes the X server's focus, without keys or clicks.
INPUT = COMPOSITOR != "weston"

log = CallLog(SCENARIO)
verdicts = Verdicts(f"wayland-{COMPOSITOR}", ARTIFACTS)
check, finish = verdicts.check, verdicts.finish


def run(*args, check_status=True):
    result = subprocess.run(list(args), capture_output=True, text=True)
    if check_status and result.returncode != 0:
        raise RuntimeError(f"{' '.join(args)}: {result.stderr.strip()}")
    return result.stdout


def gnome_eval(script):
    """Runs JavaScript in GNOME Shell (its unsafe mode is on in the session) and returns the result text."""
    out = run("gdbus", "call", "--session", "--dest", "org.gnome.Shell", "--object-path", "/org/gnome/Shell",
              "--method", "org.gnome.Shell.Eval", script)
    ok, _, value = out.strip().strip("()").partition(", ")
    if ok != "true":
        raise RuntimeError(f"Eval failed: {out.strip()}")
    return json.loads(value.strip("'")) if value.strip("'") else None


class Desktop:
    """What the road asks of the compositor: its screenshot, which window has the keyboard, keys."""

    def __init__(self):
        if COMPOSITOR == "gnome":
            # The shell's own virtual keyboard, added once; the seat takes a moment to list it.
            gnome_eval("(() => { const C = imports.gi.Clutter;"
                       " global._quellixKeys = C.get_default_backend().get_default_seat()"
                       ".create_virtual_device(C.InputDeviceType.KEYBOARD_DEVICE); return 'true'; })()")
            time.sleep(0.5)

    def screenshot(self, path):
        if COMPOSITOR == "sway":
            run("grim", path)
            return True
        if COMPOSITOR == "gnome":
            run("gdbus", "call", "--session", "--dest", "org.gnome.Shell", "--object-path", "/org/gnome/Shell/Screenshot",
                "--method", "org.gnome.Shell.Screenshot.Screenshot", "false", "false", path)
            return os.path.exists(path)
        if COMPOSITOR == "weston":
            # Its own screenshooter (weston runs with --debug), which writes into the folder it
            # runs in.
            # It repaints seconds late on a busy machine: the picture counts once two taken in a
            # row agree.
            folder = os.path.join(SESSION, "weston-shots")
            os.makedirs(folder, exist_ok=True)
            previous, deadline = None, time.monotonic() + 15
            while time.monotonic() < deadline:
                for old in os.listdir(folder):
                    os.remove(os.path.join(folder, old))
                subprocess.run(["weston-screenshooter"], cwd=folder, capture_output=True, timeout=20)
                taken = [name for name in os.listdir(folder) if name.endswith(".png")]
                if not taken:
                    break
                with open(os.path.join(folder, taken[0]), "rb") as f:
                    picture = f.read()
                if picture == previous:
                    break
                previous = picture
                time.sleep(1)
            if previous:
                with open(path, "wb") as f:
                    f.write(previous)
                return True
        # Elsewhere only the X server's picture, where it gives one: it stacks the X windows as
        # the X server has them, which on KWin is as the compositor draws them.
        run("import", "-window", "root", path, check_status=False)
        return False

    def focused_pid(self):
        """The process whose window has the keyboard focus, as the compositor has it."""
        if COMPOSITOR == "sway":
            tree = json.loads(run("swaymsg", "-t", "get_tree"))
            stack = [tree]
            while stack:
                node = stack.pop()
                if node.get("focused"):
                    return node.get("pid")
                stack.extend(node.get("nodes", []) + node.get("floating_nodes", []))
            return None
        if COMPOSITOR == "gnome":
            return gnome_eval("global.display.focus_window ? global.display.focus_window.get_pid() : 0") or None
        # The X server's focus (the terminal is an X client).
        out = run("xdotool", "getwindowfocus", "getwindowpid", check_status=False).strip()
        return int(out) if out.isdigit() else None

    def type(self, text):
        if COMPOSITOR == "sway":
            # A new virtual keyboard hands its keymap over first; the wait keeps the first key.
            run("wtype", "-s", "300", text)
        elif COMPOSITOR == "gnome":
            keys = ", ".join(str(ord(c)) for c in text)
            gnome_eval("(() => { const C = imports.gi.Clutter; const G = imports.gi.GLib;"
                       f" for (const c of [{keys}]) {{ const k = c === 10 ? C.KEY_Return : C.unicode_to_keysym(c);"
                       " global._quellixKeys.notify_keyval(G.get_monotonic_time(), k, C.KeyState.PRESSED);"
                       " global._quellixKeys.notify_keyval(G.get_monotonic_time(), k, C.KeyState.RELEASED); }"
                       " return 'true'; })()")
        else:
            for index, line in enumerate(text.split("\n")):
                if index:
                    xdotool("key", "Return")
                if line:
                    xdotool("type", "--delay", "30", line)
        time.sleep(0.5)

    def resize_screen(self, width, height):
        if COMPOSITOR == "sway":
            output = json.loads(run("swaymsg", "-t", "get_outputs"))[0]["name"]
            run("swaymsg", "--", "output", output, "mode", "--custom", f"{width}x{height}")
            return True
        return False


desktop = Desktop()


def typed():
    try:
        with open(TYPED, encoding="utf-8", errors="replace") as f:
            return f.read()
    except FileNotFoundError:
        return ""


def screen_width():
    out = xdotool("getdisplaygeometry")
    return int(out.split()[0])


def stable_island(pid, timeout, predicate=lambda w: True):
    """The app's window that hangs from the top edge, once its geometry has held for 0.6 s."""
    deadline = time.monotonic() + timeout
    last, since = None, time.monotonic()
    while time.monotonic() < deadline:
        now = [(w.wid, w.x, w.y, w.width, w.height) for w in visible_windows(pid) if w.y == 0 and predicate(w)]
        if now != last:
            last, since = now, time.monotonic()
        elif now and time.monotonic() - since >= 0.6:
            return geometry(now[0][0])
        time.sleep(0.1)
    return None


def centred(window, width):
    return window.y == 0 and abs((window.x + window.width / 2) - width / 2) <= 2


def override_redirect(window):
    return "Override Redirect State: yes" in run("xwininfo", "-id", str(window.wid))


def top_level(wid):
    """The child of the root that holds X window `wid` (its window manager's frame, if any)."""
    while True:
        out = run("xwininfo", "-id", str(wid), "-tree")
        root = int(re.search(r"Root window id: (0x[0-9a-f]+)", out).group(1), 16)
        parent = int(re.search(r"Parent window id: (0x[0-9a-f]+)", out).group(1), 16)
        if parent in (0, root):
            return wid
        wid = parent


def stacked_above(wid, pid):
    """Whether X window `wid` is above every top-level window of process `pid` in the X server's
    stacking order (what the compositor follows for its X windows where it gives no picture)."""
    others = set()
    for line in run("xdotool", "search", "--pid", str(pid), check_status=False).split():
        others.add(top_level(int(line)))
    # xwininfo lists the root's children from the top of the stack down.
    order = [int(m, 16) for m in re.findall(r"^\s+(0x[0-9a-f]+) ", run("xwininfo", "-root", "-children"), re.M)]
    mine = top_level(wid)
    if not others or mine not in order:
        return False
    return all(other in order and order.index(mine) < order.index(other) for other in others)


def differs(before, after, window):
    """Whether two screenshots differ clearly inside the window's rectangle (it was drawn there)."""
    crop = f"{window.width}x{window.height}+{window.x}+{window.y}"
    result = subprocess.run(["compare", "-metric", "RMSE", "(", before, "-crop", crop, ")", "(", after, "-crop", crop, ")",
                             "null:"], capture_output=True, text=True)
    # "1234.5 (0.0188)": the normalised error in brackets.
    match = re.search(r"\(([0-9.e+-]+)\)", result.stderr)
    return bool(match) and float(match.group(1)) > 0.05


def dark_at(path, x, y):
    """Whether the screenshot is dark (the island's black body) at x, y."""
    out = run("convert", path, "-crop", f"1x1+{int(x)}+{int(y)}", "-format", "%[fx:int(255*lightness)]", "info:")
    return int(out.strip() or 255) < 60


def dark_spans(path, window):
    """For each row of the window's rectangle in the screenshot, the width of its dark run (the
    island's black body), from the top; rows without one are left out."""
    out = run("convert", path, "-crop", f"{window.width}x{window.height}+{window.x}+{window.y}", "+repage",
              "-colorspace", "gray", "-threshold", "8%", "-compress", "none", "pbm:-")
    numbers = out.split()
    width, height, bits = int(numbers[1]), int(numbers[2]), numbers[3:]
    spans = []
    for row in range(height):
        dark = [col for col in range(width) if bits[row * width + col] == "1"]
        if dark:
            spans.append(dark[-1] - dark[0] + 1)
    return spans


def rounded_bottom(path, window):
    """Whether the body's bottom corners are rounded in the screenshot: its last dark row is
    clearly narrower than the body halfway down."""
    spans = dark_spans(path, window)
    return len(spans) > 4 and spans[-1] < spans[len(spans) // 2] - 4


def corners_measurable(path, window):
    """Whether what lies beside the body's bottom edge can be told from it, so that a rounded
    corner shows (not over GNOME Shell's black top bar, where every row is dark edge to edge)."""
    spans = dark_spans(path, window)
    return bool(spans) and spans[-1] < window.width


def shot(stem):
    path = os.path.join(ARTIFACTS, f"wayland-{COMPOSITOR}-{stem}.png")
    composited = desktop.screenshot(path)
    print(f"screenshot: {path}", flush=True)
    return path if composited else None


def focus_stays(note):
    """The keyboard focus stays with the terminal (without a seat: the app never takes it)."""
    holder = desktop.focused_pid()
    if INPUT:
        return check(holder == terminal.pid, f"{note} took the keyboard focus from the terminal (it is with pid {holder})")
    return check(holder != app.pid, f"{note} took the X server's focus")


def keys_reach_terminal(stem, note):
    if not INPUT:
        return
    before = typed()
    desktop.type(f"{stem}\n")
    ok = wait_for(lambda: typed().endswith(f"{stem}\n"), 5)
    check(ok, f"keys typed {note} did not reach the focused terminal (it holds {typed()!r}, had {before!r})")


os.makedirs(ARTIFACTS, exist_ok=True)
if not os.access(APP, os.X_OK):
    print(f"SKIP: no app binary at {APP}", flush=True)
    sys.exit(77)
print(f"compositor {COMPOSITOR}: WAYLAND_DISPLAY={os.environ.get('WAYLAND_DISPLAY')} DISPLAY={os.environ.get('DISPLAY')}",
      flush=True)

# The user's terminal, which the compositor manages and focuses: an X client (xterm), or with
# QUELLIX_ROAD_TERMINAL=foot a Wayland one.
X_TERMINAL = os.environ.get("QUELLIX_ROAD_TERMINAL") != "foot"
if not X_TERMINAL:
    terminal_command = ["foot", "sh", "-c", f"cat > '{TYPED}'"]
else:
    terminal_command = ["xterm", "-geometry", "100x30+200+300", "-e", "sh", "-c", f"cat > '{TYPED}'"]
terminal = subprocess.Popen(terminal_command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
if INPUT and not check(wait_for(lambda: desktop.focused_pid() == terminal.pid, 10), "the terminal never had the keyboard focus"):
    terminal.kill()
    finish(None)

env = dict(os.environ)
env.pop("QT_QPA_PLATFORM", None)
app = App(APP, os.path.join(SESSION, "app-wayland.log"), env)
width = screen_width()
home = stable_island(app.pid, 30)
if not check(home, "no window of the app hangs from the top edge of the X server's screen (did it start on X11?)"):
    terminal.kill()
    finish(app)
print(f"island at home: {home}", flush=True)
check(centred(home, width), f"the island is not at the top centre of the {width}-wide screen: {home}")
check(override_redirect(home), "the island does not bypass the window manager")
focus_stays("the island")
check(not X_TERMINAL or stacked_above(home.wid, terminal.pid), "the island is not above the terminal in the X server's stacking order")
keys_reach_terminal("home", "while the island shows")
picture = shot("home")
if picture:
    check(dark_at(picture, width / 2, 6), "the compositor does not show the island above the terminal")
    if corners_measurable(picture, home):
        check(rounded_bottom(picture, home), f"the collapsed island's bottom corners are not rounded: {dark_spans(picture, home)}")

# A page opens the island on its prompt: above the terminal, the focus untouched.
check(wait_for(lambda: log.pages_printed(ESCALATION), 20), "the tool never printed the page")
prompt = stable_island(app.pid, 15, lambda w: w.height > home.height + 60)
if not check(prompt, "the island did not open on the prompt"):
    shot("no-prompt")
    terminal.kill()
    finish(app)
print(f"island on the prompt: {prompt}", flush=True)
check(centred(prompt, width), f"the opened island is not at the top centre: {prompt}")
focus_stays("the page")
check(not X_TERMINAL or stacked_above(prompt.wid, terminal.pid), "the prompt is not above the terminal in the X server's stacking order")
keys_reach_terminal("prompt", "while the prompt shows")
picture = shot("prompt")
if picture:
    # The body's left margin, beside the text, halfway down.
    check(dark_at(picture, prompt.x + 30, prompt.height / 2), "the compositor does not show the prompt above the terminal")

if INPUT:
    # A real click on "Acknowledge" (the last button of the prompt's row, fixed insets).
    column_right = prompt.x + (prompt.width + 490) / 2
    click(column_right - 40, prompt.y + prompt.height - 4 - 12 - 12)
    check(wait_for(lambda: EXPECTED_ACK in [c["args"] for c in log.calls("escalation-action")], 10),
          f"the click did not record {' '.join(EXPECTED_ACK)}")
    back = stable_island(app.pid, 10, lambda w: w.height <= home.height + 2)
    check(back, "the island did not return home after the answer")
    picture = shot("back") if back else None
    if picture:
        # Nothing of the opened island is left on the screen, and the bar is rounded again.
        check(not dark_at(picture, prompt.x + 30, prompt.height / 2), "the opened island is still shown after it closed")
        if corners_measurable(picture, back):
            check(rounded_bottom(picture, back),
                  f"the island's bottom corners are not rounded after it closed: {dark_spans(picture, back)}")
    focus_stays("answering the page")

    # The list's search field takes the keys while it is edited and gives them back after.
    click(width / 2, 8)
    listed = stable_island(app.pid, 10, lambda w: w.height > home.height + 60)
    if check(listed, "a click on the notch did not open the list"):
        column_right = listed.x + (listed.width + 490) / 2
        before = typed()
        click(column_right - 60, 43)
        time.sleep(0.5)
        desktop.type("pay")
        check(wait_for(lambda: any("--query" in c["args"] and "pay" in c["args"] for c in log.calls()), 10),
              "what was typed into the search field did not reach the list's search")
        check(typed() == before, f"keys meant for the search field reached the terminal: {typed()!r}")
        shot("search")
        click(width / 2, 8)
        check(stable_island(app.pid, 10, lambda w: w.height <= home.height + 2), "a click on the notch did not close the island")
        keys_reach_terminal("after-search", "after the search")

# The screen changes size: the island follows to the new top centre.
if desktop.resize_screen(1600, 900):
    moved = wait_for(lambda: (lambda w: w if w and centred(w, 1600) else None)(stable_island(app.pid, 3)), 15)
    check(moved, f"the island did not move to the top centre of the resized screen: {stable_island(app.pid, 3)}")
    shot("resized")

# The menu-bar panel: the app again, in menu-bar mode. This desktop has no tray host, so a second
# launch opens the panel, at the top-right corner of the screen.
code = app.stop()
check(code == 0, f"the app in notch mode quits cleanly on SIGTERM (exit status {code})")
preferences = os.path.join(os.environ["XDG_CONFIG_HOME"], "Quellix", "QuellixDesktop.conf")
with open(preferences, encoding="utf-8") as f:
    text = f.read()
with open(preferences, "w", encoding="utf-8") as f:
    f.write(re.sub(r"(?m)^UIMode=.*$", "UIMode=menuBar", text))
width, height = screen_width(), int(xdotool("getdisplaygeometry").split()[1])
before = shot("menubar-before")
app = App(APP, os.path.join(SESSION, "app-wayland-menubar.log"), env)
# Launched again before it holds the single-instance lock, the second launch would be the app.
check(wait_for(lambda: "Starting full state refresh" in app.log_text(), 30), "the app in menu-bar mode did not start")


def panel_window():
    shown = [w for w in visible_windows(app.pid) if w.height > 100]
    return shown[0] if len(shown) == 1 else None


def launch_again():
    subprocess.run([APP], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=30)
    return wait_for(panel_window, 1.5)


# A launch that arrives before the running app has built its surfaces opens nothing: launch
# until the panel shows, as a user would.
panel = wait_for(launch_again, 30, interval=0.5)
if check(panel, "a second launch did not open the menu-bar panel"):
    time.sleep(0.6)
    panel = panel_window() or panel
    print(f"panel: {panel}", flush=True)
    check(abs(panel.x + panel.width - (width - 4)) <= 1 and 4 <= panel.y <= 40,
          f"the panel is not at the top-right corner of the {width}x{height} screen: {panel}")
    check(panel.x >= 0 and panel.y + panel.height <= height, f"the panel is not inside the screen: {panel}")
    check(override_redirect(panel) == PANEL_BYPASSES,
          f"the panel {'does not bypass' if PANEL_BYPASSES else 'bypasses'} the window manager of {COMPOSITOR}")
    if PANEL_BYPASSES:
        focus_stays("the panel")
    else:
        # A managed panel takes the focus while it is open, as on plain X11.
        check(wait_for(lambda: desktop.focused_pid() == app.pid, 3),
              f"the managed panel did not take the keyboard focus (it is with pid {desktop.focused_pid()})")
    after = shot("menubar-panel")
    if before and after:
        check(differs(before, after, panel), "the compositor does not show the panel above the terminal")

    if INPUT:
        # Its search field (the top row, right of the filter button) takes the keys while edited.
        typed_before = typed()
        click(panel.x + panel.width - 120, panel.y + 22)
        time.sleep(0.5)
        desktop.type("web")
        check(wait_for(lambda: any("--query" in c["args"] and "web" in c["args"] for c in log.calls()), 10),
              "what was typed into the panel's search field did not reach the list's search")
        check(typed() == typed_before, f"keys meant for the panel's search field reached the terminal: {typed()!r}")
        shot("menubar-search")

        # A click on the terminal closes it, and the terminal has its keys again.
        click(250, 350)
        check(wait_for(lambda: not panel_window(), 5), "a click on the terminal did not close the panel")
        keys_reach_terminal("after-panel", "after the panel closed")

terminal.terminate()
terminal.wait()

# Without an X server it can reach, the app falls back to Wayland and says in its log what works
# there and what does not.
code = app.stop()
check(code == 0, f"the app quits cleanly on SIGTERM (exit status {code})")
env["DISPLAY"] = ":999"
wayland_only = App(APP, os.path.join(SESSION, "app-wayland-only.log"), env)
check(wait_for(lambda: "Running on Wayland without an X server" in wayland_only.log_text(), 20),
      "the app, with no X server to reach, did not fall back to Wayland and say so in its log")
check(not visible_windows(wayland_only.pid), "the app, with no X server to reach, has windows on the X server")
finish(wayland_only)
