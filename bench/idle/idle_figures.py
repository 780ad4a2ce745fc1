"""The idle figures, each against its floor measured in the same run (run by idle-figures.sh
inside a throw-away desktop session on Xvfb, the stand-in's demo with 500 incidents and a
pinned incident of 200 events, nothing changing):

  memory   resident set of the app after start and after POLLS polls, against a bare Qt
           Widgets tray app; target: at most 1.3x, and growth under 1 MB
  cpu      CPU of the app (with the tool runs it waits for) over IDLE_SECONDS of polling,
           against the same number of bare spawns of the tool by the bare tray app; target:
           at most 1.5x; and the repaints of every window of the app in that time (target 0)
  page     time from the tool printing a page to the prompt painted on screen (the first
           repaint of the island that covers the prompt's area), over PAGES pages, a fresh app
           for each (the notification rate limit lets 3 pages through in 300 s); target:
           median at most 50 ms
"""

import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))
from desktop_harness import App, CallLog, DamageWatch, cpu_ms, proc_status_kb, visible_windows, wait_for  # noqa: E402

BUILD = os.environ["QUELLIX_IDLE_BUILD"]
SCENARIO = os.environ["QUELLIX_STANDIN_SCENARIO"]
SESSION = os.environ["QUELLIX_SESSION_DIR"]
POLLS = int(os.environ.get("POLLS", "300"))
IDLE_SECONDS = float(os.environ.get("IDLE_SECONDS", "60"))
PAGES = int(os.environ.get("PAGES", "20"))

APP = os.path.join(BUILD, "bin", "quellix-desktop")
TOOL = os.path.join(BUILD, "lib", "quellix-desktop", "quellix")
BARE = os.path.join(BUILD, "bench", "idle", "bare-tray-app")
WATCHER = os.path.join(BUILD, "bench", "idle", "x-damage-watch")
POLL_COMMANDS = ("check-app-state-json", "app-state-json")

log = CallLog(SCENARIO)
results = []


def report(name, value, floor, limit, unit, note=""):
    ratio = value / floor if floor else float("inf")
    verdict = "ok" if ratio <= limit else "OVER TARGET"
    results.append(f"{name}: {value:.1f} {unit} / floor {floor:.1f} {unit} = {ratio:.2f}x (target <= {limit}x) {verdict}{note}")
    print(results[-1], flush=True)


def fail(message):
    print(f"idle figures: {message}", file=sys.stderr, flush=True)
    sys.exit(1)


def start_app(tag):
    app = App(APP, os.path.join(SESSION, f"app-{tag}.log"))
    start = log.count(*POLL_COMMANDS)
    if not wait_for(lambda: log.count(*POLL_COMMANDS) >= start + 3 or not app.running(), 60):
        fail(f"the app did not poll within 60 s (log: {app.log_path})")
    if not app.running():
        fail(f"the app ended with status {app.process.returncode} (log: {app.log_path})")
    return app


# ---- memory and CPU ---------------------------------------------------------------------------

bare = App(BARE, os.path.join(SESSION, "bare.log"))
time.sleep(5)
bare_rss = proc_status_kb(bare.pid)
bare.stop()
print(f"bare tray app: {bare_rss} kB resident", flush=True)

app = start_app("idle")
time.sleep(3)
rss_start = proc_status_kb(app.pid)
polls_start = log.count(*POLL_COMMANDS)
print(f"app after start: {rss_start} kB resident", flush=True)

watch = DamageWatch(WATCHER, app.pid)
time.sleep(2)
calls_0, polls_0, cpu_0, t_0 = len(log.calls()), log.count(*POLL_COMMANDS), cpu_ms(app.pid), int(time.time() * 1000)
time.sleep(IDLE_SECONDS)
calls_1, polls_1, cpu_1, t_1 = len(log.calls()), log.count(*POLL_COMMANDS), cpu_ms(app.pid), int(time.time() * 1000)
repaints = [e for e in watch.since(t_0) if e[0] <= t_1]
watch.stop()
spawns = calls_1 - calls_0
print(f"idle {IDLE_SECONDS:.0f} s: {polls_1 - polls_0} polls, {spawns} tool runs, app CPU {cpu_1 - cpu_0:.0f} ms, "
      f"{len(repaints)} repaints", flush=True)

