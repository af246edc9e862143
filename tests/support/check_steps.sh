#!/bin/sh
# Checks what a child that ran start-up reported in LOG: a line "step NAME" as
# each step finished, then "ended" (other lines are left aside). Start-up's
# crash handler ends a crashed process with status 0, so its status alone says
# nothing. Exit status 0 when the report tells exactly STEP... in this order
# and then the end; 1 otherwise, naming the last step reached.
#
#   check_steps.sh LOG [STEP...]
set -eu
[ $# -ge 1 ] || { echo "usage: check_steps.sh LOG [STEP...]" >&2; exit 2; }
log=$1
shift
got=$(sed -n 's/^step //p; s/^ended$/(ended)/p' "$log" | tr '\n' ' ')
want=""
for step in "$@"; do
    want="$want$step "
done
[ "$got" = "$want(ended) " ] && exit 0
reached=none
missing=""
matched=""
for step in "$@"; do
    case "$got" in
        "$matched$step "*) matched="$matched$step " reached="\"$step\"" ;;
        *) missing=$step; break ;;
    esac
done
case "$got" in
    *"(ended) ") ended="" ;;
    *) ended="; it did not say it ended" ;;
esac
echo "check_steps.sh: $log: the last step reached was $reached${missing:+; \"$missing\" did not finish}$ended" \
    "(wanted: $want(ended); reported: ${got:-nothing})" >&2
exit 1
