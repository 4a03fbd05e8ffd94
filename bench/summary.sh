#!/usr/bin/env bash
# The class table from benchmark TSV files (pelkin_bench --tsv, or the DLL
# bench program's): per content class, over the files of at least 100000
# output pixels (and every file of the small class), the median, lowest and highest speed against Wuffs in
# place and with copy (Wuffs's time over ours), and the open's median share
# of a full decode on multi-frame files.
#
#   bench/summary.sh label=results.tsv [label=results.tsv ...]
#
# A standard playback TSV (pelkin_bench --standard, <build>-standard.tsv)
# gives its own table instead: per class, the medians of standard playback
# over the six calls (on the files where both show the same pictures; at
# most 1.1 is the target), libnsgif over standard playback (at least 1.5),
# Wuffs with a player's disposal over standard playback (above 1), Wuffs in
# place over the keep-buffer mode (at least 1.5 on placed frames), and the
# lowest of each with its file.
set -euo pipefail
# The median of x[0 .. n-1], for both tables.
median_awk='function med(x, n,   i, j, t) {
  for (i = 0; i < n; i++) for (j = i + 1; j < n; j++) if (x[j] < x[i]) { t = x[i]; x[i] = x[j]; x[j] = t }
  return n % 2 ? x[int(n / 2)] : (x[n / 2 - 1] + x[n / 2]) / 2
}'
if head -n 1 "${1#*=}" | grep -q 'standard_ms'; then
  printf '%-8s %-11s %5s  %-22s %-22s %-22s %-22s\n' build class files "std/six (max)" "nsgif/std (min)" \
    "wcomp/std (min)" "wuffs/keep (min)"
  for arg in "$@"; do
    awk -F'\t' -v label="${arg%%=*}" "$median_awk"'
      function cell(x, n, extreme) { return n ? sprintf("%4.2f (%4.2f)", med(x, n), extreme) : "-" }
      { sub(/\r$/, "") }  # the DLL program writes its TSV with CRLF
      NR == 1 { for (i = 1; i <= NF; i++) col[$i] = i; next }
      $col["pixels"] >= 100000 && $col["standard_ms"] > 0 {
        c = $col["class"]; if (!(c in n)) order[++classes] = c  # in the order the files came
        k = n[c]++
        std = $col["standard_ms"]; keep = $col["keep_ms"]
        ns[c, k] = $col["nsgif_ms"] / std; wc[c, k] = $col["wuffs_composed_ms"] / std
        wk[c, k] = $col["wuffs_ms"] / keep
        if ($col["same"] == 1) { j = m[c]++; sx[c, j] = std / $col["six_ms"] }
      }
      END {
        for (i = 1; i <= classes; i++) {
          c = order[i]
          hs = 0; ln = 1e9; lw = 1e9; lk = 1e9
          for (k = 0; k < n[c]; k++) {
            a[k] = ns[c, k]; b[k] = wc[c, k]; d[k] = wk[c, k]
            if (a[k] < ln) ln = a[k]; if (b[k] < lw) lw = b[k]; if (d[k] < lk) lk = d[k]
          }
          for (k = 0; k < m[c]; k++) { e[k] = sx[c, k]; if (e[k] > hs) hs = e[k] }
          printf "%-8s %-11s %5d  %-22s %-22s %-22s %-22s\n", label, c, n[c], cell(e, m[c], hs), cell(a, n[c], ln),
            cell(b, n[c], lw), cell(d, n[c], lk)
        }
      }' "${arg#*=}"
  done
  exit 0
fi
printf '%-8s %-11s %5s  %-20s  %-20s  %s\n' build class files "in place: med (min-max)" \
  "with copy: med (min-max)" "open % (median)"
for arg in "$@"; do
  awk -F'\t' -v label="${arg%%=*}" "$median_awk"'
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
