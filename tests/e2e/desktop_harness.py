"""Drives the real app from the outside, the way a person and a desktop meet it.

Used inside scripts/desktop-session.sh (throw-away home, private bus, unlocked keyring with a
profile, X display with a tray host and a notification daemon). Nothing here reaches into the
app: windows are found by the process that owns them (_NET_WM_PID) and their geometry,
clicks are real pointer events (xdotool), and what the tool was asked to do is read from the
tool stand-in's call log.
"""

import json
import os
import signal
import subprocess
import sys
import threading
import time


def wait_for(condition, timeout, interval=0.05):
    """Polls `condition` until it returns something true or `timeout` seconds pass."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            return value
        time.sleep(interval)


def read_json_lines(path):
    """The complete lines of a JSON-lines file that other processes append to: a last line
    still being written (no newline yet) is left for the next read."""
    try:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    except FileNotFoundError:
        return []
    return [json.loads(line) for line in text.split("\n")[:-1] if line.strip()]


class CallLog:
    """The stand-in's call log (one JSON line per run of the tool)."""

    def __init__(self, scenario):
        self.scenario = scenario
        self.path = os.path.join(scenario, "calls.jsonl")

    def calls(self, subcommand=None):
        lines = read_json_lines(self.path)
        if subcommand is None:
            return lines
        return [c for c in lines if c["args"] and c["args"][0] == subcommand]

    def count(self, *subcommands):
        return sum(1 for c in self.calls() if c["args"] and c["args"][0] in subcommands)

    def state_file(self, name):
        return os.path.join(self.scenario, "state", name)

    def request_page(self, token):
        os.makedirs(os.path.join(self.scenario, "state"), exist_ok=True)
        tmp = self.state_file("page-request.tmp")
        with open(tmp, "w", encoding="utf-8") as f:
            f.write(token)
        os.replace(tmp, self.state_file("page-request"))

    def clear_page_request(self):
        try:
            os.remove(self.state_file("page-request"))
        except FileNotFoundError:
            pass

    def pages_printed(self, escalation_id):
        lines = read_json_lines(self.state_file("pages-printed.jsonl"))
        return [line for line in lines if line["escalation_id"] == escalation_id]


class App:
    """One run of the app binary; its output goes to a log file."""

    def __init__(self, binary, log_path, env=None):
        self.log_path = log_path
        self.log = open(log_path, "ab")
        env = dict(os.environ if env is None else env)
        # Tool runs still waiting when the event loop ends leave their suspended coroutine
        # frames behind; in a sanitised build that would turn a clean quit into a leak report.
        asan = env.get("ASAN_OPTIONS", "")
        env["ASAN_OPTIONS"] = (asan + ":" if asan else "") + "detect_leaks=0"
        self.process = subprocess.Popen([binary], stdin=subprocess.DEVNULL, stdout=self.log,
                                        stderr=subprocess.STDOUT, env=env)
        self.pid = self.process.pid

    def running(self):
        return self.process.poll() is None

    def stop(self, timeout=60):
        if self.running():
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()
        return self.process.returncode

    def log_text(self):
        with open(self.log_path, encoding="utf-8", errors="replace") as f:
            return f.read()


def proc_status_kb(pid, field="VmRSS"):
    with open(f"/proc/{pid}/status", encoding="utf-8") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise RuntimeError(f"no {field} for {pid}")


def cpu_ms(pid, children=True):
    """CPU time of the process (every thread, ended ones too) and, unless children is false, of
    its children that it has waited for, in ms."""
    with open(f"/proc/{pid}/stat", encoding="utf-8") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = sum(int(x) for x in fields[11:15 if children else 13])  # utime stime [cutime cstime]
    return ticks * 1000.0 / os.sysconf("SC_CLK_TCK")


def smaps_kb(pid, field):
    """One total of the process's /proc smaps_rollup, in kB."""
    with open(f"/proc/{pid}/smaps_rollup", encoding="utf-8") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise RuntimeError(f"no {field} for {pid}")


def private_dirty_kb(pid):
    """The process's private dirty memory (its own heap and written pages), in kB."""
    return smaps_kb(pid, "Private_Dirty")


def xdotool(*args, check=True):
    result = subprocess.run(["xdotool", *args], capture_output=True, text=True)
    if check and result.returncode != 0:
        raise RuntimeError(f"xdotool {' '.join(args)}: {result.stderr.strip()}")
    return result.stdout


class Window:
    def __init__(self, wid, x, y, width, height, name):
        self.wid, self.x, self.y, self.width, self.height, self.name = wid, x, y, width, height, name

    def __repr__(self):
        return f"Window({self.wid}, {self.x},{self.y} {self.width}x{self.height}, {self.name!r})"


