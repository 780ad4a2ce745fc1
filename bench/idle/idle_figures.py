"""The idle figures, each against its floor measured in the same run (run by idle-figures.sh
inside a throw-away desktop session on Xvfb, the stand-in's demo with 500 incidents and a
pinned incident of 200 events, nothing changing, polled every INTERVAL seconds: 5 is the
production interval, 1 the demo flag's):

  memory   resident set and private dirty memory of the app after start and after POLLS polls,
           against a bare Qt Widgets tray app (median of REPEATS starts of it); target: at most
           1.6x, and growth under 1 MB; and what of it the app touches again in
           WORKING_SET_SECONDS of polling (referenced bits cleared first), for information
  cpu      the app's own CPU (every thread, the tool runs it waits for left out) per poll and
           per tool run over IDLE_SECONDS of polling, against the CPU that the bare tray app
           spends in itself to start and reap one /bin/true (the parent's side of one bare
           spawn); REPEATS windows interleaved with as many floor runs, medians; target: at most
           2x per poll; and the repaints of every window of the app (target 0)
  page     from the tool's last write of an answer holding a page (it exits right after) to
           "shown", the first frame of the island with prompt pixels below its header, and to
           "readable", the first frame whose brightest prompt pixel is at least half as bright as
           on the settled prompt (text at half its opacity or more); over PAGES pages, a fresh
           app for each (the notification rate limit lets 3 pages through in 300 s); target:
           median "shown" at most 50 ms
"""

import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))
from desktop_harness import (App, CallLog, DamageWatch, cpu_ms, page_clock, private_dirty_kb,  # noqa: E402
                             proc_status_kb, smaps_kb, visible_windows, wait_for)

BUILD = os.environ["QUELLIX_IDLE_BUILD"]
SCENARIO = os.environ["QUELLIX_STANDIN_SCENARIO"]
SESSION = os.environ["QUELLIX_SESSION_DIR"]
POLLS = int(os.environ.get("POLLS", "300"))
IDLE_SECONDS = float(os.environ.get("IDLE_SECONDS", "120"))
PAGES = int(os.environ.get("PAGES", "20"))
REPEATS = int(os.environ.get("REPEATS", "3"))
WORKING_SET_SECONDS = float(os.environ.get("WORKING_SET_SECONDS", "60"))
INTERVAL = float(os.environ.get("INTERVAL", "5"))
# The prompt's pixels: below the opened island's header (window coordinates).
PROMPT_TOP = int(os.environ.get("PROMPT_TOP", "30"))

APP = os.path.join(BUILD, "bin", "quellix-desktop")
BARE = os.path.join(BUILD, "bench", "idle", "bare-tray-app")
WATCHER = os.path.join(BUILD, "bench", "idle", "x-damage-watch")
POLL_COMMANDS = ("check-app-state-json", "app-state-json")

log = CallLog(SCENARIO)
results = []


def report(name, value, floor, limit, unit, note=""):
    ratio = value / floor if floor else float("inf")
    verdict = "ok" if ratio <= limit else "OVER TARGET"
    results.append(f"{name}: {value:.2f} {unit} / floor {floor:.2f} {unit} = {ratio:.2f}x (target <= {limit}x) "
                   f"{verdict}{note}")
    print(results[-1], flush=True)


def note(line):
    results.append(line)
    print(line, flush=True)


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


def bare_memory():
    bare = App(BARE, os.path.join(SESSION, "bare.log"))
    time.sleep(5)
    rss, dirty = proc_status_kb(bare.pid), private_dirty_kb(bare.pid)
    bare.stop()
    return rss, dirty


def bare_spawn_cost(count):
    """The bare tray app's own CPU per start and reap of /bin/true, in ms."""
    run = subprocess.run([BARE, "--spawn", str(count), "200", "/bin/true"], capture_output=True, text=True,
                         timeout=600)
    words = run.stdout.split()
    if len(words) < 6 or words[0] != "cpu_ms" or words[2] != "self_ms":
        fail(f"the bare spawns printed no CPU figure: {run.stdout!r} {run.stderr!r}")
    return float(words[3]) / int(words[5])


# ---- memory and CPU: app windows interleaved with floor runs -----------------------------------

app = start_app("idle")
time.sleep(3)
rss_start, dirty_start = proc_status_kb(app.pid), private_dirty_kb(app.pid)
polls_start = log.count(*POLL_COMMANDS)
print(f"app after start: {rss_start} kB resident, {dirty_start} kB private dirty", flush=True)

