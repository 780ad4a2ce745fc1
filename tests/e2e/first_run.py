"""A new user's first run, end to end, through the real binary on a virtual desktop: the
wizard's welcome, the sign-in through the browser (the app's own loopback server, a sign-in
service on this machine for the token, a headless browser following the pages), the agents
step (a real install of the Claude Code integration into the throw-away home), the completion
step that waits until the tool reports the agent connected, and the welcome card in the island.

Run by first-run.sh inside scripts/desktop-session.sh with QUELLIX_SESSION_FIRST_RUN=1.

    first_run.py BUILD_DIR ARTIFACT_DIR

The wizard's buttons are found on screen by their dark fill (long runs of the dark button
colour on the light window: text never makes such runs), clicked with real pointer events, and
the verdicts come from the stand-in's call log, the preferences file and the agent's files.
"""

import atexit
import configparser
import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_harness import (App, CallLog, Verdicts, click, read_ppm, screen_size, visible_windows,  # noqa: E402
                             wait_buttons, wait_for)

BUILD, ARTIFACTS = sys.argv[1], sys.argv[2]
APP = os.path.join(BUILD, "bin", "quellix-desktop")
SCENARIO = os.environ["QUELLIX_STANDIN_SCENARIO"]
SESSION = os.environ["QUELLIX_SESSION_DIR"]
HOME = os.environ["QUELLIX_DESKTOP_HOME"]
PREFERENCES = os.path.join(os.environ["XDG_CONFIG_HOME"], "Quellix", "QuellixDesktop.conf")
AUTOSTART = os.path.join(os.environ["XDG_CONFIG_HOME"], "autostart", "quellix-desktop.desktop")

log = CallLog(SCENARIO)
verdicts = Verdicts("first-run", ARTIFACTS)
check, finish, shot = verdicts.check, verdicts.finish, verdicts.shot


def preferences():
    parser = configparser.ConfigParser()
    parser.read(PREFERENCES)
    return parser["General"] if parser.has_section("General") else {}


def wizard_window(pid):
    found = [w for w in visible_windows(pid) if w.width == 640 and w.height == 640]
    return found[0] if found else None


def pixels_close(a, b, tolerance=12):
    """The share of pixels of two same-size grabs (read_ppm) that match within `tolerance`."""
    if a[0] != b[0] or a[1] != b[1]:
        return 0.0
    data_a, data_b = a[2], b[2]
    same = total = 0
    for i in range(0, min(len(data_a), len(data_b)) - 2, 3 * 7):  # every 7th pixel
        total += 1
        if all(abs(data_a[i + k] - data_b[i + k]) <= tolerance for k in range(3)):
            same += 1
    return same / total if total else 0.0


def second_launch_brings_wizard_forward(wizard, stem):
    """Covers the wizard with another window, launches the app a second time and checks that
    the wizard comes forward (on top, and holding the keyboard focus)."""
    before = read_ppm(wizard)
    cover = subprocess.Popen(["xlogo", "-geometry", f"{wizard.width + 80}x{wizard.height + 80}+"
                              f"{max(0, wizard.x - 40)}+{max(0, wizard.y - 40)}"])
    try:
        covered = wait_for(lambda: pixels_close(read_ppm(wizard), before) < 0.5, 120, interval=0.2)
        if not check(covered, f"{stem}: the covering window did not cover the wizard"):
            return
        time.sleep(0.5)
        second = subprocess.run([APP], stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=120)
        check(second.returncode == 0, f"{stem}: the second launch exited {second.returncode}: {second.stderr[-500:]}")
        forward = wait_for(lambda: pixels_close(read_ppm(wizard), before) > 0.9, 120, interval=0.2)
        shot(f"{stem}-second-launch")
        check(forward, f"{stem}: a second launch left the wizard behind another window")
        focused = subprocess.run(["xdotool", "getwindowfocus"], capture_output=True, text=True).stdout.strip()
        check(focused and int(focused) == wizard.wid, f"{stem}: the wizard does not hold the focus after a second launch")
    finally:
        cover.terminate()
        cover.wait()
    time.sleep(0.3)


def switches(answer):
    tmp = os.path.join(SCENARIO, "switches.json.tmp")
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump({"mcp-onboarded-json": answer}, f)
    os.replace(tmp, os.path.join(SCENARIO, "switches.json"))


os.makedirs(ARTIFACTS, exist_ok=True)
if not os.access(APP, os.X_OK):
    print(f"SKIP: no app binary at {APP}", flush=True)
    sys.exit(77)

