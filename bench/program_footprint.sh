#!/usr/bin/env bash
# The real program's footprint in auto-swipe mode with no card on the reader: processor time per
# tick (a no-card cycle and the idle time around it) and resident memory, on a private X server.
# Usage: bench/program_footprint.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=$1
seconds=${2:-20}
work=$(mktemp -d)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp -noreset >"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
# The program must poll on this private server, not on a Wayland desktop the script runs from.
unset WAYLAND_DISPLAY
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
openbox >/dev/null 2>&1 &
pids+=($!)
mkdir -p "$work/program/dosdevices"
cp "$build/app/qt/cardwedge" "$work/program/"
"$build/sim/cardwedge-sim" --link "$work/program/dosdevices/com3" --log /dev/null </dev/null >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -L "$work/program/dosdevices/com3" ] && break; sleep 0.1; done
"$work/program/cardwedge" >/dev/null 2>&1 &
program=$!
pids+=($program)
sleep 3  # start-up done, polling

ticks_per_second=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$program/stat"; }
before=$(cpu_ticks)
sleep "$seconds"
after=$(cpu_ticks)
rss_kib=$(awk '/^VmRSS/ {print $2}' "/proc/$program/status")
python3 - "$before" "$after" "$ticks_per_second" "$seconds" "$rss_kib" <<'PY'
import sys
before, after, hz, seconds, rss = (float(v) for v in sys.argv[1:])
ticks = seconds * 2  # one cycle every 500 ms, 250 ms each without a card: ~2 per second
cpu_ms = (after - before) / hz * 1000
print(f"program, no card, {seconds:.0f} s: {cpu_ms:.0f} ms processor time, "
      f"{cpu_ms / ticks:.2f} ms per tick (cycle and idle), {cpu_ms / seconds / 10:.2f} % of one core; "
      f"resident memory {rss / 1024:.1f} MiB")
PY
