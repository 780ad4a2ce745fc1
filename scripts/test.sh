#!/usr/bin/env bash
# Installs what the build needs, builds, and runs every test.
#   BUILD_DIR         build folder (default: build)
#   QUELLIX_SANITIZE  ON to build with AddressSanitizer + UndefinedBehaviorSanitizer
#   JOBS              parallel build jobs (default: the number of cores)
#   TEST_JOBS         tests run at once (default: three per build job; most tests wait on child
#                     processes, X servers and the event loop rather than on the CPU)
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${BUILD_DIR:-build}
SANITIZE=${QUELLIX_SANITIZE:-OFF}
JOBS=${JOBS:-$(nproc)}
TEST_JOBS=${TEST_JOBS:-$((JOBS * 3))}
# Paths under the checkout are hashed relative to it, so clones and worktrees share the cache.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}

./scripts/install-deps.sh

if [ "$SANITIZE" = ON ]; then
  # Sanitised code compiles about three times faster unoptimised, and the tests are bound by
  # child processes and the event loop rather than by the code's own speed.
  BUILD_TYPE_ARGS=(-DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O0 -g1")
else
  BUILD_TYPE_ARGS=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
fi
cmake -S . -B "$BUILD_DIR" -G Ninja "${BUILD_TYPE_ARGS[@]}" -DQUELLIX_SANITIZE="$SANITIZE"
build_start=$SECONDS
cmake --build "$BUILD_DIR" -j "$JOBS"
echo "test.sh: build took $((SECONDS - build_start)) s"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# Every test runs in a private session bus with HOME and XDG_* in a throw-away folder and an
# unlocked throw-away keyring, so nothing reaches the user's real session, home or keyring.
./scripts/with-session.sh ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$TEST_JOBS"
