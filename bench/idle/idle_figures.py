"""The idle figures, each against its floor measured in the same run (run by idle-figures.sh
inside a throw-away desktop session on Xvfb, the stand-in's demo with 500 incidents and a
pinned incident of 200 events, nothing changing, polled every INTERVAL seconds: 5 is the
production interval, 1 the demo flag's):

  memory   resident set and private dirty memory of the app after start and after POLLS polls,
           against a bare Qt Widgets tray app (median of REPEATS starts of it); targets: at most
           1.7x resident, growth under 1 MB; and the app's private pages (pages no other process
           maps) that it touches again in WORKING_SET_SECONDS of polling (referenced bits cleared
           first), for information
  cpu      over REPEATS windows of IDLE_SECONDS of polling, interleaved with the floor's runs
           (medians): the app's own CPU (every thread, the tool runs it waits for left out, from
           the threads' run times in ns) per tool run against the bare tray app's own CPU to
           start, read and reap the same stand-in runs (same subcommands, arguments and
           environment, through QProcess; target at most 1.4x); per poll, the app's own CPU and
           what it makes the others spend: the process guardian, the keyring daemon and the
           session bus daemon (all four together beside it); the app's thread wake-ups (voluntary
           context switches) per minute; and the repaints of every window of the app (target 0)
  page     from the tool's last write of an answer holding a page (it exits right after) to
           "shown", the first frame of the island with prompt pixels below its header, and to
           "readable", the first frame whose brightest prompt pixel is at least half as bright as
           on the settled prompt (text at half its opacity or more); over PAGES pages, a fresh
           app for each (the notification rate limit lets 3 pages through in 300 s); target:
           median "shown" at most 50 ms
"""

import os
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))
from desktop_harness import (App, CallLog, DamageWatch, cpu_ms, private_dirty_kb,  # noqa: E402
                             proc_status_kb, time_page_on_island, wait_for)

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

# APP: another build of the app measured against the same floors (a before/after comparison).
APP = os.environ.get("APP") or os.path.join(BUILD, "bin", "quellix-desktop")
BARE = os.path.join(BUILD, "bench", "idle", "bare-tray-app")
WATCHER = os.path.join(BUILD, "tools", "x-damage-watch", "x-damage-watch")
STANDIN = os.path.join(BUILD, "lib", "quellix-desktop", "quellix")
POLL_COMMANDS = ("check-app-state-json", "app-state-json")
# The runs the floor repeats: what the app asks while idle, none of which changes anything.
FLOOR_COMMANDS = ("check-app-state-json", "pin-incident-json", "app-state-json")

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


def floor_scenario():
    """A scenario folder of its own for the floor's stand-in runs, with the same demo, so that
    they answer alike without showing up in the app's call log."""
    folder = os.path.join(SESSION, "floor-scenario")
    os.makedirs(folder, exist_ok=True)
    shutil.copy(os.path.join(SCENARIO, "demo.json"), os.path.join(folder, "demo.json"))
    return folder


FLOOR_SCENARIO = floor_scenario()


def bare_spawn_cost(args, count):
    """The bare tray app's own CPU per start, read and reap of the stand-in with `args`, in ms,
    through QProcess with the environment the app gives the tool."""
    env = dict(os.environ, QUELLIX_STANDIN_SCENARIO=FLOOR_SCENARIO, QUELLIX_UI_MODE="notch",
               HOME=os.environ.get("QUELLIX_DESKTOP_HOME", os.environ["HOME"]))
    run = subprocess.run([BARE, "--spawn", str(count), "500", STANDIN, *args], capture_output=True, text=True,
                         timeout=900, env=env)
    words = run.stdout.split()
    if len(words) < 6 or words[0] != "cpu_ms" or words[2] != "self_ms":
        fail(f"the bare spawns printed no CPU figure: {run.stdout!r} {run.stderr!r}")
    return float(words[3]) / int(words[5])


def threads_of(pid):
    """{tid: (name, run ns, voluntary context switches)} of the live threads of `pid`."""
    found = {}
    base = f"/proc/{pid}/task"
    try:
        tids = os.listdir(base)
    except FileNotFoundError:
        return found
    for tid in tids:
        try:
            with open(f"{base}/{tid}/schedstat", encoding="utf-8") as f:
                run_ns = int(f.read().split()[0])
            name, voluntary = "?", 0
            with open(f"{base}/{tid}/status", encoding="utf-8") as f:
                for line in f:
                    if line.startswith("Name:"):
                        name = line.split(None, 1)[1].strip()
                    elif line.startswith("voluntary_ctxt_switches:"):
                        voluntary = int(line.split()[1])
        except (FileNotFoundError, ProcessLookupError, IndexError):
            continue
        found[tid] = (name, run_ns, voluntary)
    return found


