"""The main road, end to end, through the real binary on a virtual desktop: a page arrives,
the user acknowledges it with a real pointer click, the tool records it.

Run by main-road.sh inside scripts/desktop-session.sh (Xvfb, trayer, dunst, private bus,
unlocked keyring with a profile, the stand-in's demo paging once, 2 s after the start, with an
escalation that names its incident but does not carry it and has no permalink, so that both
prompts end in "Unavailable" then "Acknowledge" on their trailing edge).

    main_road.py notch|menubar-notification|menubar-panel BUILD_DIR ARTIFACT_DIR

notch: the island opens on the prompt, a click on "Acknowledge" records the answer, the island
returns home. menubar-notification: the page is posted to the notification daemon with its
actions, and a process that does not own the notification service emitting the action signal
records nothing. menubar-panel: invoking the notification through the daemon opens the panel
on the prompt, and a click on "Acknowledge" there records the answer.

Click targets come from the window geometry and the layout the prompts have (buttons on the
trailing edge of the last row, fixed insets), never from a hook in the app.
"""

import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_harness import App, CallLog, Verdicts, click, screen_size, visible_windows, wait_for  # noqa: E402

MODE, BUILD, ARTIFACTS = sys.argv[1], sys.argv[2], sys.argv[3]
# Parts of the road that wait for a surface the app does not have yet: mode -> reason.
PENDING = {}
APP = os.path.join(BUILD, "bin", "quellix-desktop")
SCENARIO = os.environ["QUELLIX_STANDIN_SCENARIO"]
SESSION = os.environ["QUELLIX_SESSION_DIR"]
ESCALATION, INCIDENT = "esc-demo-1", "inc-demo-0002"
EXPECTED_ACK = ["escalation-action", ESCALATION, INCIDENT, "ack"]

log = CallLog(SCENARIO)
verdicts = Verdicts(MODE, ARTIFACTS)
check, finish, shot = verdicts.check, verdicts.finish, verdicts.shot


def actions():
    return [c["args"] for c in log.calls("escalation-action")]


def stable_windows(pid, predicate, timeout):
    """The app's windows that satisfy `predicate`, once their geometry has held for 0.6 s."""
    deadline = time.monotonic() + timeout
    last, since = None, time.monotonic()
    while time.monotonic() < deadline:
        now = [(w.wid, w.x, w.y, w.width, w.height) for w in visible_windows(pid) if predicate(w)]
        if now != last:
            last, since = now, time.monotonic()
        elif now and time.monotonic() - since >= 0.6:
            return [w for w in visible_windows(pid) if predicate(w)]
        time.sleep(0.1)
    return []


def trailing_button_centre(window, right_inset, bottom_inset, button_height=24):
    """The centre of the last button of a prompt's bottom row: the row ends `right_inset`
    points before the window's right edge and sits `bottom_inset` above its bottom; a button
    is at least 40 points wide, so 20 points in from the row's end is inside it."""
    return (window.x + window.width - right_inset - 20,
            window.y + window.height - bottom_inset - button_height / 2)


os.makedirs(ARTIFACTS, exist_ok=True)
if not os.access(APP, os.X_OK):
    print(f"SKIP: no app binary at {APP}", flush=True)
    sys.exit(77)
if MODE in PENDING:
    print(f"SKIP: {PENDING[MODE]}", flush=True)
    sys.exit(77)

screen_w, _ = screen_size()

