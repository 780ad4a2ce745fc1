"""The main road, end to end, through the real binary on a virtual desktop: a page arrives,
the user acknowledges it with a real pointer click, the tool records it.

Run by main-road.sh inside scripts/desktop-session.sh (Xvfb, trayer, dunst, private bus,
unlocked keyring with a profile, the stand-in's demo paging once, 2 s after the start, with an
escalation that names its incident but does not carry it and has no permalink, so that both
prompts end in "Unavailable" then "Acknowledge" on their trailing edge).

    main_road.py notch|notch-click|menubar-notification|menubar-panel|menubar-closed BUILD_DIR ARTIFACT_DIR

notch: the island opens on the prompt, a click on "Acknowledge" records the answer, the island
returns home. notch-click: a second page arrives while the first is on the island; a click on
the notch takes the first prompt off screen, the second opens within a poll and is answered,
then the first, still unanswered, comes back and is answered: one answer each.
menubar-notification: the page is posted to the notification daemon with its actions, and a
process that does not own the notification service emitting the action signal records
nothing. menubar-panel: invoking the notification through the daemon opens the panel on the
prompt, and a click on "Acknowledge" there records the answer. menubar-closed: a click on the
page's notification closes it (the daemon's default binding) and records nothing; the page is
posted again within a poll, answered from the panel, and a later page is posted as well.

Click targets come from the window geometry and the layout the prompts have (buttons on the
trailing edge of the last row, fixed insets), never from a hook in the app.
"""

import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_harness import (App, CallLog, Verdicts, click, geometry, screenshot, screen_size, visible_windows,  # noqa: E402
                             wait_for, xdotool)

MODE, BUILD, ARTIFACTS = sys.argv[1], sys.argv[2], sys.argv[3]
# Parts of the road that wait for a surface the app does not have yet: mode -> reason.
PENDING = {}
APP = os.path.join(BUILD, "bin", "quellix-desktop")
SCENARIO = os.environ["QUELLIX_STANDIN_SCENARIO"]
SESSION = os.environ["QUELLIX_SESSION_DIR"]
ESCALATION, INCIDENT = "esc-demo-1", "inc-demo-0002"
SECOND = "esc-demo-2"
EXPECTED_ACK = ["escalation-action", ESCALATION, INCIDENT, "ack"]
SECOND_ACK = ["escalation-action", SECOND, INCIDENT, "ack"]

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


def island(w):  # the island hangs from the top edge, centred
    return w.y == 0 and abs((w.x + w.width / 2) - screen_w / 2) <= 2


def island_prompt(app, home, timeout):
    """The island once it has opened on a prompt and holds still, or None."""
    opened = stable_windows(app.pid, lambda w: island(w) and w.height > home.height + 60, timeout)
    return opened[0] if opened else None


def click_island_acknowledge(prompt):
    # The prompt's body sits 20 points in from each side of the island's 490-point column and
    # 4 above its bottom; its button row has 12 points below it.
    column_right = prompt.x + (prompt.width + 490) / 2
    x, y = column_right - 20 - 20, prompt.y + prompt.height - 4 - 12 - 12
    print(f"click on Acknowledge at {x:.0f},{y:.0f}", flush=True)
    click(x, y)


def start_on_island(log_name):
    """The app started in island mode, and its island at home once it holds still."""
    app = App(APP, os.path.join(SESSION, log_name))
    home = stable_windows(app.pid, island, 60)
    if not check(home, "no island at the top centre of the screen"):
        finish(app)
    return app, home[0]