switches("not_onboarded")
screen_w, _ = screen_size()
window_manager = None
if os.environ.get("QUELLIX_E2E_WM"):
    # The same road under a window manager (frames, focus rules, stacking of its own).
    window_manager = subprocess.Popen([os.environ["QUELLIX_E2E_WM"]], stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)
    atexit.register(window_manager.terminate)
    time.sleep(1.5)
    verdicts.name += "-" + os.path.basename(os.environ["QUELLIX_E2E_WM"])
app = App(APP, os.path.join(SESSION, "app-first-run.log"))

# 1. The wizard opens on its welcome page: nothing is set up, no launch has run.
wizard = wait_for(lambda: wizard_window(app.pid), 120, interval=0.2)
if not check(wizard, "no 640 x 640 wizard window"):
    finish(app)
print(f"wizard: {wizard}", flush=True)
start = wait_buttons(wizard, 1)
shot("1-welcome")
check(start, "the welcome page shows no 'Start setup' button")
check(not os.path.exists(PREFERENCES) or preferences().get("SetupCompleted") != "true",
      "setup counts as completed before anything happened")
check(log.count("app-state-json") == 0, "the app polled before sign-in")
if verdicts.failures:
    finish(app)

# 1b. Opening the app again while the wizard is open brings the wizard forward.
second_launch_brings_wizard_forward(wizard, "1b-welcome")

# 2. Start setup -> the sign-in page.
click(*start[0])
authenticate = wait_buttons(wizard, 1)
time.sleep(0.5)  # the page fades in
shot("2-sign-in")
if not check(authenticate, "the sign-in page shows no 'Authenticate' button"):
    finish(app)

# 3. Authenticate -> the browser goes to the local sign-in service and back to the app's
# loopback server; the headless browser waits 1.5 s first, so the connecting page shows.
click(*authenticate[0])
time.sleep(0.6)
shot("3-connecting")
check(wait_for(lambda: preferences().get("SetupCompleted") == "true", 120),
      "signing in did not complete the setup (SetupCompleted)")
check(wait_for(lambda: log.count("app-state-json") > 0, 120), "the normal launch did not start after sign-in")
check(log.count("identity-self-json") >= 1, "the identity was not fetched after sign-in")

# 4. The agents step: three cards with "Install".
installs = wait_buttons(wizard, 3)
time.sleep(0.5)
shot("4-agents")
if not check(installs, "the agents step does not show three 'Install' buttons"):
    finish(app)

# 4b. Signed in, the island exists behind the wizard: a second launch still brings the wizard
# forward, and the island stays closed.
second_launch_brings_wizard_forward(wizard, "4b-agents")
check(not [w for w in visible_windows(app.pid) if w.y == 0 and w.height > 150],
      "a second launch during the wizard opened the island")
click(*installs[0])  # Claude Code

# 5. The completion step: the integration is in the agent's files; the tool is asked every
# 2 s whether the agent has connected.
claude_json = os.path.join(HOME, ".claude.json")
check(wait_for(lambda: os.path.exists(claude_json) and "quellix" in open(claude_json, encoding="utf-8").read(), 120),
      "installing Claude Code wrote no MCP entry into .claude.json")
check(wait_for(lambda: log.count("mcp-onboarded-json") >= 1, 120), "the completion step never asked the tool")
time.sleep(0.3)
shot("5-completion")
check(wizard_window(app.pid) is not None, "the wizard ended before the agent connected")

# 6. The agent connects: the wizard ends by itself, once, and the island greets the user.
asked = log.count("mcp-onboarded-json")
switches("onboarded")
check(wait_for(lambda: wizard_window(app.pid) is None, 120), "the wizard did not end when the agent connected")
check(log.count("mcp-onboarded-json") > asked, "the wizard ended without asking the tool")


def island(w):
    return w.y == 0 and abs((w.x + w.width / 2) - screen_w / 2) <= 2 and w.height > 150


card = wait_for(lambda: [w for w in visible_windows(app.pid) if island(w)], 120, interval=0.1)
time.sleep(0.6)
shot("6-welcome-card")
check(card, "the island did not open on the welcome card")
time.sleep(4.5)  # two more poll intervals: nothing may complete it again
completed = [c for c in log.calls("pulse") if "onboarding_completed" in c["args"]]
check(len(completed) == 1, f"the wizard completed {len(completed)} times")
if completed:
    check(completed[0]["args"][-1] == "mode=notch", f"completion pulse {completed[0]['args']}")
check(preferences().get("UIMode") == "notch", "the UI mode is not stored as notch")
check(os.path.exists(AUTOSTART), "launch at login was not turned on")
finish(app)
