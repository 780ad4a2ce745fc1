"""A page storm, end to end, through the real binary on a virtual desktop: five pages written
within STORM_SPREAD_S seconds (10), each answered with a real click as it reaches the user.

Run by main-road.sh (legs storm-notch, storm-menubar) inside scripts/desktop-session.sh, and
by bench/idle/page-figures.sh for the figures:

    page_storm.py notch|menubar BUILD_DIR ARTIFACT_DIR

The stand-in's demo lists every page asked for until it is answered, newest first. The rate
limit lets 3 pages through per window (QUELLIX_PAGE_LIMIT_WINDOW_S, the app's own 300 s when
unset): the fourth and fifth reach the user when the window frees a slot, through the poll the
window's end runs (nothing the tool's change marker sees changes then).

STORM_WINDOW_MANAGER=openbox runs the storm under a window manager (started before the app and
given a second to take over the screen); none when unset.

Verdict: every page answered exactly once ("ack"), and each on screen within one poll of its
turn. A page's turn is the latest of: the tool's first write of an answer listing it, the
answer to the page shown before it, and the end of the window of the page shown three before
it (which is when the limit frees a slot). One poll: STORM_POLL_S (the app's polling interval:
1 s with the demo flag, 5 s without) plus the scheduler's random delay (up to 1 s) plus
STORM_SLACK_S for the tool runs and a loaded machine.

"On screen" is, on the island, the first frame with prompt text below its header after the
previous prompt has gone (seen from outside through XDamage, x-damage-watch); in menu-bar mode,
the app's Notify call to the notification daemon (dbus-monitor's time stamp).
"""

import os
import re
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_harness import (App, CallLog, DamageWatch, Verdicts, click, read_json_lines, screen_size,  # noqa: E402
                             visible_windows, wait_for)

PAGES = 5
SPREAD = float(os.environ.get("STORM_SPREAD_S", "10"))
WINDOW = float(os.environ.get("QUELLIX_PAGE_LIMIT_WINDOW_S", "300"))
POLL = float(os.environ.get("STORM_POLL_S", "5"))
SLACK = float(os.environ.get("STORM_SLACK_S", "2"))
PROMPT_TOP = 30  # the island's prompt text lies below its header (window coordinates)


def now_ms():
    return int(time.time() * 1000)


def stable_windows(pid, predicate, timeout, hold=0.6):
    """The app's windows that satisfy `predicate`, once their geometry has held for `hold` s."""
    deadline = time.monotonic() + timeout
    last, since = None, time.monotonic()
    while time.monotonic() < deadline:
        current = [(w.wid, w.x, w.y, w.width, w.height) for w in visible_windows(pid) if predicate(w)]
        if current != last:
            last, since = current, time.monotonic()
        elif current and time.monotonic() - since >= hold:
            return [w for w in visible_windows(pid) if predicate(w)]
        time.sleep(0.05)
    return []


class Storm:
    """Writes the pages' requests for the stand-in: page k after k * SPREAD / 4 seconds."""

    def __init__(self, log, tokens):
        self.log, self.tokens = log, tokens
        self.requested = {}  # token -> ms when asked for
        self.thread = threading.Thread(target=self._run, daemon=True)

    def start(self):
        self.started = time.monotonic()
        self.thread.start()

    def _run(self):
        lines = []
        for k, token in enumerate(self.tokens):
            delay = self.started + k * SPREAD / (len(self.tokens) - 1) - time.monotonic()
            if delay > 0:
                time.sleep(delay)
            due = now_ms()
            self.requested[token] = due
            lines.append(f"{token} {due}")
            state = os.path.join(self.log.scenario, "state")
            os.makedirs(state, exist_ok=True)
            tmp = os.path.join(state, "page-request.tmp")
            with open(tmp, "w", encoding="utf-8") as f:
                f.write("\n".join(lines) + "\n")
            os.replace(tmp, os.path.join(state, "page-request"))


