#!/usr/bin/env bash
# Peak memory of reading and saving a large setting file, as a ratio to the file's size, with
# cardwedge-cli of the given build. The goal: near one copy of the file, whatever its size.
# Usage: bench/setting_file_memory.sh BUILD_DIR [MEGABYTES]
set -euo pipefail
build=$1
megabytes=${2:-50}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build/cli/cardwedge-cli" "$work/"
idle_kb=$(/usr/bin/time -f %M "$work/cardwedge-cli" port 2>&1 >/dev/null)

# Comment lines up front and the port last: every byte is looked at, and a save keeps them all.
python3 - "$work/sserver.ini" "$megabytes" <<'PY'
import sys
path, megabytes = sys.argv[1], int(sys.argv[2])
line = b"; " + b"x" * 76 + b"\r\n"
with open(path, "wb") as out:
    out.write(b"[server]\r\n")
    out.write(line * (megabytes * 1024 * 1024 // len(line)))
    out.write(b"port=4\r\n")
PY
size_kb=$(($(stat -c %s "$work/sserver.ini") / 1024))
read_kb=$(/usr/bin/time -f %M "$work/cardwedge-cli" port 2>&1 >/dev/null)
save_kb=$(/usr/bin/time -f %M "$work/cardwedge-cli" port 5 2>&1 >/dev/null)
grep -q '^port=5' "$work/sserver.ini"
printf '%-8s%12s%14s%8s\n' "" "peak KiB" "over idle KiB" "ratio"
for what in read save; do
  peak_var=${what}_kb
  peak=${!peak_var}
  printf '%-8s%12d%14d%8.2f\n' "$what" "$peak" $((peak - idle_kb)) \
    "$(python3 -c "print(($peak - $idle_kb) / $size_kb)")"
done
echo "(file $size_kb KiB; the program alone $idle_kb KiB)"
