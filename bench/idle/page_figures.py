"""The page clock (run by page-figures.sh inside a throw-away desktop session on Xvfb, the
stand-in's demo with 500 incidents and a pinned incident of 200 events, polled every 5 s): the
tool's last write of an answer holding a page to the first frame of the island with prompt
pixels below its header ("shown") and to the first with them at half their settled brightness
("readable"), over PAGES pages, a fresh app for each (the page limit lets 3 pages through in
300 s); and the island's frames (window size, text rows) of the first FRAME_LISTS pages, from
the write to the readable prompt. Target: median "shown" at most 50 ms on an idle machine.
"""

import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))
from desktop_harness import App, CallLog, frame_list, time_page_on_island, wait_for  # noqa: E402

BUILD = os.environ["QUELLIX_IDLE_BUILD"]
SCENARIO = os.environ["QUELLIX_STANDIN_SCENARIO"]
SESSION = os.environ["QUELLIX_SESSION_DIR"]
PAGES = int(os.environ.get("PAGES", "20"))
FRAME_LISTS = int(os.environ.get("FRAME_LISTS", "5"))
PROMPT_TOP = int(os.environ.get("PROMPT_TOP", "30"))
APP = os.path.join(BUILD, "bin", "quellix-desktop")
WATCHER = os.path.join(BUILD, "tools", "x-damage-watch", "x-damage-watch")

log = CallLog(SCENARIO)


def fail(message):
    print(f"page figures: {message}", file=sys.stderr, flush=True)
    sys.exit(1)


shown, readable, lists = [], [], []
for i in range(PAGES):
    app = App(APP, os.path.join(SESSION, f"app-page{i + 1}.log"))
    start = log.count("app-state-json", "check-app-state-json")
    if not wait_for(lambda: log.count("app-state-json", "check-app-state-json") >= start + 3 or not app.running(), 60):
        fail(f"the app did not poll within 60 s (log: {app.log_path})")
    try:
        timed = time_page_on_island(app, log, WATCHER, PROMPT_TOP, f"clock-{i + 1}")
    except RuntimeError as error:
        fail(str(error))
    app.stop()
    log.clear_page_request()  # the next app starts with no page waiting
    shown.append(timed["shown"] - timed["written"])
    readable.append(timed["readable"] - timed["written"])
    sizes = sorted({(e[4], e[5]) for e in timed["repaints"] if e[0] <= timed["shown"]})
    print(f"page {i + 1}: shown {shown[-1]} ms, readable {readable[-1]} ms; window sizes up to the first "
          f"prompt frame: {', '.join(f'{w}x{h}' for w, h in sizes)}", flush=True)
    if i < FRAME_LISTS:
        lists.append((i + 1, frame_list(timed)))

print(f"\nPage figures (one run; load average {os.getloadavg()[0]:.1f}):", flush=True)
print(f"tool's last write -> prompt shown: median {statistics.median(shown):.0f} ms over {len(shown)} pages "
      f"(min {min(shown)}, max {max(shown)}; target <= 50 ms on an idle machine)", flush=True)
print(f"tool's last write -> prompt readable: median {statistics.median(readable):.0f} ms "
      f"(min {min(readable)}, max {max(readable)})", flush=True)
for number, frames in lists:
    print(f"frames of page {number}: " + "; ".join(frames), flush=True)
