#!/usr/bin/env bash
# The render benchmarks of two builds of ymplay_bench measured in one run, and the ratio of their
# rates (the new build's x_realtime over the old one's; above 1 is faster).
# Usage: bench/ymplay/compare-builds.sh OLD_BENCH [NEW_BENCH] [FILTER] [ROUNDS]
# The two take turns ROUNDS times (default 5) on the benchmarks FILTER matches (default the
# band-limited one and its worst case); the best rate of each counts, as the best round is the one
# least disturbed by whatever else the machine does. YM_CORPUS is passed on to both.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
old=${1:?name the old build\'s ymplay_bench}
new=${2:-$here/build/release/bench/ymplay/ymplay_bench}
filter=${3:-^BM_RenderBandLimited(WorstCase)?\$}
rounds=${4:-5}
for bench in "$old" "$new"; do
  [ -x "$bench" ] || { echo "no benchmark program at $bench" >&2; exit 2; }
done
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

for ((round = 1; round <= rounds; round++)); do
  for side in old new; do
    bench=$old
    [ "$side" = new ] && bench=$new
    "$bench" --benchmark_filter="$filter" --benchmark_format=csv 2>/dev/null |
      awk -F, -v side="$side" '/^"BM_/ { gsub(/"/, "", $1); print side, $1, $NF }' >>"$out/rates"
  done
done
# The last CSV column is x_realtime; the best of the rounds per build and benchmark.
awk '{ key = $2; if ($3 + 0 > best[$1, key] + 0) best[$1, key] = $3; names[key] = 1 }
     END {
       for (n in names) {
         o = best["old", n]; w = best["new", n]
         if (o > 0 && w > 0) printf "%-60s %12.1f %12.1f %8.2f\n", n, o, w, w / o
         else printf "%-60s %12s %12s %8s\n", n, o ? o : "-", w ? w : "-", "-"
       }
     }' "$out/rates" | LC_ALL=C sort | { printf "%-60s %12s %12s %8s\n" benchmark "old x_real" "new x_real" new/old; cat; }