if MODE == "notch-click":
    app, home = start_on_island("app-notch-click.log")
    check(wait_for(lambda: log.pages_printed(ESCALATION), 120), "the tool never printed the first page")
    first = island_prompt(app, home, 60)
    if not check(first, "the island did not open on the first page"):
        finish(app)
    # A second page arrives while the first is on screen: it is listed, and waits.
    log.request_page("2")
    check(wait_for(lambda: log.pages_printed(SECOND), 120), "the tool never listed the second page")
    time.sleep(1.0)
    shot("two-pages")
    check(actions() == [], f"an action was recorded before any click: {actions()}")

    # A click on the notch takes the first prompt off screen without an answer; the next poll
    # opens the second page. The island can start opening again before it has finished
    # closing, so what is waited for is a fetch after the click that lists the second page, then
    # a prompt that holds still. A first prompt left on screen shows in what follows: its
    # Acknowledge answers the wrong page.
    listed = len(log.pages_printed(SECOND))
    print(f"click on the notch at {screen_w / 2:.0f},6", flush=True)
    click(screen_w / 2, 6)
    closed_at = time.monotonic()
    check(wait_for(lambda: len(log.pages_printed(SECOND)) > listed, 120),
          "no poll after the notch click fetched the pages")
    second = island_prompt(app, home, 60)
    if not check(second, "the second page did not open after the notch click"):
        shot("no-second-prompt")
        finish(app)
    print(f"the second page opened {time.monotonic() - closed_at:.1f} s after the notch click", flush=True)
    check(actions() == [], f"the notch click recorded {actions()}")
    shot("second-prompt")
    first_listed = len(log.pages_printed(ESCALATION))
    click_island_acknowledge(second)
    check(wait_for(lambda: SECOND_ACK in actions(), 120),
          f"the tool did not record {' '.join(SECOND_ACK)}; actions: {actions()}")

    # The answer ends the second prompt (the app says so once the tool has taken it). The first
    # page is still unanswered and listed: a poll after the answer brings it back. A second
    # prompt left on screen shows in what follows: its Acknowledge records nothing more.
    check(wait_for(lambda: f"Acked escalation {SECOND}" in app.log_text(), 120),
          "the app did not take in the answer to the second page")
    check(wait_for(lambda: len(log.pages_printed(ESCALATION)) > first_listed, 120),
          "no poll after the answer fetched the first page again")
    again = island_prompt(app, home, 60)
    if not check(again, "the first page did not come back"):
        finish(app)
    click_island_acknowledge(again)
    check(wait_for(lambda: EXPECTED_ACK in actions(), 120),
          f"the tool did not record {' '.join(EXPECTED_ACK)}; actions: {actions()}")
    time.sleep(0.5)
    shot("after-both")
    check(actions() == [SECOND_ACK, EXPECTED_ACK], f"one answer per page expected, got {actions()}")
    finish(app)

# Libraries the app loads only when a feature asks for them (the on-demand module and what it
# links, the keychain's and the icons' former stacks): none is mapped while it idles signed in,
# through a page and its answer.
ON_DEMAND_ONLY = re.compile(r"/(libquellix-desktop-ondemand|libQt6Network|libQt6HttpServer|libQt6WebSockets"
                            r"|libQCoro6Network|libarchive|libsodium|librlottie|libQt6Svg|libqsvg|libsecret-1"
                            r"|libgio-2\.0|libqt6keychain)[^/]*$")


def on_demand_libraries_mapped(pid):
    with open(f"/proc/{pid}/maps", encoding="utf-8") as maps:
        paths = {line.split(None, 5)[5].strip() for line in maps if len(line.split(None, 5)) == 6}
    return sorted(os.path.basename(p) for p in paths if ON_DEMAND_ONLY.search(p))


if MODE == "notch":
    app, home = start_on_island("app-notch.log")
    print(f"island at home: {home}", flush=True)
    shot("home")

    check(wait_for(lambda: log.pages_printed(ESCALATION), 120), "the tool never printed the page")
    prompt = island_prompt(app, home, 60)
    if not check(prompt, "the island did not open on the prompt"):
        shot("no-prompt")
        finish(app)
    print(f"island on the prompt: {prompt}", flush=True)
    shot("prompt")
    check(actions() == [], f"an action was recorded before any click: {actions()}")
    click_island_acknowledge(prompt)
    check(wait_for(lambda: EXPECTED_ACK in actions(), 120),
          f"the tool did not record {' '.join(EXPECTED_ACK)}; actions: {actions()}")
    back = stable_windows(app.pid, lambda w: island(w) and w.height <= home.height + 2, 60)
    check(back, "the island did not return to its home size")
    shot("after-ack")
    check(actions() == [EXPECTED_ACK], f"exactly one action expected, got {actions()}")
    mapped = on_demand_libraries_mapped(app.pid)
    check(not mapped, f"libraries of features not used were loaded: {mapped}")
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


check(wait_for(lambda: log.pages_printed(ESCALATION), 120), "the tool never printed the page")
check(wait_for(lambda: dunst_displayed() >= 1, 120), "the page was not posted to the notification daemon")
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


def dunst_windows():
    """The daemon's notification windows on screen (dunst draws each in a window of its own class)."""
    out = xdotool("search", "--onlyvisible", "--class", "Dunst", check=False)
    return [g for g in (geometry(wid) for wid in out.split()) if g and g.width > 1 and g.height > 1]


