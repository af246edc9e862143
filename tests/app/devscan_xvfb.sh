#!/bin/sh
# Starts the program under Xvfb, in a network namespace of its own (it searches
# the LAN as soon as its window opens) and with settings of its own; waits for
# its window titled with text 0, closes it as a window manager would, and
# expects the program to end by itself with exit status 0 and without a crash:
# its crash handler ends a crashed program with status 0 too, leaving a dump
# beside the program (or, when it cannot write one, its message on stderr).
#
#   devscan_xvfb.sh PROGRAM TITLE CLOSE_WINDOW_PY
#
# Exit status 77 means "cannot run here" (skip).
set -eu

if [ "${1:-}" = --inner ]; then
    program=$2 title=$3 closer=$4
    # In the settings folder of this run, which the outer script removes.
    started=$APPDATA/started errors=$APPDATA/stderr
    : >"$started"
    crashed() {
        cat "$errors" >&2
        dumps=$(find "$(dirname "$program")" -maxdepth 1 -name "$(basename "$program")_[0-9]*.dmp" -newer "$started")
        [ -z "$dumps" ] && ! grep -q -e '-----------MiniDumper-----------' "$errors" && return 1
        echo "devscan_xvfb: the program crashed ${dumps:+(}$dumps${dumps:+)}" >&2
    }
    "$program" 2>"$errors" &
    pid=$!
    if ! python3 "$closer" "$title" 30; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" || true
        crashed || true
        exit 1
    fi
    waited=0
    while kill -0 "$pid" 2>/dev/null && [ "$waited" -lt 300 ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
    if kill -0 "$pid" 2>/dev/null; then
        echo "devscan_xvfb: the program did not end after its window was closed" >&2
        kill -9 "$pid"
        crashed || true
        exit 1
    fi
    status=0
    wait "$pid" || status=$?
    echo "devscan_xvfb: the program ended with $status"
    if crashed; then
        exit 1
    fi
    exit "$status"
fi

[ $# -eq 3 ] || { echo "usage: devscan_xvfb.sh PROGRAM TITLE CLOSE_WINDOW_PY" >&2; exit 2; }
command -v xvfb-run >/dev/null 2>&1 || { echo "devscan_xvfb: no xvfb-run; skipping" >&2; exit 77; }
unshare -n true 2>/dev/null || { echo "devscan_xvfb: cannot make a network namespace; skipping" >&2; exit 77; }

settings=$(mktemp -d)
trap 'rm -rf "$settings"' EXIT
export APPDATA="$settings" QT_QPA_PLATFORM=xcb
unshare -n sh -c 'ip link set lo up && exec xvfb-run -a -s "-screen 0 1280x1024x24" "$@"' devscan_xvfb \
    sh "$0" --inner "$1" "$2" "$3"
