#!/usr/bin/env bash
# Threads stage: the stress program of tests/threads built with clang's
# ThreadSanitizer and run, where TSan must report nothing; then the same
# program linked with a copy of the library whose file-cache lock is
# compiled out, where TSan must report a data race. The second run shows
# that the stress program really drives threads into the file cache at the
# same time: if it stopped doing so, the first run would pass for nothing.
#
# Builds into "$PELKIN_BUILD_ROOT/threads" (scripts/test.sh sets it).
# PELKIN_STRESS_THREADS sets the number of worker threads (default 8).
set -euo pipefail
cd "$(dirname "$0")/../.."
out=${PELKIN_BUILD_ROOT:-$(pwd)/build}/threads
jobs=${PELKIN_JOBS:-$(nproc)}
threads=${PELKIN_STRESS_THREADS:-8}

echo "threads: build (clang, ThreadSanitizer, warnings are errors)"
cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_FLAGS="-Werror" \
  -DPELKIN_SANITIZE=thread -DPELKIN_BUILD_TOOLS=OFF >/dev/null
cmake --build "$out" -j "$jobs" --target pelkin_thread_stress pelkin_thread_stress_unlocked

stress="$out/tests/threads/pelkin_thread_stress"
unlocked="$out/tests/threads/pelkin_thread_stress_unlocked"

echo "threads: stress test with the lock (ThreadSanitizer must report nothing)"
TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1" "$stress" "$threads"

echo "threads: control run: the stress test without the lock, where ThreadSanitizer must report a race"
echo "threads: (its report goes to $(basename "$out")/unlocked.log; only the verdict and where the race was are shown)"
log="$out/unlocked.log"
set +e
# Without the lock the table itself may be corrupted, so the run may also
# crash or report failed checks; only a reported race counts here.
TSAN_OPTIONS="halt_on_error=1 exitcode=66" timeout 300 "$unlocked" "$threads" >"$log" 2>&1
status=$?
set -e
# The report's own words would read as a failure in the stage's output, so
# only the verdict is printed, with the first frames of both accesses of the
# first race, labelled as the control run's.
if [ "$status" -ne 0 ] && grep -q "WARNING: ThreadSanitizer: data race" "$log"; then
  echo "threads: control run: a race reported, as expected without the lock (exit status $status), between:"
  sed -n '/WARNING: ThreadSanitizer: data race/,/^SUMMARY/p' "$log" | grep -m2 -E '^ +#0 ' |
    sed -e 's/^ *#0 /    control run, expected: /' -e "s| $(pwd)/| |" -e 's/ ([^ ]*+0x[0-9a-f]*).*$//'
else
  echo "threads: FAILED: control run: without the lock ThreadSanitizer reported no race (exit status $status)" >&2
  sed 's/^/    control run: /' "$log" >&2
  exit 1
fi
echo "threads: passed"