def open_panel_and_acknowledge():
    """Invokes the shown notification through the daemon, then clicks Acknowledge in the panel."""
    before = {w.wid for w in visible_windows(app.pid)}
    subprocess.run(["dunstctl", "action", "0"], check=True)
    opened = stable_windows(app.pid, lambda w: w.wid not in before and w.height > 100, 60)
    if not check(opened, "invoking the notification did not open the panel"):
        shot("no-panel")
        finish(app)
    panel = opened[0]
    print(f"panel on the prompt: {panel}", flush=True)
    shot("prompt")
    check(actions() == [], f"opening the prompt recorded {actions()}")
    # The menu-bar prompt's button row is padded 12 points on the right and 8 below.
    x, y = trailing_button_centre(panel, 12, 8)
    print(f"click on Acknowledge at {x:.0f},{y:.0f}", flush=True)
    click(x, y)
    check(wait_for(lambda: EXPECTED_ACK in actions(), 120),
          f"the tool did not record {' '.join(EXPECTED_ACK)}; actions: {actions()}")


def closed_signals(path):
    """The NotificationClosed signals a dbus-monitor has written so far: (id, reason) pairs."""
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    return [(int(i), int(r)) for i, r in
            re.findall(r"member=NotificationClosed\n\s*uint32 (\d+)\n\s*uint32 (\d+)", text)]


def pointer_window():
    """The window under the pointer, as the X server reports it."""
    out = xdotool("getmouselocation", "--shell", check=False)
    found = re.search(r"^WINDOW=(\d+)", out, re.M)
    return int(found.group(1)) if found else None


if MODE == "menubar-closed":
    # A left click on the notification closes it: the daemon's default binding. What the leg
    # waits for are states, not times: the daemon's window holding still, the pointer over it
    # (the daemon mapped and raised it, nothing of ours on top), then the daemon's own word that
    # it closed the notification because the user did. A count of shown notifications polled
    # after the click can miss the moment between the close and the app's next post.
    closed_log = os.path.join(SESSION, "closed-monitor.log")
    closed_monitor = subprocess.Popen(["dbus-monitor", "--session",
                                       "type='signal',interface='org.freedesktop.Notifications',member='NotificationClosed'"],
                                      stdout=open(closed_log, "w"), stderr=subprocess.DEVNULL)
    shown = wait_for(dunst_windows, 120)
    if not check(shown, "no notification window of the daemon on screen"):
        finish(app)
    settled_since, last = time.monotonic(), shown
    while time.monotonic() - settled_since < 0.6:
        time.sleep(0.1)
        now = dunst_windows()
        if [(w.x, w.y, w.width, w.height) for w in now] != [(w.x, w.y, w.width, w.height) for w in last]:
            settled_since, last = time.monotonic(), now
    shown = last
    if not check(shown, "the notification window went away before the click"):
        finish(app)
    note = shown[0]
    x, y = note.x + note.width / 2, note.y + note.height / 2
    xdotool("mousemove", "--sync", str(int(x)), str(int(y)))
    check(wait_for(lambda: pointer_window() == note.wid, 120),
          f"the pointer is not over the notification window {note} but over {pointer_window()}")
    # The monitor has subscribed once it has written its own NameAcquired greeting.
    check(wait_for(lambda: os.path.getsize(closed_log) > 0, 120), "the signal monitor did not start")
    print(f"click on the notification {note}", flush=True)
    click(x, y)
    user_closed = [(nid, 2) for nid in ids]
    check(wait_for(lambda: any(c in closed_signals(closed_log) for c in user_closed), 120),
          f"a click on the notification did not close it; closed signals: {closed_signals(closed_log)}")
    closed_at = time.monotonic()
    closed_monitor.terminate()
    closed_monitor.wait()
    # Closed without an action: nothing is answered, and the page is posted again at the next poll.
    check(wait_for(lambda: dunst_displayed() >= 1, 120), "the page was not posted again after its notification was closed")
    print(f"posted again {time.monotonic() - closed_at:.1f} s after it was closed", flush=True)
    check(actions() == [], f"closing the notification recorded {actions()}")
    shot("posted-again")
    open_panel_and_acknowledge()
    # A later page reaches the daemon as well.
    check(wait_for(lambda: dunst_displayed() == 0, 120), "the answered page's notification stayed")
    log.request_page("2")
    check(wait_for(lambda: log.pages_printed(SECOND), 120), "the tool never listed the later page")
    check(wait_for(lambda: dunst_displayed() >= 1, 120), "the later page was not posted")
    shot("later-page")
    check(actions() == [EXPECTED_ACK], f"exactly one action expected, got {actions()}")
    finish(app)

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

open_panel_and_acknowledge()
time.sleep(0.5)
shot("after-ack")
check(actions() == [EXPECTED_ACK], f"exactly one action expected, got {actions()}")
finish(app)
