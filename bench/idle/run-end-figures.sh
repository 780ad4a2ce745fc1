#!/usr/bin/env bash
# The app's own CPU per tool run against a bare spawn of the same runs and against a minimal Qt
# poller of the same cadence, idle (every run answers) and with a quarter of the runs timing
# out (a hung stand-in, ended at the time limit), and the launcher thread's share of the app's.
# Each way runs in a process of its own; ROUNDS rounds interleave them, medians are printed.
#
#   bench/idle/run-end-figures.sh [BUILD]     ROUNDS=3 RUNS=40 INTERVAL_MS=50 TIMEOUT_MS=300
#   (CPUS=0-1 pins every process to those cores with taskset; BEFORE=<another build's
#   bench/idle/run-end-bench> adds its bridge runs beside this build's, as "before")
set -euo pipefail
build=${1:-build}
rounds=${ROUNDS:-3} runs=${RUNS:-40} interval=${INTERVAL_MS:-50} timeout=${TIMEOUT_MS:-300}
tool=$build/lib/quellix-desktop/quellix
scenario=$(mktemp -d)
trap 'rm -rf "$scenario"' EXIT
printf '{"hang": true}\n' >"$scenario/hang.json"
export QUELLIX_STANDIN_SCENARIO=$scenario QT_QPA_PLATFORM=offscreen
unset QUELLIX_STANDIN_LOG
pin=()
[[ -n "${CPUS:-}" ]] && pin=(taskset -c "$CPUS")
results=$scenario/results
for round in $(seq "$rounds"); do
  for case in idle:0 timeouts:4; do
    hung=${case#*:}
    ways=(bridge bare poller)
    [[ -n "${BEFORE:-}" ]] && ways+=(before)
    for way in "${ways[@]}"; do
      if [[ $way == before ]]; then
        line=$("${pin[@]}" "$BEFORE" bridge "$tool" "$runs" "$interval" "$timeout" "$hung" identity-self-json hang)
      elif [[ $way == poller ]]; then
        line=$("${pin[@]}" "$build/bench/idle/minimal-poller" "$tool" "$runs" "$interval" "$timeout" 2000 "$hung" identity-self-json hang)
      else
        line=$("${pin[@]}" "$build/bench/idle/run-end-bench" "$way" "$tool" "$runs" "$interval" "$timeout" "$hung" identity-self-json hang)
      fi
      echo "round $round ${case%%:*} $way $line" | tee -a "$results"
    done
  done
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - "$results" <<'PY'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    f = line.split()
    case, way = f[2], f[3]
    v = dict(zip(f[4::2], map(float, f[5::2])))
    rows.setdefault((case, way), []).append(v)
def med(case, way, key, per_run=True):
    vals = [r[key] / (r['runs'] if per_run else 1) for r in rows[(case, way)]]
    return statistics.median(vals)
for case in ('idle', 'timeouts'):
    app, bare, poller = (med(case, w, 'own_ms') for w in ('bridge', 'bare', 'poller'))
    launcher = med(case, 'bridge', 'thread_ms')
    timed = med(case, 'bridge', 'timed_out', per_run=False)
    print(f"{case}: own CPU per run: app {app:.3f} ms, bare spawn {bare:.3f} ms, minimal poller {poller:.3f} ms; "
          f"app/bare {app/bare:.2f}x, app/poller {app/poller:.2f}x; launcher thread {launcher:.3f} ms "
          f"({100*launcher/app:.0f} % of the app's); timed out per round: {timed:.0f}")
    if (case, 'before') in rows:
        before, launcherBefore = med(case, 'before', 'own_ms'), med(case, 'before', 'thread_ms')
        print(f"  before: app {before:.3f} ms per run (launcher thread {launcherBefore:.3f} ms), "
              f"{before/bare:.2f}x the bare spawn, {before/poller:.2f}x the poller; this build / before {app/before:.2f}")
PY
