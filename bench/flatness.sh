#!/usr/bin/env bash
# The cost per output pixel against the size, from a benchmark TSV of the
# flat/even-NNNN.gif series (the same detail at every size), for this
# library and for Wuffs in place; then the largest over the smallest.
#   bench/flatness.sh results.tsv
set -euo pipefail
awk -F'\t' '
  NR == 1 { next }
  {
    ours = $6 * 1e6 / $5; wuffs = $7 * 1e6 / $5
    printf "%-16s %9d px  %6.2f ns/px  Wuffs %6.2f ns/px\n", $1, $5, ours, wuffs
    if (n == 0 || ours < lo) lo = ours
    if (n == 0 || ours > hi) hi = ours
    if (n == 0 || wuffs < wlo) wlo = wuffs
    if (n == 0 || wuffs > whi) whi = wuffs
    ++n
  }
  END { if (n) printf "largest / smallest cost per pixel: %.2f (Wuffs %.2f)\n", hi / lo, whi / wlo }
' "$1"
