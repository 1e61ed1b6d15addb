#!/usr/bin/env bash
# Regenerates the README's picture of the window: builds the snapshot tool in the
# Release build and runs it under a virtual X server.
#
#   tools/snapshot-editor.sh [out.png] [scale percent]     (default docs/editor.png, 100)
source "$(dirname "$0")/../scripts/common.sh"

OUT="${1:-$ROOT/docs/editor.png}"
SCALE="${2:-100}"

cmake -S "$ROOT" -B "$ROOT/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$ROOT/build" --parallel "$JOBS" --target quoril-snapshot-editor
xvfb-run -a "$ROOT/build/tools/quoril-snapshot-editor" "$OUT" "$SCALE"