bare_rss, bare_dirty, per_poll, per_run, floors, repaints = [], [], [], [], [], []
watch = DamageWatch(WATCHER, app.pid)
time.sleep(2)
for round_ in range(REPEATS):
    rss, dirty = bare_memory()
    bare_rss.append(rss)
    bare_dirty.append(dirty)
    time.sleep(3)  # the tray host has laid its icons out again (ours moves when the bare one goes)
    calls_0, polls_0, cpu_0, t_0 = len(log.calls()), log.count(*POLL_COMMANDS), cpu_ms(app.pid, False), time.time()
    time.sleep(IDLE_SECONDS)
    calls_1, polls_1, cpu_1, t_1 = len(log.calls()), log.count(*POLL_COMMANDS), cpu_ms(app.pid, False), time.time()
    polls, runs, cpu = polls_1 - polls_0, calls_1 - calls_0, cpu_1 - cpu_0
    painted = [e for e in watch.since(int(t_0 * 1000)) if e[0] <= int(t_1 * 1000)]
    floor = bare_spawn_cost(max(polls, 10))
    per_poll.append(cpu / max(polls, 1))
    per_run.append(cpu / max(runs, 1))
    floors.append(floor)
    repaints.append(len(painted))
    print(f"round {round_ + 1}: {polls} polls, {runs} tool runs, app's own CPU {cpu:.0f} ms "
          f"({per_poll[-1]:.2f} ms a poll, {per_run[-1]:.2f} ms a run), {len(painted)} repaints; "
          f"bare spawn of /bin/true: {floor:.3f} ms in the parent; bare tray app {rss} kB", flush=True)
watch.stop()

if not wait_for(lambda: log.count(*POLL_COMMANDS) >= polls_start + POLLS or not app.running(),
                POLLS * INTERVAL * 2 + 60, 1):
    fail(f"fewer than {POLLS} polls in {POLLS * INTERVAL * 2 + 60:.0f} s")
rss_after, dirty_after = proc_status_kb(app.pid), private_dirty_kb(app.pid)
print(f"app after {POLLS} polls: {rss_after} kB resident, {dirty_after} kB private dirty", flush=True)
# What idling uses of what is resident: the pages the app touches again while it polls, its
# pages' referenced bits cleared first (the rest was last touched at start-up or earlier).
with open(f"/proc/{app.pid}/clear_refs", "w", encoding="utf-8") as f:
    f.write("1")
time.sleep(WORKING_SET_SECONDS)
touched, touched_anon = smaps_kb(app.pid, "Referenced"), smaps_kb(app.pid, "Anonymous")
app.stop()

floor_rss, floor_dirty = statistics.median(bare_rss), statistics.median(bare_dirty)
report("resident memory after start", rss_start / 1024, floor_rss / 1024, 1.6, "MB")
report(f"resident memory after {POLLS} polls", rss_after / 1024, floor_rss / 1024, 1.6, "MB")
report(f"private dirty memory after {POLLS} polls", dirty_after / 1024, floor_dirty / 1024, 1.6, "MB")
growth = (rss_after - rss_start) / 1024
note(f"memory growth over {POLLS} polls: {growth:.2f} MB (target < 1 MB) {'ok' if growth < 1 else 'OVER TARGET'}")
note(f"pages touched in {WORKING_SET_SECONDS:.0f} s of polling after {POLLS} polls: {touched / 1024:.2f} MB of "
     f"{rss_after / 1024:.2f} MB resident (anonymous memory of the app: {touched_anon / 1024:.2f} MB)")
floor = statistics.median(floors)
report(f"app's own CPU per poll, every {INTERVAL:g} s (median of {REPEATS} windows of {IDLE_SECONDS:.0f} s)",
       statistics.median(per_poll), floor, 2, "ms", " [floor: the parent's CPU for one bare spawn of /bin/true]")
report("app's own CPU per tool run", statistics.median(per_run), floor, 2, "ms")
total_repaints = sum(repaints)
note(f"repaints in {REPEATS} x {IDLE_SECONDS:.0f} s of polling: {total_repaints} (target 0)"
     + (" ok" if not total_repaints else " OVER TARGET"))


# ---- page to prompt -------------------------------------------------------------------------------

shown_latencies, readable_latencies = [], []
for i in range(PAGES):
    app = start_app(f"page{i + 1}")
    windows = wait_for(lambda: [w for w in visible_windows(app.pid) if w.y == 0], 10)
    if not windows:
        fail("no island window at the top of the screen")
    island = max(windows, key=lambda w: w.width * w.height)
    watch = DamageWatch(WATCHER, app.pid, PROMPT_TOP)
    time.sleep(1.5)
    try:
        timed = page_clock(watch, log, island, f"bench-{i + 1}")
    except RuntimeError as error:
        fail(str(error))
    watch.stop()
    app.stop()
    log.clear_page_request()  # the next app starts with no page waiting
    shown_latencies.append(timed["shown"] - timed["written"])
    readable_latencies.append(timed["readable"] - timed["written"])
    print(f"page {i + 1}: shown {shown_latencies[-1]} ms, readable {readable_latencies[-1]} ms "
          f"(tool's answer built {timed['written'] - timed['printed']} ms before its last write)", flush=True)


def spread(values):
    return f"min {min(values)}, max {max(values)}"


median = statistics.median(shown_latencies)
note(f"tool's last write -> prompt shown: median {median:.0f} ms over {len(shown_latencies)} pages "
     f"({spread(shown_latencies)}; target <= 50 ms) {'ok' if median <= 50 else 'OVER TARGET'}")
note(f"tool's last write -> prompt readable: median {statistics.median(readable_latencies):.0f} ms "
     f"({spread(readable_latencies)})")

print("\n".join(["", f"Idle figures (one run; load average {os.getloadavg()[0]:.1f}):"] + results), flush=True)
