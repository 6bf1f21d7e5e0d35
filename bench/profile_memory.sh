#!/usr/bin/env bash
# Memory of a run over a huge profile: the reader keeps one line at a time,
# so the peak must follow the longest line, not the size of the file.
#   bench/profile_memory.sh [BUILD_DIR [MEGABYTES]]   (default: build 512)
# Prints the peak resident size and fails above 64 MiB.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
megabytes=${2:-512}
limit_kib=$((64 * 1024))

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
: >"$dir/Vantrel.ini"
{
  printf 'IP-Addr....: 127.0.0.1\r\nSPS-Rack...: 0\r\n'
  # A long line of 4 MiB, then counter lines outside the window up to the size.
  head -c $((4 * 1024 * 1024)) /dev/zero | tr '\0' 'x'
  printf '\r\n'
  (yes '* Z999: a counter outside the window;pcs;Bcd' || true) | head -c $((megabytes * 1024 * 1024))
  printf '\r\nSPS-Rack...: 0\r\n'
} >"$dir/Big.Prf"

# No SPS-Slot: the run ends with Error 1007 right after reading the profile.
peak_kib=$(cd "$dir" && /usr/bin/time -f '%M' "$OLDPWD/$build_dir/bin/vantrel" Big.Prf Strt=0,No=4 \
  2>&1 >/dev/null | tail -n 1)
echo "profile of $(du -m "$dir/Big.Prf" | cut -f1) MiB: peak resident size ${peak_kib} KiB"
[ "$peak_kib" -le "$limit_kib" ]
