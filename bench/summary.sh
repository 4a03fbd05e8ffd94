#!/usr/bin/env bash
# The class table from benchmark TSV files (pelkin_bench --tsv, or the DLL
# bench program's): per content class, over the files of at least 100000
# output pixels (and every file of the small class), the median, lowest and highest speed against Wuffs in
# place and with copy (Wuffs's time over ours), and the open's median share
# of a full decode on multi-frame files.
#
#   bench/summary.sh label=results.tsv [label=results.tsv ...]
set -euo pipefail
printf '%-8s %-11s %5s  %-20s  %-20s  %s\n' build class files "in place: med (min-max)" \
  "with copy: med (min-max)" "open % (median)"
for arg in "$@"; do
  awk -F'\t' -v label="${arg%%=*}" '
    function med(x, n,   i, j, t) {
      for (i = 0; i < n; i++) for (j = i + 1; j < n; j++) if (x[j] < x[i]) { t = x[i]; x[i] = x[j]; x[j] = t }
      return n % 2 ? x[int(n / 2)] : (x[n / 2 - 1] + x[n / 2]) / 2
    }
    BEGIN { split("full single interlaced placed small", order, " ") }
    NR > 1 && $6 > 0 && ($5 >= 100000 || $2 == "small") {
      c = $2; k = n[c]++
      a[c, k] = $7 / $6; b[c, k] = $8 / $6; o[c, k] = 100 * $9 / $6
    }
    END {
      for (i = 1; i <= 5; i++) {
        c = order[i]; m = n[c]; if (!m) continue
        lo = 1e9; hi = 0; lo2 = 1e9; hi2 = 0
        for (k = 0; k < m; k++) {
          x[k] = a[c, k]; y[k] = b[c, k]; z[k] = o[c, k]
          if (x[k] < lo) lo = x[k]; if (x[k] > hi) hi = x[k]
          if (y[k] < lo2) lo2 = y[k]; if (y[k] > hi2) hi2 = y[k]
        }
        printf "%-8s %-11s %5d  %4.2f (%4.2f-%4.2f)      %4.2f (%4.2f-%4.2f)      %4.1f\n", label, c, m,
          med(x, m), lo, hi, med(y, m), lo2, hi2, med(z, m)
      }
    }' "${arg#*=}"
done
