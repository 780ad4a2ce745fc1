"""The island on a Wayland desktop, end to end: the real binary under a real compositor run
headless with its X server (XWayland), started as a desktop starts it (no Qt platform chosen,
XDG_SESSION_TYPE=wayland, both a Wayland and an X display), beside a terminal that holds the
keyboard focus.

Run by wayland.sh inside scripts/desktop-session.sh (QUELLIX_SESSION_DISPLAY=<compositor>).

    wayland_road.py BUILD_DIR ARTIFACT_DIR

Checks: the app runs on the X server (its windows are X windows there) and its island bypasses
the compositor's window manager; the island hangs from the top edge at the centre, drawn above
the terminal, which lies under the island's place (read back from the compositor's own
screenshot where it can take one: the island's body covers the terminal's light background
there; elsewhere from the X server's stacking order); keys typed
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

On a loaded machine everything here is slow: each wait ends as soon as what it waits for holds
and allows minutes; a query of the compositor that fails or times out is asked again; the island
is seen at home before the page is asked for; and whatever stops the road ends it with a
FAILED line saying where and why, never with a traceback.
"""

import json
import os
import re
import subprocess
import sys
import time
import traceback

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
# How long the road waits for something it expects (it goes on as soon as that holds), and how
# long it keeps asking a compositor that does not answer.
EXPECTED_S = 120
QUERY_S = 120

log = CallLog(SCENARIO)
verdicts = Verdicts(f"wayland-{COMPOSITOR}", ARTIFACTS)
check, finish = verdicts.check, verdicts.finish
# The processes the road started, stopped whatever ends it.
app = terminal = None


def stopped_road(kind, error, trace):
    """Whatever stops the road ends it with a verdict: one FAILED line naming the step (the
    road's own line) and the error, the terminal and the app stopped, exit status 1."""
    here = [frame for frame in traceback.extract_tb(trace) if frame.filename == os.path.abspath(__file__)]
    where = f"line {here[-1].lineno} ({here[-1].line})" if here else "start"
    check(False, f"the road stopped at {where}: {kind.__name__}: {error}")
    if terminal and terminal.poll() is None:
        terminal.kill()
    try:
        finish(app)
    except SystemExit as exit_status:
        os._exit(exit_status.code if isinstance(exit_status.code, int) else 1)
    os._exit(1)


sys.excepthook = stopped_road


def run(*args, check_status=True):
    """Runs a command and returns its output. With check_status, a command that fails or hangs
    is run again until it succeeds, for QUERY_S seconds (the compositor's IPC gives up after a
    few seconds when it is busy); then it raises RuntimeError with the last error."""
    deadline = time.monotonic() + QUERY_S
    while True:
        try:
            result = subprocess.run(list(args), capture_output=True, text=True, timeout=60)
            if not check_status or result.returncode == 0:
                return result.stdout
            error = result.stderr.strip() or f"exit status {result.returncode}"
        except subprocess.TimeoutExpired:
            error = "no answer within 60 s"
        if time.monotonic() >= deadline:
            raise RuntimeError(f"{' '.join(args)}: {error}")
        time.sleep(0.5)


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
            previous, deadline = None, time.monotonic() + EXPECTED_S
            while time.monotonic() < deadline:
                for old in os.listdir(folder):
                    os.remove(os.path.join(folder, old))
                try:
                    subprocess.run(["weston-screenshooter"], cwd=folder, capture_output=True, timeout=60)
                except subprocess.TimeoutExpired:
                    continue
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


def dark_bits(path, x, y, width, height):
    """The screenshot's rectangle as rows of 0/1, 1 where it is dark (the island's black body)."""
    out = run("convert", path, "-crop", f"{int(width)}x{int(height)}+{int(x)}+{int(y)}", "+repage",
              "-colorspace", "gray", "-threshold", "8%", "-compress", "none", "pbm:-")
    numbers = out.split()
    columns, rows, bits = int(numbers[1]), int(numbers[2]), numbers[3:]
    return [bits[row * columns:(row + 1) * columns] for row in range(rows)]


