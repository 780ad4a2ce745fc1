#!/usr/bin/env bash
# The idle figures of two builds side by side in one run: each build's app in a desktop session
# of its own (its own Xvfb, bus and keyring), both at once so that they share the machine's load,
# each against floors measured in its own session with the bench programs of BUILD. Prints the
# load before and after, then each figure of the two builds one under the other.
#
#   bench/idle/idle-ab.sh BASE_BUILD [BUILD]      (BASE_BUILD: the build folder of the version
#                                                  to compare with; BUILD defaults to build)
#
# The sizes of the run are those of idle-figures.sh (POLLS, IDLE_SECONDS, REPEATS, PAGES,
# WORKING_SET_SECONDS, INTERVAL); the two full logs stay in the folder named at the end.
set -euo pipefail
cd "$(dirname "$0")/../.."
if [[ $# -lt 1 ]]; then
  echo "usage: $0 BASE_BUILD [BUILD]" >&2
  exit 2
fi
base=$(realpath "$1")
build=$(realpath "${2:-build}")
if [[ ! -x "$base/bin/quellix-desktop" ]]; then
  echo "missing $base/bin/quellix-desktop: build it first" >&2
  exit 1
fi
out=$(mktemp -d "${TMPDIR:-/tmp}/idle-ab.XXXXXX")
echo "load before: $(uptime)" | tee "$out/load"
APP="$base/bin/quellix-desktop" bench/idle/idle-figures.sh "$build" >"$out/base.log" 2>&1 &
base_pid=$!
bench/idle/idle-figures.sh "$build" >"$out/build.log" 2>&1 &
build_pid=$!
status=0
wait "$base_pid" || { status=1; echo "the base build's run failed: $out/base.log" >&2; }
wait "$build_pid" || { status=1; echo "this build's run failed: $out/build.log" >&2; }
echo "load after: $(uptime)" | tee -a "$out/load"
python3 - "$out/base.log" "$out/build.log" "$base" "$build" <<'PY'
import sys

def summary(path):
    lines = open(path, encoding="utf-8", errors="replace").read().splitlines()
    start = next((i for i, l in enumerate(lines) if l.startswith("Idle figures (one run")), None)
    if start is None:
        return None, {}
    figures = {}
    for line in lines[start + 1:]:
        name, _, value = line.partition(": ")
        if value:
            figures[name] = value
    return lines[start], figures

(head_a, a), (head_b, b) = summary(sys.argv[1]), summary(sys.argv[2])
print(f"\nbase  {sys.argv[3]}: {head_a or 'no figures'}\nbuild {sys.argv[4]}: {head_b or 'no figures'}")
for name in list(a) + [n for n in b if n not in a]:
    print(f"{name}:\n  base:  {a.get(name, '-')}\n  build: {b.get(name, '-')}")
PY
echo "logs: $out"
exit "$status"