class Sample:
    """One look at a process: its live threads and its CPU in clock ticks (ended threads too)."""

    def __init__(self, pid):
        self.pid = pid
        self.threads = threads_of(pid) if pid else {}
        self.ticks_ms = cpu_ms(pid, False) if pid else 0.0
        self.children_ms = cpu_ms(pid, True) - self.ticks_ms if pid else 0.0


def cpu_between(before, after):
    """CPU in ms between two samples: from the threads' run times (ns), or from the clock ticks
    when a thread ended in between (its time since the first sample is not in the others)."""
    if not before.pid or not after.pid:
        return 0.0
    if set(before.threads) - set(after.threads):
        return after.ticks_ms - before.ticks_ms
    return sum(run - (before.threads[tid][1] if tid in before.threads else 0)
               for tid, (_, run, _) in after.threads.items()) / 1e6


def cpu_by_name_between(before, after):
    """Run time in ms of the threads alive at both samples, by thread name."""
    by_name = {}
    for tid, (name, run, _) in after.threads.items():
        if tid in before.threads:
            by_name[name] = by_name.get(name, 0) + (run - before.threads[tid][1]) / 1e6
    return by_name


def wakeups_between(before, after):
    """Voluntary context switches (each ends in a wake-up) between two samples, by thread name."""
    by_name = {}
    for tid, (name, _, voluntary) in after.threads.items():
        by_name[name] = by_name.get(name, 0) + voluntary - (before.threads[tid][2] if tid in before.threads else 0)
    return by_name


def bus_owner_pid(name):
    reply = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                            "org.freedesktop.DBus.GetConnectionUnixProcessID", f"string:{name}"],
                           capture_output=True, text=True)
    words = reply.stdout.split()
    return int(words[-1]) if reply.returncode == 0 and words and words[-1].isdigit() else 0


def session_bus_daemon_pid():
    """The bus daemon of this session: the dbus-daemon that dbus-run-session started above us."""
    pid = os.getpid()
    while pid > 1:
        with open(f"/proc/{pid}/stat", encoding="utf-8") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        pid = int(fields[1])
        with open(f"/proc/{pid}/comm", encoding="utf-8") as f:
            if f.read().strip().startswith("dbus-run-sessio"):
                break
    for child in open(f"/proc/{pid}/task/{pid}/children", encoding="utf-8").read().split():
        with open(f"/proc/{child}/comm", encoding="utf-8") as f:
            if f.read().strip() == "dbus-daemon":
                return int(child)
    return 0


def guardian_pid(app_pid):
    """The app's process guardian, a child of the app's launcher thread (started with its first
    tool run)."""
    for tid in os.listdir(f"/proc/{app_pid}/task"):
        with open(f"/proc/{app_pid}/task/{tid}/children", encoding="utf-8") as f:
            children = f.read().split()
        for child in children:
            try:
                if os.path.basename(os.readlink(f"/proc/{child}/exe")) == "quellix-desktop-guardian":
                    return int(child)
            except OSError:
                continue
    return 0


def private_pages_touched_kb(pid):
    """The app's private pages (mapped by no other process) referenced since the bits were
    cleared, from /proc/<pid>/smaps. Exact in a mapping where every resident page is private; in
    a mapping that also holds shared pages only bounds are known (at least its referenced pages
    beyond the shared ones, at most its private ones). Returns (exact, lower, upper) in kB, the
    bounds including the exact part, and the largest exact ones by name."""
    mappings, current = [], None
    with open(f"/proc/{pid}/smaps", encoding="utf-8") as f:
        for line in f:
            words = line.split()
            if words and not words[0].endswith(":"):  # "start-end perms offset dev inode [path]"
                current = {"name": os.path.basename(words[5]) if len(words) > 5 else "[anonymous]"}
                mappings.append(current)
            elif current is not None and len(words) == 3 and words[2] == "kB":
                current[words[0][:-1]] = int(words[1])
    exact = lower = upper = 0
    by_name = {}
    for m in mappings:
        shared = m.get("Shared_Clean", 0) + m.get("Shared_Dirty", 0)
        private = m.get("Private_Clean", 0) + m.get("Private_Dirty", 0)
        referenced = m.get("Referenced", 0)
        if shared == 0:
            exact += referenced
            by_name[m["name"]] = by_name.get(m["name"], 0) + referenced
        else:
            lower += max(0, referenced - shared)
            upper += min(referenced, private)
    largest = sorted(by_name.items(), key=lambda x: -x[1])[:6]
    return exact, exact + lower, exact + upper, largest