class NotifyMonitor:
    """The times (ms) of the Notify calls on the session bus."""

    def __init__(self, path):
        self.path = path
        # Line-buffered: into a file, dbus-monitor's output would wait for a full block.
        self.process = subprocess.Popen(
            ["stdbuf", "-oL", "dbus-monitor", "--session",
             "type='method_call',interface='org.freedesktop.Notifications',member='Notify'"],
            stdout=open(path, "w"), stderr=subprocess.DEVNULL)
        time.sleep(0.5)

    def times(self):
        with open(self.path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        return [int(float(t) * 1000) for t in re.findall(r"method call time=([0-9.]+)[^\n]*member=Notify", text)]

    def stop(self):
        self.process.terminate()
        self.process.wait()


def run(mode, build, artifacts, name=None):
    """Runs the storm in `mode`; returns (verdicts, rows), rows per page in the order shown:
    (escalation id, written ms, turn ms, shown ms, answered ms)."""
    app_path = os.path.join(build, "bin", "quellix-desktop")
    watcher = os.path.join(build, "tools", "x-damage-watch", "x-damage-watch")
    scenario = os.environ["QUELLIX_STANDIN_SCENARIO"]
    session = os.environ["QUELLIX_SESSION_DIR"]
    log = CallLog(scenario)
    verdicts = Verdicts(name or f"storm-{mode}", artifacts)
    check, shot = verdicts.check, verdicts.shot
    tokens = [f"s{i + 1}" for i in range(PAGES)]

    def actions():
        return [c["args"] for c in log.calls("escalation-action")]

    def first_written(escalation_id):
        printed = log.pages_printed(escalation_id)
        return printed[0]["written_at_ms"] if printed else None

    monitor = NotifyMonitor(os.path.join(session, f"notify-{mode}.log")) if mode == "menubar" else None
    app = App(app_path, os.path.join(session, f"app-storm-{mode}.log"))
    screen_w, _ = screen_size()

    def island(w):
        return w.y == 0 and abs((w.x + w.width / 2) - screen_w / 2) <= 2

    watch = None
    home = None
    if mode == "notch":
        found = stable_windows(app.pid, island, 30)
        if not check(found, "no island at the top centre of the screen"):
            return verdicts, [], app
        home = found[0]
        watch = DamageWatch(watcher, app.pid, PROMPT_TOP)
    else:
        check(wait_for(lambda: log.count("app-state-json") >= 2, 120), "the app did not poll")
    time.sleep(1.0)

    storm = Storm(log, tokens)
    storm.start()
    rows = []
    last_answer = now_ms()
    # The moment of the last click on Acknowledge: the next page may be posted before the answer
    # is seen in the tool's log (on a loaded machine, well before).
    last_click = last_answer
    deadline = time.monotonic() + SPREAD + 2 * WINDOW + 60
    while len(rows) < PAGES and time.monotonic() < deadline:
        if mode == "notch":
            # The next prompt: text below the header after the previous one has gone (its picture
            # fades out in 0.15 s; a frame without text comes first unless the next page takes
            # its place before).
            def next_prompt():
                frames = [p for p in watch.pixels_since(last_answer) if p[1] == home.wid]
                gone = next((p[0] for p in frames if p[2] < 2), None)
                start = gone if gone is not None else last_answer + 150
                return next((p for p in frames if p[0] >= start and p[2] >= 2), None)
            shown = wait_for(next_prompt, max(1.0, deadline - time.monotonic()))
            if not check(shown, f"no prompt on the island after {len(rows)} answered"):
                break
            shown_ms = shown[0]
            opened = stable_windows(app.pid, lambda w: island(w) and w.height > home.height + 60, 10)
            if not check(opened, "the island did not hold still on the prompt"):
                break
            prompt = opened[0]
            # The prompt's button row: its body sits 20 points in from each side of the 490-point
            # column and 4 above the island's bottom, with 12 points below the buttons.
            column_right = prompt.x + (prompt.width + 490) / 2
            target = (column_right - 20 - 20, prompt.y + prompt.height - 4 - 12 - 12)
        else:
            posted = wait_for(lambda: [t for t in monitor.times() if t >= last_click], max(1.0, deadline - time.monotonic()))
            if not check(posted, f"no page posted to the notification daemon after {len(rows)} answered"):
                printed = [(p["escalation_id"], p["written_at_ms"] - last_answer)
                           for p in read_json_lines(log.state_file("pages-printed.jsonl"))]
                print(f"Notify calls (ms after the last answer): {[t - last_answer for t in monitor.times()]}; "
                      f"the last click (ms after it): {last_click - last_answer}; "
                      f"pages listed (ms after it): {printed[-12:]}; windows: {visible_windows(app.pid)}", flush=True)
                shot("no-post")
                break
            shown_ms = posted[0]
            check(wait_for(lambda: subprocess.run(["dunstctl", "count", "displayed"], capture_output=True,
                                                  text=True).stdout.strip() not in ("", "0"), 5),
                  "the daemon does not show the posted page")
            before = {(w.wid, w.height) for w in visible_windows(app.pid)}
            subprocess.run(["dunstctl", "action", "0"], check=True)
            opened = stable_windows(app.pid, lambda w: w.height > 100 and (w.wid, w.height) not in before, 10)
            if not opened:  # the panel was open already at the prompt's height
                opened = stable_windows(app.pid, lambda w: w.height > 100 and not island(w), 5)
            if not check(opened, "invoking the notification did not open the panel on the prompt"):
                break
            panel = opened[0]
            # The menu-bar prompt's button row is padded 12 points on the right and 8 below.
            target = (panel.x + panel.width - 12 - 20, panel.y + panel.height - 8 - 12)
        answered_before = len(actions())
        if len(rows) == 0:
            shot("first-prompt")
        last_click = now_ms()
        click(*target)
        if not check(wait_for(lambda: len(actions()) > answered_before, 120),
                     f"the click on Acknowledge recorded nothing ({len(rows)} answered)"):
            shot("no-answer")
            break
        answered_ms = now_ms()
        escalation_id = actions()[answered_before][1]
        written = first_written(escalation_id)
        rows.append([escalation_id, written, None, shown_ms, answered_ms])
        last_answer = answered_ms
        if mode == "notch":
            # The island closes (or goes straight on to the next page) before the next look.
            stable_windows(app.pid, lambda w: island(w) and w.height <= home.height + 2, 2, hold=0.2)
    time.sleep(1.0)
    if watch:
        watch.stop()
    if monitor:
        monitor.stop()
    shot("after")

    # Each page's turn, and the verdicts.
    bound = (POLL + 1 + SLACK) * 1000
    for k, row in enumerate(rows):
        turn = row[1] or row[3]
        if k > 0:
            turn = max(turn, rows[k - 1][4])
        if k >= 3:
            turn = max(turn, rows[k - 3][3] + int(WINDOW * 1000))
        row[2] = turn
        check(row[3] - turn <= bound,
              f"{row[0]} reached the screen {(row[3] - turn) / 1000:.1f} s after its turn (more than one poll, "
              f"{bound / 1000:.1f} s)")
    answered = actions()
    ids = [a[1] for a in answered]
    expected = sorted(f"esc-demo-{t}" for t in tokens)
    check(sorted(ids) == expected, f"one answer per page expected, got {ids}")
    check(all(a[3] == "ack" for a in answered), f"every answer is ack: {answered}")
    return verdicts, rows, app


def report(mode, rows):
    print(f"page storm ({mode}): {PAGES} pages written within {SPREAD:.0f} s, window {WINDOW:.0f} s, "
          f"poll {POLL:.0f} s", flush=True)
    start = min((r[1] for r in rows if r[1]), default=0)
    for escalation_id, written, turn, shown, answered in rows:
        print(f"  {escalation_id}: written -> on screen {(shown - written) / 1000:7.2f} s; "
              f"after its turn {(shown - turn) / 1000:5.2f} s  (s from the first write: written "
              f"{(written - start) / 1000:.2f}, turn {(turn - start) / 1000:.2f}, on screen {(shown - start) / 1000:.2f}, "
              f"answered {(answered - start) / 1000:.2f})", flush=True)


if __name__ == "__main__":
    MODE, BUILD, ARTIFACTS = sys.argv[1], sys.argv[2], sys.argv[3]
    os.makedirs(ARTIFACTS, exist_ok=True)
    if not os.access(os.path.join(BUILD, "bin", "quellix-desktop"), os.X_OK):
        print(f"SKIP: no app binary in {BUILD}", flush=True)
        sys.exit(77)
    manager = None
    if os.environ.get("STORM_WINDOW_MANAGER") == "openbox":
        manager = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1.0)
    try:
        verdicts, rows, app = run(MODE, BUILD, ARTIFACTS, f"storm-{MODE}-openbox" if manager else None)
        report(MODE + (" under openbox" if manager else ""), rows)
    finally:
        if manager:
            manager.terminate()
            manager.wait()
    verdicts.finish(app)