if not wait_for(lambda: log.count(*POLL_COMMANDS) >= polls_start + POLLS or not app.running(), POLLS * 3, 1):
    fail(f"fewer than {POLLS} polls in {POLLS * 3} s")
rss_after = proc_status_kb(app.pid)
print(f"app after {POLLS} polls: {rss_after} kB resident", flush=True)
app.stop()

floor = subprocess.run([BARE, "--spawn", str(max(spawns, 1)), "200", TOOL, "check-app-state-json"],
                       capture_output=True, text=True, timeout=600)
words = floor.stdout.split()
if len(words) < 4 or words[0] != "cpu_ms":
    fail(f"the bare spawns printed no CPU figure: {floor.stdout!r} {floor.stderr!r}")
floor_cpu = float(words[1])

report("resident memory after start", rss_start / 1024, bare_rss / 1024, 1.3, "MB")
report(f"resident memory after {POLLS} polls", rss_after / 1024, bare_rss / 1024, 1.3, "MB")
growth = (rss_after - rss_start) / 1024
results.append(f"memory growth over {POLLS} polls: {growth:.2f} MB (target < 1 MB) {'ok' if growth < 1 else 'OVER TARGET'}")
print(results[-1], flush=True)
report(f"CPU over {IDLE_SECONDS:.0f} s of polling ({spawns} tool runs)", cpu_1 - cpu_0, floor_cpu, 1.5, "ms",
       f" [floor: {spawns} bare spawns of the tool]")
windows = sorted({hex(e[1]) for e in repaints})
results.append(f"repaints in {IDLE_SECONDS:.0f} s of polling: {len(repaints)} (target 0)"
               + (f" on windows {', '.join(windows)}" if windows else "") + (" ok" if not repaints else " OVER TARGET"))
print(results[-1], flush=True)


# ---- page to prompt -------------------------------------------------------------------------------

def prompt_painted_after(watch, printed_ms, island):
    """The first repaint of the island window after the page was printed whose repainted area
    is taller than the collapsed island (the prompt's content, not the notch strip)."""
    for e in watch.since(printed_ms):
        _, wid, _, _, _, _, _, _, aw, ah = e
        if wid == island.wid and ah > island_collapsed_height + 40 and aw > 100:
            return e[0]
    return None


latencies = []
for i in range(PAGES):
    app = start_app(f"page{i + 1}")
    windows = wait_for(lambda: [w for w in visible_windows(app.pid) if w.y == 0], 10)
    if not windows:
        fail("no island window at the top of the screen")
    island = max(windows, key=lambda w: w.width * w.height)
    island_collapsed_height = min(w.height for w in windows)
    watch = DamageWatch(WATCHER, app.pid)
    time.sleep(1.5)
    token = f"bench-{i + 1}"
    log.request_page(token)
    printed = wait_for(lambda: log.pages_printed("esc-demo-" + token), 15)
    if not printed:
        fail(f"page {token} was never printed")
    printed_ms = printed[0]["printed_at_ms"]
    painted_ms = wait_for(lambda: prompt_painted_after(watch, printed_ms, island), 10)
    if not painted_ms:
        seen = [e for e in watch.since(printed_ms)][:12]
        fail(f"page {token}: no prompt painted within 10 s; island {island}, now {visible_windows(app.pid) if app.running() else 'ended'}, "
             f"repaints since the print: {seen}")
    watch.stop()
    app.stop()
    log.clear_page_request()  # the next app starts with no page waiting
    latencies.append(painted_ms - printed_ms)
    print(f"page {i + 1}: {painted_ms - printed_ms} ms", flush=True)

median = statistics.median(latencies)
results.append(f"page printed -> prompt painted: median {median:.0f} ms over {len(latencies)} pages "
               f"(min {min(latencies)}, max {max(latencies)}; target <= 50 ms) {'ok' if median <= 50 else 'OVER TARGET'}")
print(results[-1], flush=True)

print("\n".join(["", "Idle figures (one run):"] + results), flush=True)
