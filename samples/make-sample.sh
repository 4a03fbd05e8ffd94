#!/usr/bin/env bash
# Rebuilds samples/pelkin-sample.gif and samples/pelkin-optimised.gif with
# the tests' GIF writer. The output is the same byte for byte on every run;
# the CLI tests check the committed files against it.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"${CXX:-c++}" -std=c++17 -O1 -Wall -Wextra -I tests/support \
  samples/make_sample.cpp tests/support/gif_writer.cpp -o "$work/make_sample"
"$work/make_sample" samples/pelkin-sample.gif samples/pelkin-optimised.gif
for f in samples/pelkin-sample.gif samples/pelkin-optimised.gif; do
  echo "wrote $f ($(wc -c < "$f") bytes)"
done
