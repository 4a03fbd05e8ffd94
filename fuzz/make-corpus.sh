#!/usr/bin/env bash
# Builds the seed corpus of the fuzz targets:
#   make-corpus.sh SEED_WRITER OUT
# SEED_WRITER is the pelkin_seed_writer binary of a fuzz build. OUT receives
# one folder per target: open_buffer/ (generated GIFs, among them the
# hostile LZW shapes, the GIFs kept in samples/, the peer GIF suite, the
# regression fixtures) and
# file_cache/ (generated operation sequences and that target's regression
# fixtures).
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 SEED_WRITER OUT" >&2; exit 2; }
writer=$1
out=$2
repo=$(cd "$(dirname "$0")/.." && pwd)
peer=${PELKIN_PEER_SUITE_DIR:-$(cmake -P "$repo/cmake/peer-suite.cmake")}

mkdir -p "$out/open_buffer" "$out/file_cache"
"$writer" "$out"

copy_all() {  # copy_all DEST FILES... (missing globs are skipped)
  local dest=$1; shift
  local f
  for f in "$@"; do
    [ -f "$f" ] && cp -f "$f" "$dest/$(basename "$(dirname "$f")")-$(basename "$f")"
  done
  return 0
}
shopt -s nullglob
copy_all "$out/open_buffer" "$repo"/samples/*.gif "$peer"/*.gif \
  "$repo"/tests/regressions/open_buffer/*
copy_all "$out/file_cache" "$repo"/tests/regressions/file_cache/*
echo "corpus: $(ls "$out/open_buffer" | wc -l) open_buffer seeds, $(ls "$out/file_cache" | wc -l) file_cache seeds"