def dark_spans(path, window):
    """For each row of the window's rectangle in the screenshot, the width of its dark run (the
    island's black body), from the top; rows without one are left out."""
    spans = []
    for row in dark_bits(path, window.x, window.y, window.width, window.height):
        dark = [col for col, bit in enumerate(row) if bit == "1"]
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


def terminal_window():
    """The terminal's X window as the X server places it (the compositor's frame left out)."""
    shown = visible_windows(terminal.pid) if X_TERMINAL else []
    return max(shown, key=lambda w: w.width * w.height) if shown else None


def overlap(window, other, inset=0):
    """The part of `window` (inset by `inset` on the left and right, where its corners round)
    that lies over `other`: (x, y, width, height), or None."""
    left = max(window.x + inset, other.x)
    right = min(window.x + window.width - inset, other.x + other.width)
    top, bottom = max(window.y, other.y), min(window.y + window.height, other.y + other.height)
    return (left, top, right - left, bottom - top) if right - left >= 4 and bottom - top >= 2 else None


def dark_share(path, area):
    rows = dark_bits(path, *area)
    total = sum(len(row) for row in rows)
    return sum(row.count("1") for row in rows) / total if total else 0.0


def drawn_over_terminal(path, window, note, least=0.6, rows=None, allow_bar=False):
    """Checks on the compositor's picture that `window` is drawn above the terminal: where the
    window lies over the terminal (rows `rows` of the window only, when given), most of it is
    dark, the island's body, not the terminal's light background. The terminal must lie under
    the window there, and be light where nothing covers it, or nothing could be told."""
    under = terminal_window()
    if not check(under, f"{note}: the terminal has no window on the X server to compare with"):
        return
    shown = window if rows is None else type(window)(window.wid, window.x, window.y + rows[0], window.width,
                                                      rows[1] - rows[0], window.name)
    area = overlap(shown, under, inset=14)
    if not area and allow_bar and under.y >= shown.y + shown.height and under.x <= shown.x + 14 \
            and under.x + under.width >= shown.x + shown.width - 14:
        # The desktop keeps windows below its own top bar (GNOME Shell, weston), and the island
        # at home lies within the bar's height: no window can be under it there. The X server's
        # stacking order has been checked; the prompt, which reaches below the bar, is checked
        # on the picture.
        print(f"note: {note}: the desktop keeps the terminal {under} below its top bar, under no part of {shown};"
              " its stacking is checked in the X server's order only", flush=True)
        return
    if not check(area, f"{note}: the terminal {under} does not lie under {shown}, so stacking cannot be told"):
        return
    # The terminal's own background, in its bottom right quarter (no text, no window of the app).
    background = (under.x + under.width * 3 // 4, under.y + under.height * 3 // 4, under.width // 5, under.height // 5)
    if not check(dark_share(path, background) < 0.1, f"{note}: the terminal's background is not light in the picture"):
        return
    share = dark_share(path, area)
    check(share >= least, f"{note}: the compositor shows the terminal above it ({share:.0%} of {area} dark)")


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
    ok = wait_for(lambda: typed().endswith(f"{stem}\n"), EXPECTED_S)
    check(ok, f"keys typed {note} did not reach the focused terminal (it holds {typed()!r}, had {before!r})")


os.makedirs(ARTIFACTS, exist_ok=True)
if not os.access(APP, os.X_OK):
    print(f"SKIP: no app binary at {APP}", flush=True)
    sys.exit(77)
print(f"compositor {COMPOSITOR}: WAYLAND_DISPLAY={os.environ.get('WAYLAND_DISPLAY')} DISPLAY={os.environ.get('DISPLAY')}",
      flush=True)

# The user's terminal, which the compositor manages and focuses: an X client (xterm), or with
# QUELLIX_ROAD_TERMINAL=foot a Wayland one. It lies under the island's place, the prompt's and
# the panel's (the screen's top, nearly edge to edge; sway tiles it over the whole screen), on
# its light background, so that the compositor's picture shows which of them is drawn on top.
X_TERMINAL = os.environ.get("QUELLIX_ROAD_TERMINAL") != "foot"
width, height = screen_width(), int(xdotool("getdisplaygeometry").split()[1])
# xterm's default font has 6 x 13 pixel cells.
columns, rows = (width - 16) // 6, (height * 3 // 4) // 13
if not X_TERMINAL:
    terminal_command = ["foot", "sh", "-c", f"cat > '{TYPED}'"]
else:
    terminal_command = ["xterm", "-bg", "white", "-fg", "black", "-geometry", f"{columns}x{rows}+0+0",
                        "-e", "sh", "-c", f"cat > '{TYPED}'"]
terminal = subprocess.Popen(terminal_command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
if X_TERMINAL:
    placed = wait_for(terminal_window, EXPECTED_S)
    if placed and placed.y > 8:
        # A window manager that placed it lower (weston) is asked to move it to the top.
        xdotool("windowmove", str(placed.wid), "0", "0", check=False)
        placed = wait_for(lambda: (lambda w: w if w and w.y <= 8 else None)(terminal_window()), 30) or terminal_window()
    print(f"terminal: {placed}", flush=True)
    if not check(placed, "the terminal never showed"):
        terminal.kill()
        finish(None)
if INPUT and not check(wait_for(lambda: desktop.focused_pid() == terminal.pid, EXPECTED_S),
                       "the terminal never had the keyboard focus"):
    terminal.kill()
    finish(None)

env = dict(os.environ)
env.pop("QT_QPA_PLATFORM", None)
app = App(APP, os.path.join(SESSION, "app-wayland.log"), env)
home = stable_island(app.pid, 3 * EXPECTED_S / 2)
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
if picture and X_TERMINAL:
    drawn_over_terminal(picture, home, "the island at home", allow_bar=True)
    if corners_measurable(picture, home):
        check(rounded_bottom(picture, home), f"the collapsed island's bottom corners are not rounded: {dark_spans(picture, home)}")

# Only now, with the island seen at home, the stand-in pages: the island opens on its prompt,
# above the terminal, the focus untouched.
log.request_page(ESCALATION.removeprefix("esc-demo-"))
check(wait_for(lambda: log.pages_printed(ESCALATION), EXPECTED_S), "the tool never printed the page")
prompt = stable_island(app.pid, EXPECTED_S, lambda w: w.height > home.height + 60)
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
if picture and X_TERMINAL:
    # Below the collapsed island's rows: the prompt's own body, its text and buttons on it.
    drawn_over_terminal(picture, prompt, "the prompt", least=0.5, rows=(home.height, prompt.height))

if INPUT:
    # A real click on "Acknowledge" (the last button of the prompt's row, fixed insets).
    column_right = prompt.x + (prompt.width + 490) / 2
    click(column_right - 40, prompt.y + prompt.height - 4 - 12 - 12)
    check(wait_for(lambda: EXPECTED_ACK in [c["args"] for c in log.calls("escalation-action")], EXPECTED_S),
          f"the click did not record {' '.join(EXPECTED_ACK)}")
    back = stable_island(app.pid, EXPECTED_S, lambda w: w.height <= home.height + 2)
    check(back, "the island did not return home after the answer")
    picture = shot("back") if back else None
    if picture and X_TERMINAL:
        # Nothing of the opened island is left on the screen: where it was, the terminal shows.
        area = overlap(type(prompt)(prompt.wid, prompt.x, home.height + 4, prompt.width, prompt.height - home.height - 4,
                                    prompt.name), terminal_window() or prompt, inset=14)
        if check(area, f"the terminal {terminal_window()} does not lie under the prompt's place {prompt}"):
            check(dark_share(picture, area) < 0.2, "the opened island is still shown after it closed")
        if corners_measurable(picture, back):
            check(rounded_bottom(picture, back),
                  f"the island's bottom corners are not rounded after it closed: {dark_spans(picture, back)}")
    focus_stays("answering the page")

    # The list's search field takes the keys while it is edited and gives them back after.
    click(width / 2, 8)
    listed = stable_island(app.pid, EXPECTED_S, lambda w: w.height > home.height + 60)
    if check(listed, "a click on the notch did not open the list"):
        column_right = listed.x + (listed.width + 490) / 2
        before = typed()
        click(column_right - 60, 43)
        time.sleep(0.5)
        desktop.type("pay")
        check(wait_for(lambda: any("--query" in c["args"] and "pay" in c["args"] for c in log.calls()), EXPECTED_S),
              "what was typed into the search field did not reach the list's search")
        check(typed() == before, f"keys meant for the search field reached the terminal: {typed()!r}")
        shot("search")
        click(width / 2, 8)
        check(stable_island(app.pid, EXPECTED_S, lambda w: w.height <= home.height + 2), "a click on the notch did not close the island")
        keys_reach_terminal("after-search", "after the search")

# The screen changes size: the island follows to the new top centre.
if desktop.resize_screen(1600, 900):
    moved = wait_for(lambda: (lambda w: w if w and centred(w, 1600) else None)(stable_island(app.pid, 3)), EXPECTED_S)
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
check(wait_for(lambda: "Starting full state refresh" in app.log_text(), 3 * EXPECTED_S / 2),
      "the app in menu-bar mode did not start")


def panel_window():
    shown = [w for w in visible_windows(app.pid) if w.height > 100]
    return shown[0] if len(shown) == 1 else None


def launch_again():
    try:
        subprocess.run([APP], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=EXPECTED_S)
    except subprocess.TimeoutExpired:
        return None
    return wait_for(panel_window, 1.5)


# A launch that arrives before the running app has built its surfaces opens nothing: launch
# until the panel shows, as a user would.
panel = wait_for(launch_again, 3 * EXPECTED_S / 2, interval=0.5)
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
        check(wait_for(lambda: desktop.focused_pid() == app.pid, EXPECTED_S),
              f"the managed panel did not take the keyboard focus (it is with pid {desktop.focused_pid()})")
    after = shot("menubar-panel")
    if before and after:
        # Where the panel lies over the terminal, the picture changed: the panel is drawn there.
        area = overlap(panel, terminal_window() or panel) if X_TERMINAL else (panel.x, panel.y, panel.width, panel.height)
        if check(area, f"the terminal {terminal_window()} does not lie under the panel {panel}, so stacking cannot be told"):
            x, y, w, h = area
            check(differs(before, after, type(panel)(panel.wid, x, y, w, h, panel.name)),
                  "the compositor does not show the panel above the terminal")

    if INPUT:
        # Its search field (the top row, right of the filter button) takes the keys while edited.
        typed_before = typed()
        click(panel.x + panel.width - 120, panel.y + 22)
        time.sleep(0.5)
        desktop.type("web")
        check(wait_for(lambda: any("--query" in c["args"] and "web" in c["args"] for c in log.calls()), EXPECTED_S),
              "what was typed into the panel's search field did not reach the list's search")
        check(typed() == typed_before, f"keys meant for the panel's search field reached the terminal: {typed()!r}")
        shot("menubar-search")

        # A click on the terminal, left of the panel, closes it, and the terminal has its keys again.
        click(max(20, panel.x - 200), panel.y + panel.height // 2)
        check(wait_for(lambda: not panel_window(), EXPECTED_S), "a click on the terminal did not close the panel")
        keys_reach_terminal("after-panel", "after the panel closed")

terminal.terminate()
terminal.wait()
terminal = None

# Without an X server it can reach, the app falls back to Wayland and says in its log what works
# there and what does not.
code = app.stop()
check(code == 0, f"the app quits cleanly on SIGTERM (exit status {code})")
env["DISPLAY"] = ":999"
app = wayland_only = App(APP, os.path.join(SESSION, "app-wayland-only.log"), env)
check(wait_for(lambda: "Running on Wayland without an X server" in wayland_only.log_text(), EXPECTED_S),
      "the app, with no X server to reach, did not fall back to Wayland and say so in its log")
check(not visible_windows(wayland_only.pid), "the app, with no X server to reach, has windows on the X server")
finish(wayland_only)
