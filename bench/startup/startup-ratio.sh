#!/usr/bin/env bash
# Times vxcalc from exec to its main window painted, against a bare Qt window with the same 96
# edit boxes, taking turns so that both see the same machine load, and prints the medians and
# their ratio: once with a sound server (a private PulseAudio with a null sink) and once with the
# sound server's address pointing nowhere. Without DISPLAY it runs itself under a private Xvfb.
#
#   bench/startup/startup-ratio.sh [BUILD_DIR] [RUNS]    (defaults: build/release, 30)
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
runs=${2:-30}
vxcalc=$build/bench/startup/startup_vxcalc
bare=$build/bench/startup/startup_bare
for program in "$vxcalc" "$bare"; do
  [ -x "$program" ] || { echo "missing $program; build the targets startup_vxcalc and startup_bare" >&2; exit 1; }
done

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$build" "$runs"
fi
export QT_QPA_PLATFORM=xcb

# Milliseconds from start to end of one run; a program that does not reach its window fails.
time_one() {
  local start=$EPOCHREALTIME
  timeout 30 "$1" >/dev/null 2>&1 || { echo "$1 did not show its window" >&2; exit 1; }
  local end=$EPOCHREALTIME
  echo "$start $end" | awk '{ printf "%.3f\n", ($2 - $1) * 1000 }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

measure() {
  local label=$1 a=() b=()
  time_one "$bare" >/dev/null
  time_one "$vxcalc" >/dev/null
  for _ in $(seq 1 "$runs"); do
    b+=("$(time_one "$bare")")
    a+=("$(time_one "$vxcalc")")
  done
  local ma mb
  ma=$(printf '%s\n' "${a[@]}" | median)
  mb=$(printf '%s\n' "${b[@]}" | median)
  awk -v l="$label" -v a="$ma" -v b="$mb" -v n="$runs" \
    'BEGIN { printf "%-28s vxcalc %7.1f ms   bare window %7.1f ms   ratio %.2f   (median of %d)\n", l, a, b, a / b, n }'
}

# A sound server of its own, stopped again at the end.
pulse_dir=$(mktemp -d /tmp/vx-startup-pulse.XXXXXX)
stop_pulse() {
  [ -f "$pulse_dir/runtime/pulse/pid" ] && kill "$(cat "$pulse_dir/runtime/pulse/pid")" 2>/dev/null
  rm -rf "$pulse_dir"
}
trap stop_pulse EXIT
server=$(VX_PULSE_DIR=$pulse_dir "$root/scripts/pulse-null-sink.sh") || { echo "could not start PulseAudio" >&2; exit 1; }
PULSE_SERVER=$server measure "with a sound server"
PULSE_SERVER=unix:/nonexistent/vx-no-sound-server measure "without a sound server"