# ---- memory and CPU: app windows interleaved with floor runs -----------------------------------

app = start_app("idle")
time.sleep(3)
rss_start, dirty_start = proc_status_kb(app.pid), private_dirty_kb(app.pid)
polls_start = log.count(*POLL_COMMANDS)
print(f"app after start: {rss_start} kB resident, {dirty_start} kB private dirty", flush=True)
keyring_pid = bus_owner_pid("org.freedesktop.secrets")
bus_pid = session_bus_daemon_pid()
guardian = guardian_pid(app.pid)
print(f"other processes: guardian {guardian or 'none'}, keyring daemon {keyring_pid or 'none'}, "
      f"bus daemon {bus_pid or 'none'}", flush=True)

OTHERS = (("guardian", guardian), ("keyring daemon", keyring_pid), ("bus daemon", bus_pid))
bare_rss, bare_dirty, repaints = [], [], []
per_run, floors, per_poll, others_per_poll, all_per_poll, tools_per_poll, wakeups_per_minute = [], [], [], [], [], [], []
watch = DamageWatch(WATCHER, app.pid)
time.sleep(2)
for round_ in range(REPEATS):
    rss, dirty = bare_memory()
    bare_rss.append(rss)
    bare_dirty.append(dirty)
    time.sleep(3)  # the tray host has laid its icons out again (ours moves when the bare one goes)
    calls_0, polls_0, t_0 = len(log.calls()), log.count(*POLL_COMMANDS), time.time()
    app_0, others_0 = Sample(app.pid), [Sample(pid) for _, pid in OTHERS]
    time.sleep(IDLE_SECONDS)
    app_1, others_1 = Sample(app.pid), [Sample(pid) for _, pid in OTHERS]
    calls, polls, t_1 = log.calls()[calls_0:], log.count(*POLL_COMMANDS) - polls_0, time.time()
    own = cpu_between(app_0, app_1)
    theirs = [cpu_between(a, b) for a, b in zip(others_0, others_1)]
    woken = wakeups_between(app_0, app_1)
    own_by_thread = cpu_by_name_between(app_0, app_1)
    painted = [e for e in watch.since(int(t_0 * 1000)) if e[0] <= int(t_1 * 1000)]

    # The floor: the same stand-in runs, each kind as often as the app made it (at least 10).
    kinds = {}
    for call in calls:
        kinds[tuple(call["args"])] = kinds.get(tuple(call["args"]), 0) + 1
    floor_ms, floor_runs = 0.0, 0
    for args, count in sorted(kinds.items()):
        if args[0] not in FLOOR_COMMANDS:
            print(f"  (not repeated by the floor: {count} x {' '.join(args)})", flush=True)
            continue
        floor_ms += count * bare_spawn_cost(list(args), max(count, 10))
        floor_runs += count
    polls_, runs = max(polls, 1), max(len(calls), 1)
    per_run.append(own / runs)
    floors.append(floor_ms / max(floor_runs, 1))
    per_poll.append(own / polls_)
    others_per_poll.append([t / polls_ for t in theirs])
    all_per_poll.append((own + sum(theirs)) / polls_)
    tools_per_poll.append((app_1.children_ms - app_0.children_ms) / polls_)
    wakeups_per_minute.append(sum(woken.values()) * 60.0 / (t_1 - t_0))
    repaints.append(len(painted))
    print(f"round {round_ + 1}: {polls} polls, {len(calls)} tool runs "
          f"({', '.join(f'{n} x {a[0]}' for a, n in sorted(kinds.items()))}), app's own CPU {own:.1f} ms "
          f"({per_run[-1]:.3f} ms a run: "
          + ", ".join(f"{name} {ms / runs:.3f}" for name, ms in sorted(own_by_thread.items(), key=lambda x: -x[1])
                      if ms / runs >= 0.005)
          + f"; the same runs bare: {floors[-1]:.3f} ms a run), "
          + ", ".join(f"{name} {t:.1f} ms" for (name, _), t in zip(OTHERS, theirs))
          + f"; the tool runs themselves {app_1.children_ms - app_0.children_ms:.0f} ms; "
          f"{wakeups_per_minute[-1]:.0f} thread wake-ups a minute ("
          + ", ".join(f"{name} {n * 60.0 / (t_1 - t_0):.0f}" for name, n in sorted(woken.items(), key=lambda x: -x[1]) if n)
          + f"); {len(painted)} repaints; bare tray app {rss} kB", flush=True)
watch.stop()

