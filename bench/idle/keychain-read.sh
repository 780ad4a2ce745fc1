#!/usr/bin/env bash
# The keychain read, measured path against path in one run: the app's read over its QtDBus
# connection in an encrypted Secret Service session against the system's Secret Service library
# (the earlier path), each in a process of its own on a private bus and keyring holding the
# app's item, REPEATS times interleaved (medians), with a process that reads nothing as the floor
# for memory. Per read: the reader's own CPU, the keyring daemon's and the bus daemon's CPU, and
# the reader's thread wake-ups; per path: resident and private dirty memory over the floor.
#
#   bench/idle/keychain-read.sh [BUILD_DIR]     (default: build; a RelWithDebInfo build)
#   READS=300 INTERVAL_MS=20 REPEATS=5
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build}")
if [[ ! -x "$build/bench/idle/keychain-read-bench" ]]; then
  echo "missing $build/bench/idle/keychain-read-bench: build it first (cmake --build $build)" >&2
  exit 1
fi
export QUELLIX_KEYCHAIN_BENCH=$build/bench/idle/keychain-read-bench
exec ./scripts/with-session.sh python3 -u bench/idle/keychain_read.py