def geometry(wid):
    out = subprocess.run(["xwininfo", "-id", str(wid)], capture_output=True, text=True)
    if out.returncode != 0:
        return None
    values = {}
    for line in out.stdout.splitlines():
        line = line.strip()
        for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height", "Map State"):
            if line.startswith(key + ":"):
                values[key] = line.split(":", 1)[1].strip()
    name = ""
    for line in out.stdout.splitlines():
        if "xwininfo: Window id:" in line:
            name = line.split('"', 1)[1].rsplit('"', 1)[0] if '"' in line else ""
    if values.get("Map State") != "IsViewable":
        return None
    return Window(int(wid), int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                  int(values["Width"]), int(values["Height"]), name)


def visible_windows(pid):
    """The app's viewable windows (found by the pid the toolkit sets on them)."""
    out = xdotool("search", "--onlyvisible", "--pid", str(pid), check=False)
    windows = []
    for wid in out.split():
        g = geometry(wid)
        if g and g.width > 1 and g.height > 1:
            windows.append(g)
    return windows


def screen_size():
    out = xdotool("getdisplaygeometry")
    w, h = out.split()
    return int(w), int(h)


def screenshot(path):
    subprocess.run(["import", "-window", "root", path], check=True, capture_output=True)
    return path


def pointer_at():
    out = xdotool("getmouselocation")
    values = dict(part.split(":", 1) for part in out.split() if ":" in part)
    return int(values["x"]), int(values["y"])


def click(x, y):
    # --sync waits for the pointer to move, which never comes when it is there already (a
    # second click on the same button of the next prompt).
    if pointer_at() != (int(x), int(y)):
        xdotool("mousemove", "--sync", str(int(x)), str(int(y)))
    time.sleep(0.15)  # a hover first, as a hand would
    xdotool("click", "1")


DARK = (23, 23, 23)  # the dark buttons' fill in the light scheme


def read_ppm(window):
    """The window's pixels as (width, height, bytes) from a screen grab of its rectangle."""
    geometry = f"{window.width}x{window.height}+{window.x}+{window.y}"
    data = subprocess.run(["import", "-window", "root", "-crop", geometry, "+repage", "-depth", "8", "ppm:-"], check=True,
                          capture_output=True).stdout
    # P6 header: magic, width, height, maximum, each separated by white space.
    fields, index = [], 0
    while len(fields) < 4:
        while data[index:index + 1].isspace():
            index += 1
        start = index
        while not data[index:index + 1].isspace():
            index += 1
        fields.append(data[start:index])
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[index + 1:]


def dark_buttons(window, minimum_run=50):
    """Centres (screen coordinates) of the dark filled buttons in the window, top to bottom."""
    width, height, pixels = read_ppm(window)

    def dark(x, y):
        i = (y * width + x) * 3
        return all(abs(pixels[i + k] - DARK[k]) <= 6 for k in range(3))

    rows = []  # (y, x0, x1) of long dark runs
    for y in range(height):
        x = 0
        while x < width:
            if dark(x, y):
                start = x
                while x < width and dark(x, y):
                    x += 1
                if x - start >= minimum_run:
                    rows.append((y, start, x))
            else:
                x += 1
    boxes = []  # [y0, y1, x0, x1]
    for y, x0, x1 in rows:
        for box in boxes:
            if y - box[1] <= 30 and x0 < box[3] and x1 > box[2]:
                box[1] = y
                box[2], box[3] = min(box[2], x0), max(box[3], x1)
                break
        else:
            boxes.append([y, y, x0, x1])
    boxes = [b for b in boxes if b[1] - b[0] >= 8]
    return [(window.x + (b[2] + b[3]) / 2, window.y + (b[0] + b[1]) / 2) for b in boxes]


def wait_buttons(window, count, timeout=120):
    """Waits until the window shows exactly `count` dark buttons; returns their centres."""
    return wait_for(lambda: (lambda found: found if len(found) == count else None)(dark_buttons(window)), timeout,
                    interval=0.3)


class Verdicts:
    """The failures of one road: each check prints what failed, screenshots are named after the
    road, and finish() stops the app (it must quit cleanly) and exits with the verdict."""

    def __init__(self, name, artifacts):
        self.name, self.artifacts = name, artifacts
        self.failures = []

    def check(self, condition, message):
        if not condition:
            self.failures.append(message)
            print(f"FAILED: {message}", flush=True)
        return condition

    def shot(self, stem):
        path = os.path.join(self.artifacts, f"{self.name}-{stem}.png")
        screenshot(path)
        print(f"screenshot: {path}", flush=True)
        return path

    def finish(self, app):
        code = app.stop() if app else None
        if app:
            self.check(code == 0, f"the app quits cleanly on SIGTERM (exit status {code})")
        if self.failures:
            if app:
                print("---- app log ----\n" + app.log_text()[-6000:], flush=True)
            print(f"{self.name}: {len(self.failures)} failed", flush=True)
            sys.exit(1)
        print(f"{self.name}: passed (app exit status {code})", flush=True)
        sys.exit(0)


