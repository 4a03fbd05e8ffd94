#!/usr/bin/env bash
# Valgrind stage: every program the native build's ctest runs
# (build/native, presets "native", built by the native stage; built here if
# missing) runs under memcheck with full leak checking, once, all its test
# cases in one process. Any error or leak fails the stage.
#
# FastPaths.* is left out: it pits the fast paths against the reference
# decoder over large generated inputs, takes 9/10 of the suite's native
# time and about 4 minutes under memcheck, and runs in full in the native
# and sanitizer builds; every decoder path it reaches is also reached by
# the cases that stay. So is PlaybackOracle.BenchmarkSet, the standard
# playback against libnsgif over every frame of the benchmark set (hundreds
# of megapixels, both decoders): it runs in the native and sanitizer builds,
# and the other PlaybackOracle cases reach the same code under memcheck.
# PELKIN_VALGRIND_FILTER replaces the filter
# (PELKIN_VALGRIND_FILTER='*' runs everything).
set -euo pipefail
. "$(dirname "$0")/../stage.sh" valgrind
native=$root/build/native
filter=${PELKIN_VALGRIND_FILTER:--FastPaths.*:PlaybackOracle.BenchmarkSet}
need cmake ninja g++ valgrind

if [ ! -x "$native/tests/pelkin_tests" ]; then
  preset_configure native
  preset_build native
fi

# GoogleTest prints a test parameter it has no printer for byte by byte,
# padding included; those reads of uninitialised padding are the printer's,
# never the library's.
suppressions=$native/valgrind-gtest.supp
cat >"$suppressions" <<'SUPP'
{
   gtest-prints-parameter-padding-value
   Memcheck:Value8
   ...
   fun:*PrintBytesInObjectTo*
}
{
   gtest-prints-parameter-padding-cond
   Memcheck:Cond
   ...
   fun:*PrintBytesInObjectTo*
}
SUPP

# nouserintercepts: a binary that replaces operator new itself (the
# allocation tests) keeps its own operators; memcheck still sees the malloc
# and free they end in, so leaks and bad accesses are found as before.
# The programs ctest runs, each once, from its own list (--show-only=json-v1
# writes each word of a test's "command" on a line of its own). A program
# that ctest runs one GoogleTest case at a time runs whole here, and takes
# the filter from GoogleTest's environment. A test command with words of its
# own, other than --gtest_ ones, would need them here: the stage refuses it.
programs=$(ctest --test-dir "$native" --show-only=json-v1 | awk '
  /^ *"command" : *$/ { inside = 1; first = 1; next }
  inside && /^ *\[/ { next }
  inside && /^ *\]/ { inside = 0; next }
  inside {
    word = $0; sub(/^ *"/, "", word); sub(/",? *$/, "", word)
    if (first) print word
    else if (word !~ /^--gtest_/) { print "valgrind: a test command with arguments of its own: " word > "/dev/stderr"; exit 1 }
    first = 0
  }' | sort -u)
[ -n "$programs" ] || { echo "valgrind: ctest lists no tests in $native" >&2; exit 1; }

status=0
while IFS= read -r binary; do
  name=${binary#"$native"/}
  start=$(date +%s)
  if GTEST_FILTER="$filter" GTEST_BRIEF=1 valgrind -q --error-exitcode=1 --leak-check=full \
      --errors-for-leak-kinds=definite,indirect --soname-synonyms=somalloc=nouserintercepts \
      --suppressions="$suppressions" "$binary" >"$native/valgrind-$(basename "$binary").log" 2>&1; then
    echo "valgrind $name: clean ($(( $(date +%s) - start ))s)"
  else
    echo "valgrind $name: FAILED ($(( $(date +%s) - start ))s)"
    tail -60 "$native/valgrind-$(basename "$binary").log"
    status=1
  fi
done <<<"$programs"
exit $status
