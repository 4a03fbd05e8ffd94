#!/usr/bin/env bash
# Threads stage: the stress program of tests/threads built with clang's
# ThreadSanitizer and run, where TSan must report nothing; then the same
# program linked with a copy of the library whose file-cache lock is
# compiled out, where TSan must report a data race. The second run shows
# that the stress program really drives threads into the file cache at the
# same time: if it stopped doing so, the first run would pass for nothing.
#
# Presets "tsan", into build/threads. PELKIN_STRESS_THREADS sets the number
# of worker threads of the run without the lock (the run with it, by ctest,
# takes the program's own 8).
set -euo pipefail
. "$(dirname "$0")/../stage.sh" threads
threads=${PELKIN_STRESS_THREADS:-8}
need cmake ninja clang clang++

say "build (clang, ThreadSanitizer, warnings are errors)"
preset_configure tsan
preset_build tsan
out=$root/build/threads
unlocked="$out/tests/threads/pelkin_thread_stress_unlocked"

say "stress test with the lock (ThreadSanitizer must report nothing)"
preset_test tsan

say "stress test without the lock (ThreadSanitizer must report a race)"
log="$out/unlocked.log"
set +e
# Without the lock the table itself may be corrupted, so the run may also
# crash or report failed checks; only a reported race counts here.
TSAN_OPTIONS="halt_on_error=1 exitcode=66" timeout 300 "$unlocked" "$threads" >"$log" 2>&1
status=$?
set -e
if [ "$status" -ne 0 ] && grep -q "WARNING: ThreadSanitizer: data race" "$log"; then
  say "without the lock ThreadSanitizer reported a race, as it must (exit status $status):"
  grep -m1 -A6 "WARNING: ThreadSanitizer: data race" "$log" | sed 's/^/    /'
else
  say "FAILED: without the lock ThreadSanitizer reported no race (exit status $status)" >&2
  sed 's/^/    /' "$log" >&2
  exit 1
fi
say "passed"
