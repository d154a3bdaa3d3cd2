#!/usr/bin/env bash
# Starts a private PulseAudio server with a null sink "vx_null" for the sound tests, unless one
# already answers, and prints its address (for PULSE_SERVER). Every step is bounded in time, so a
# machine without a working PulseAudio makes this fail quickly instead of hanging.
# The sink's monitor "vx_null.monitor" records what was played.
set -u

dir=${VX_PULSE_DIR:-/tmp/vx-pulse-$(id -u)}
server="unix:$dir/runtime/pulse/native"
mkdir -p "$dir/runtime" "$dir/home" || exit 1
chmod 700 "$dir/runtime"
export XDG_RUNTIME_DIR="$dir/runtime" HOME="$dir/home" PULSE_SERVER="$server"

answers() { timeout 5 pactl info >/dev/null 2>&1 && timeout 5 pactl list short sinks 2>/dev/null | grep -q vx_null; }

if ! answers; then
  command -v pulseaudio >/dev/null || { echo "pulseaudio is not installed" >&2; exit 1; }
  # -n: none of the system's default modules; as root PulseAudio warns but runs as this user.
  timeout 20 pulseaudio -D -n --exit-idle-time=-1 --disallow-exit --use-pid-file=true \
    --log-target="file:$dir/pulse.log" \
    --load="module-native-protocol-unix auth-anonymous=1" \
    --load="module-null-sink sink_name=vx_null rate=44100 channels=2" \
    --load="module-always-sink" >/dev/null 2>&1 || true
  for _ in $(seq 1 50); do
    answers && break
    sleep 0.1
  done
  answers || { echo "PulseAudio did not start; see $dir/pulse.log" >&2; exit 1; }
fi
timeout 5 pactl set-default-sink vx_null >/dev/null 2>&1 || true
echo "$server"
