#!/usr/bin/env bash
# Runs a command on an X server of its own with a window manager on it, as a
# desktop or a DAW has: starts Xvfb (a 2560 x 1600 screen, or the size given) on
# a free display number, starts openbox on it and waits until openbox has taken
# over the screen, runs the command with DISPLAY set, then stops both. Exits with
# the command's status.
#
# Usage: with-window-manager.sh [--screen <width>x<height>] <command> [arguments...]
set -uo pipefail

usage() {
    echo "usage: $0 [--screen <width>x<height>] <command> [arguments...]" >&2
    exit 2
}

screen="2560x1600"

if [ "${1:-}" = "--screen" ]; then
    [[ "${2:-}" =~ ^[0-9]+x[0-9]+$ ]] || usage
    screen="$2"
    shift 2
fi

[ $# -eq 0 ] && usage

work="$(mktemp -d)"
xvfb_pid=""
openbox_pid=""

stop() {
    [ -n "$openbox_pid" ] && kill "$openbox_pid" 2>/dev/null && wait "$openbox_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap stop EXIT

# Xvfb picks a free display number itself and writes it down once it accepts clients.
exec {display_fd}<> <(:)
Xvfb -displayfd "$display_fd" -screen 0 "${screen}x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!

display=""
for _ in $(seq 100); do
    read -r -t 0.1 -u "$display_fd" display && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
done
exec {display_fd}<&-

if [ -z "$display" ]; then
    echo "with-window-manager: Xvfb did not start" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi
export DISPLAY=":$display"

# openbox runs its start-up command once it manages the screen.
HOME="$work" openbox --sm-disable --startup "touch $work/ready" >"$work/openbox.log" 2>&1 &
openbox_pid=$!

for _ in $(seq 100); do
    [ -e "$work/ready" ] && break
    kill -0 "$openbox_pid" 2>/dev/null || break
    sleep 0.1
done

if [ ! -e "$work/ready" ]; then
    echo "with-window-manager: openbox did not start on $DISPLAY" >&2
    cat "$work/openbox.log" >&2
    exit 1
fi

"$@"