if not wait_for(lambda: log.count(*POLL_COMMANDS) >= polls_start + POLLS or not app.running(),
                POLLS * INTERVAL * 2 + 60, 1):
    fail(f"fewer than {POLLS} polls in {POLLS * INTERVAL * 2 + 60:.0f} s")
rss_after, dirty_after = proc_status_kb(app.pid), private_dirty_kb(app.pid)
print(f"app after {POLLS} polls: {rss_after} kB resident, {dirty_after} kB private dirty", flush=True)
# What idling uses of what is resident: the app's private pages it touches again while it polls,
# its pages' referenced bits cleared first (the rest was last touched at start-up or earlier).
# Pages it shares with other processes are left out: any process that maps them marks them.
with open(f"/proc/{app.pid}/clear_refs", "w", encoding="utf-8") as f:
    f.write("1")
time.sleep(WORKING_SET_SECONDS)
touched_exact, touched_lower, touched_upper, touched_largest = private_pages_touched_kb(app.pid)
app.stop()

floor_rss, floor_dirty = statistics.median(bare_rss), statistics.median(bare_dirty)
report("resident memory after start", rss_start / 1024, floor_rss / 1024, 1.7, "MB")
report(f"resident memory after {POLLS} polls", rss_after / 1024, floor_rss / 1024, 1.7, "MB")
note(f"private dirty memory after {POLLS} polls: {dirty_after / 1024:.2f} MB / floor {floor_dirty / 1024:.2f} MB = "
     f"{dirty_after / floor_dirty:.2f}x")
growth = (rss_after - rss_start) / 1024
note(f"memory growth over {POLLS} polls: {growth:.2f} MB (target < 1 MB) {'ok' if growth < 1 else 'OVER TARGET'}")
note(f"private pages touched in {WORKING_SET_SECONDS:.0f} s of polling after {POLLS} polls: "
     f"{touched_lower / 1024:.2f}-{touched_upper / 1024:.2f} MB ({touched_exact / 1024:.2f} MB of it in mappings "
     f"no other process shares: " + ", ".join(f"{name} {kb / 1024:.2f}" for name, kb in touched_largest)
     + f") of {rss_after / 1024:.2f} MB resident")
report(f"app's own CPU per tool run, every {INTERVAL:g} s (median of {REPEATS} windows of {IDLE_SECONDS:.0f} s)",
       statistics.median(per_run), statistics.median(floors), 1.4, "ms",
       " [floor: the bare tray app's own CPU for the same stand-in runs through QProcess]")
others = [statistics.median(x[i] for x in others_per_poll) for i in range(len(OTHERS))]
note(f"CPU per poll: app {statistics.median(per_poll):.2f} ms + "
     + " + ".join(f"{name} {t:.2f} ms" for (name, _), t in zip(OTHERS, others))
     + f" = all four {statistics.median(all_per_poll):.2f} ms (the tool runs themselves: "
     f"{statistics.median(tools_per_poll):.2f} ms)")
note(f"the app's thread wake-ups while idle: {statistics.median(wakeups_per_minute):.0f} a minute")
total_repaints = sum(repaints)
note(f"repaints in {REPEATS} x {IDLE_SECONDS:.0f} s of polling: {total_repaints} (target 0)"
     + (" ok" if not total_repaints else " OVER TARGET"))


# ---- page to prompt -------------------------------------------------------------------------------

shown_latencies, readable_latencies = [], []
for i in range(PAGES):
    app = start_app(f"page{i + 1}")
    try:
        timed = time_page_on_island(app, log, WATCHER, PROMPT_TOP, f"bench-{i + 1}")
    except RuntimeError as error:
        fail(str(error))
    app.stop()
    log.clear_page_request()  # the next app starts with no page waiting
    shown_latencies.append(timed["shown"] - timed["written"])
    readable_latencies.append(timed["readable"] - timed["written"])
    print(f"page {i + 1}: shown {shown_latencies[-1]} ms, readable {readable_latencies[-1]} ms "
          f"(tool's answer built {timed['written'] - timed['printed']} ms before its last write)", flush=True)


def spread(values):
    return f"min {min(values)}, max {max(values)}"


if shown_latencies:
    median = statistics.median(shown_latencies)
    note(f"tool's last write -> prompt shown: median {median:.0f} ms over {len(shown_latencies)} pages "
         f"({spread(shown_latencies)}; target <= 50 ms) {'ok' if median <= 50 else 'OVER TARGET'}")
    note(f"tool's last write -> prompt readable: median {statistics.median(readable_latencies):.0f} ms "
         f"({spread(readable_latencies)})")

print("\n".join(["", f"Idle figures (one run; load average {os.getloadavg()[0]:.1f}):"] + results), flush=True)