if MODE == "notch":
    app = App(APP, os.path.join(SESSION, "app-notch.log"))

    def island(w):  # the island hangs from the top edge, centred
        return w.y == 0 and abs((w.x + w.width / 2) - screen_w / 2) <= 2

    home = stable_windows(app.pid, island, 30)
    if not check(home, "no island at the top centre of the screen"):
        finish(app)
    home = home[0]
    print(f"island at home: {home}", flush=True)
    shot("home")

    check(wait_for(lambda: log.pages_printed(ESCALATION), 20), "the tool never printed the page")
    opened = stable_windows(app.pid, lambda w: island(w) and w.height > home.height + 60, 15)
    if not check(opened, "the island did not open on the prompt"):
        shot("no-prompt")
        finish(app)
    prompt = opened[0]
    print(f"island on the prompt: {prompt}", flush=True)
    shot("prompt")
    check(actions() == [], f"an action was recorded before any click: {actions()}")

    # The prompt's body sits 20 points in from each side of the island's 490-point column and
    # 4 above its bottom; its button row has 12 points below it.
    column_right = prompt.x + (prompt.width + 490) / 2
    x, y = column_right - 20 - 20, prompt.y + prompt.height - 4 - 12 - 12
    print(f"click on Acknowledge at {x:.0f},{y:.0f}", flush=True)
    click(x, y)
    check(wait_for(lambda: EXPECTED_ACK in actions(), 10),
          f"the tool did not record {' '.join(EXPECTED_ACK)}; actions: {actions()}")
    back = stable_windows(app.pid, lambda w: island(w) and w.height <= home.height + 2, 10)
    check(back, "the island did not return to its home size")
    shot("after-ack")
    check(actions() == [EXPECTED_ACK], f"exactly one action expected, got {actions()}")
    finish(app)

# ---- menu-bar mode: the page reaches the notification daemon --------------------------------------

monitor = subprocess.Popen(["dbus-monitor", "--session",
                            "type='method_call',interface='org.freedesktop.Notifications',member='Notify'",
                            "type='method_return'"],
                           stdout=open(os.path.join(SESSION, "notify-monitor.log"), "w"), stderr=subprocess.DEVNULL)
time.sleep(0.5)
app = App(APP, os.path.join(SESSION, f"app-{MODE}.log"))


def dunst_displayed():
    out = subprocess.run(["dunstctl", "count", "displayed"], capture_output=True, text=True)
    return int(out.stdout.strip() or 0)


check(wait_for(lambda: log.pages_printed(ESCALATION), 20), "the tool never printed the page")
check(wait_for(lambda: dunst_displayed() >= 1, 10), "the page was not posted to the notification daemon")
time.sleep(0.5)
monitor.terminate()
monitor.wait()
with open(os.path.join(SESSION, "notify-monitor.log"), encoding="utf-8", errors="replace") as f:
    notify = f.read()
check('string "ACKNOWLEDGE"' in notify, "the posted page carries no ACKNOWLEDGE action")
# The id the daemon gave it: the uint32 of the method return that follows the Notify call.
ids = [int(m) for m in re.findall(r"method return[^\n]*\n\s*uint32 (\d+)", notify)]
check(ids, "no notification id in the Notify reply")
shot("notification")

# A process that does not own the notification service emits the action signal for our id:
# nothing may be recorded.
for nid in sorted(set(ids + [1, 2, 3])):
    for key in ("ACKNOWLEDGE", "ACK_AND_PIN", "UNAVAILABLE", "default"):
        subprocess.run(["dbus-send", "--session", "--type=signal", "/org/freedesktop/Notifications",
                        "org.freedesktop.Notifications.ActionInvoked", f"uint32:{nid}", f"string:{key}"], check=True)
time.sleep(2)
check(actions() == [], f"a foreign ActionInvoked signal recorded {actions()}")
check(dunst_displayed() >= 1, "the notification went away after foreign signals")
if MODE == "menubar-notification":
    finish(app)

before = {w.wid for w in visible_windows(app.pid)}
subprocess.run(["dunstctl", "action", "0"], check=True)
panel = stable_windows(app.pid, lambda w: w.wid not in before and w.height > 100, 10)
if not check(panel, "invoking the notification did not open the panel"):
    shot("no-panel")
    finish(app)
panel = panel[0]
print(f"panel on the prompt: {panel}", flush=True)
shot("prompt")
check(actions() == [], f"opening the prompt recorded {actions()}")

# The menu-bar prompt's button row is padded 12 points on the right and 8 below.
x, y = trailing_button_centre(panel, 12, 8)
print(f"click on Acknowledge at {x:.0f},{y:.0f}", flush=True)
click(x, y)
check(wait_for(lambda: EXPECTED_ACK in actions(), 10),
      f"the tool did not record {' '.join(EXPECTED_ACK)}; actions: {actions()}")
time.sleep(0.5)
shot("after-ack")
check(actions() == [EXPECTED_ACK], f"exactly one action expected, got {actions()}")
finish(app)
