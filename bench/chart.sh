#!/usr/bin/env bash
# Draws the benchmark's summary as a bar chart: for each content class and
# each build, the median over the files of at least 100000 output pixels
# (smaller ones time fixed costs; the small class counts all its files) of
# the speed against Wuffs in place and with copy (Wuffs's time over ours: above 1 we are faster), with lines at 1.0 and at 1.25.
#
#   bench/chart.sh out.png label=results.tsv [label=results.tsv ...]
#
# The TSV files are those pelkin_bench --tsv writes (or the Windows bench
# program's, which has the same columns). Needs ImageMagick's convert.
set -euo pipefail
png=$1
shift
classes=(full single interlaced placed small)
builds=()
declare -A value
for arg in "$@"; do
  label=${arg%%=*}
  file=${arg#*=}
  builds+=("$label")
  for class in "${classes[@]}"; do
    # Median over the class's files of wuffs/ours and wuffs-copy/ours.
    read -r inplace copy < <(awk -F'\t' -v c="$class" '
      BEGIN { n = 0 }
      NR > 1 && $2 == c && $6 > 0 && ($5 >= 100000 || c == "small") { a[n] = $7 / $6; b[n] = $8 / $6; n++ }
      function med(x, n,   i, j, t) {
        for (i = 0; i < n; i++) for (j = i + 1; j < n; j++) if (x[j] < x[i]) { t = x[i]; x[i] = x[j]; x[j] = t }
        return n % 2 ? x[int(n / 2)] : (x[n / 2 - 1] + x[n / 2]) / 2
      }
      END { if (n) printf "%.3f %.3f\n", med(a, n), med(b, n); else print "0 0" }' "$file")
    value[$label,$class,in]=$inplace
    value[$label,$class,copy]=$copy
  done
done

width=960 height=460 left=60 top=50 bottom=380
scale=3.5   # the top of the axis
bar=18
group=$(( (width - left - 20) / ${#classes[@]} ))
y_of() { awk -v v="$1" -v s="$scale" -v t="$top" -v b="$bottom" 'BEGIN { if (v > s) v = s; printf "%d", b - (b - t) * v / s }'; }
draw=()
draw+=(-fill none -stroke '#999999' -draw "line $left,$(y_of 1.0) $((width - 10)),$(y_of 1.0)")
draw+=(-stroke '#cc3333' -draw "line $left,$(y_of 1.25) $((width - 10)),$(y_of 1.25)")
draw+=(-stroke black -draw "line $left,$top $left,$bottom" -draw "line $left,$bottom $((width - 10)),$bottom")
draw+=(-stroke none -fill black)
for tick in 0.5 1.0 1.25 1.5 2.0 2.5 3.0 3.5; do
  draw+=(-draw "text 18,$(( $(y_of "$tick") + 4 )) '${tick}x'")
done
colours=('#1f5fa8' '#7fb0e0' '#2e8b57' '#98d7a5' '#a0522d' '#e8b48c')
ci=0
for class in "${classes[@]}"; do
  x0=$(( left + 20 + ci * group ))
  draw+=(-fill black -draw "text $((x0 + 10)),$((bottom + 22)) '$class'")
  bi=0
  for label in "${builds[@]}"; do
    for form in in copy; do
      v=${value[$label,$class,$form]}
      k=$(( bi * 2 )); [ "$form" = copy ] && k=$((k + 1))
      x=$(( x0 + k * (bar + 2) ))
      y=$(y_of "$v")
      draw+=(-fill "${colours[$((k % ${#colours[@]}))]}" -draw "rectangle $x,$y $((x + bar)),$bottom")
      draw+=(-fill black -pointsize 10 -draw "text $x,$((y - 4)) '$(printf %.2f "$v")'" -pointsize 13)
    done
    bi=$((bi + 1))
  done
  ci=$((ci + 1))
done
# Legend.
lx=$left
bi=0
for label in "${builds[@]}"; do
  for form in in copy; do
    k=$(( bi * 2 )); [ "$form" = copy ] && k=$((k + 1))
    name="$label, Wuffs $([ "$form" = in ] && echo 'in place' || echo 'with copy')"
    draw+=(-fill "${colours[$((k % ${#colours[@]}))]}" -draw "rectangle $lx,$((bottom + 40)) $((lx + 12)),$((bottom + 52))")
    draw+=(-fill black -draw "text $((lx + 16)),$((bottom + 51)) '$name'")
    lx=$((lx + 200))
    if [ $lx -gt $((width - 200)) ]; then lx=$left; bottom=$((bottom + 18)); fi
  done
  bi=$((bi + 1))
done
convert -size "${width}x$((height + 20))" xc:white -font DejaVu-Sans -pointsize 13 \
  -fill black -draw "text $left,28 'Median speed against Wuffs by content (Wuffs time / our time; red line: 1.25x target)'" \
  "${draw[@]}" "$png"