class DamageWatch:
    """Every repaint of the app's windows, seen from outside through XDamage."""

    def __init__(self, watcher, pid, pixels_top=None):
        args = [watcher, str(pid)] + (["--pixels", str(pixels_top)] if pixels_top is not None else [])
        self.process = subprocess.Popen(args, stdout=subprocess.PIPE, text=True)
        self.events = []  # (ms, window, x, y, w, h, area x, area y, area w, area h)
        self.pixels = []  # (ms, window, text rows, brightest level): with pixels_top only
        self.lock = threading.Lock()
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        for line in self.process.stdout:
            parts = line.split()
            if len(parts) == 11 and parts[1] == "damage":
                event = (int(parts[0]), int(parts[2], 16), *(int(p) for p in parts[3:]))
                with self.lock:
                    self.events.append(event)
            elif len(parts) == 5 and parts[1] == "pixels":
                with self.lock:
                    self.pixels.append((int(parts[0]), int(parts[2], 16), int(parts[3]), int(parts[4])))

    def since(self, ms):
        with self.lock:
            return [e for e in self.events if e[0] >= ms]

    def pixels_since(self, ms):
        with self.lock:
            return [p for p in self.pixels if p[0] >= ms]

    def stop(self):
        self.process.terminate()
        self.process.wait()


# ---- the page clock -------------------------------------------------------------------------------

SHOWN_ROWS = 2  # rows of text (see x-damage-watch) that make a frame of the island "shown"


def page_clock(watch, log, island, token, settle_s=2.0):
    """Asks the stand-in for the page `token` and times it on the island `island` (a Window),
    watched by `watch` (a DamageWatch with pixels): from the tool's last write of the first
    answer that lists it (it exits right after) to "shown", the first frame with prompt text
    below the header, and to "readable", the first frame whose brightest text is at least half
    as bright as on the settled prompt (`settle_s` later). Returns a dict of ms since the epoch:
    written, printed (when the page went into that answer), shown, readable, and the island's
    repaints and pixel frames from the write to the settled prompt. Raises RuntimeError with
    what went wrong."""
    log.request_page(token)
    printed = wait_for(lambda: log.pages_printed("esc-demo-" + token), 15)
    if not printed:
        raise RuntimeError(f"page {token} was never printed")
    written = printed[0]["written_at_ms"]

    def frames():
        return [p for p in watch.pixels_since(written) if p[1] == island.wid]

    shown = wait_for(lambda: next((p for p in frames() if p[2] >= SHOWN_ROWS), None), 10)
    if not shown:
        raise RuntimeError(f"page {token}: no prompt pixels within 10 s; island {island}, frames since the write: "
                           f"{frames()[:12]}")
    time.sleep(settle_s)  # every animation of the prompt has settled
    pixels = frames()
    settled = pixels[-1][3]
    readable = next((p for p in pixels if p[2] >= SHOWN_ROWS and p[3] * 2 >= settled), None)
    return {"written": written, "printed": printed[0]["printed_at_ms"], "shown": shown[0],
            "readable": readable[0] if readable else shown[0],
            "repaints": [e for e in watch.since(written) if e[1] == island.wid], "pixels": pixels}


def time_page_on_island(app, log, watcher, prompt_top, token):
    """page_clock on a freshly started app: finds its island at the top of the screen, watches it
    from outside with `watcher` (x-damage-watch, pixels from `prompt_top` down), lets the
    watcher settle and times the page `token`. Raises RuntimeError with what went wrong."""
    windows = wait_for(lambda: [w for w in visible_windows(app.pid) if w.y == 0], 10)
    if not windows:
        raise RuntimeError("no island window at the top of the screen")
    island = max(windows, key=lambda w: w.width * w.height)
    watch = DamageWatch(watcher, app.pid, prompt_top)
    time.sleep(1.5)
    try:
        return page_clock(watch, log, island, token)
    finally:
        watch.stop()


def frame_list(timed, until=None):
    """The island's frames of one timed page as text, up to the readable prompt: ms after the
    write, the window's size, and the most prompt text rows read back in that ms (the
    repainted boxes of one ms and one size count as one frame)."""
    end = until if until is not None else timed["readable"]
    rows = {}
    for p in timed["pixels"]:
        rows[p[0]] = max(rows.get(p[0], 0), p[2])
    frames = []
    for e in timed["repaints"]:
        if e[0] > end:
            break
        key = (e[0], e[4], e[5])
        if not frames or frames[-1] != key:
            frames.append(key)
    return [f"+{ms - timed['written']} ms {w}x{h}" + (f" rows {rows[ms]}" if rows.get(ms) else "") for ms, w, h in frames]
