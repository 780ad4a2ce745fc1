"""The keychain read paths side by side (run by keychain-read.sh inside a private bus and an
unlocked throw-away keyring): stores the item as the app's sign-in does, then runs
keychain-read-bench for the floor ("none"), the earlier path ("libsecret") and the app's path
("qtdbus"), REPEATS rounds in rotating order, and prints the medians and the ratios of the app's
path to the earlier one."""

import os
import statistics
import subprocess
import sys

BENCH = os.environ["QUELLIX_KEYCHAIN_BENCH"]
READS = int(os.environ.get("READS", "300"))
INTERVAL_MS = int(os.environ.get("INTERVAL_MS", "20"))
REPEATS = int(os.environ.get("REPEATS", "5"))
PATHS = ("none", "libsecret", "qtdbus")

profile = ('{"profiles":[{"name":"default","api_key":"bench-key","endpoint":"https://api.example.com",'
           '"session_token":"st-bench-0123456789abcdef","session_token_expires_at":1800000000.25}]}')
subprocess.run(["secret-tool", "store", "--label=quellix.desktop", "xdg:schema", "org.qt.keychain", "server",
                "quellix.desktop", "user", "config", "type", "plaintext"], input=profile.encode(), check=True)

runs = {path: [] for path in PATHS}
for round_ in range(REPEATS):
    order = PATHS[round_ % 3:] + PATHS[:round_ % 3]
    for path in order:
        done = subprocess.run([BENCH, path, str(READS), str(INTERVAL_MS)], capture_output=True, text=True, timeout=600)
        if done.returncode != 0:
            sys.exit(f"keychain-read-bench {path} failed: {done.stderr.strip()}")
        words = done.stdout.split()
        figures = {words[i]: words[i + 1] for i in range(0, len(words) - 1, 2)}
        runs[path].append({k: float(v) for k, v in figures.items() if k != "path"})
        print(f"round {round_ + 1} {path}: {done.stdout.strip()}", flush=True)


def median(path, key):
    return statistics.median(run[key] for run in runs[path])


def per_read(path, key):
    return statistics.median(run[key] / run["reads"] for run in runs[path]) / 1000.0  # us -> ms


def grown(path, key):
    return statistics.median(run[key + "_after"] - run[key + "_before"] for run in runs[path]) / 1024.0


lines = [f"Keychain read, {READS} reads {INTERVAL_MS} ms apart, medians of {REPEATS} runs "
         f"(load average {os.getloadavg()[0]:.1f}):"]
for key, label in (("cpu_us", "reader's own CPU per read"), ("keyring_us", "keyring daemon's CPU per read"),
                   ("bus_us", "bus daemon's CPU per read")):
    old, new = per_read("libsecret", key), per_read("qtdbus", key)
    lines.append(f"  {label}: qtdbus {new:.3f} ms, libsecret {old:.3f} ms, ratio {new / old:.2f}")
old = sum(per_read("libsecret", k) for k in ("cpu_us", "keyring_us", "bus_us"))
new = sum(per_read("qtdbus", k) for k in ("cpu_us", "keyring_us", "bus_us"))
lines.append(f"  all three processes' CPU per read: qtdbus {new:.3f} ms, libsecret {old:.3f} ms, ratio {new / old:.2f}")
old, new = median("libsecret", "wakeups") / READS, median("qtdbus", "wakeups") / READS
lines.append(f"  reader's thread wake-ups per read: qtdbus {new:.2f}, libsecret {old:.2f}")
for key, label in (("resident_kb", "resident memory"), ("private_dirty_kb", "private dirty memory"),
                   ("heap_kb", "heap in use")):
    floor = grown("none", key)
    old, new = grown("libsecret", key) - floor, grown("qtdbus", key) - floor
    lines.append(f"  {label} the reads added (over the floor's {floor:+.2f} MB): qtdbus {new:+.2f} MB, "
                 f"libsecret {old:+.2f} MB")
lines.append(f"  threads at the end: none {median('none', 'threads'):.0f}, libsecret {median('libsecret', 'threads'):.0f}, "
             f"qtdbus {median('qtdbus', 'threads'):.0f}")
print("\n".join([""] + lines), flush=True)
