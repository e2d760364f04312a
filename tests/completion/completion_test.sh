#!/usr/bin/env bash
# The bash completion of the three programs, sourced in a bash of its own and its functions
# called for a table of partial command lines, in a scratch folder with known files and a
# device folder of known serial devices. Then, for each program, the options it completes
# after "--" are those its --help lists.
# Usage: completion_test.sh COMPLETION_FILE BIN_DIR
set -euo pipefail
completion="$(realpath "$1")"
bin="$(realpath "$2")"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
cd "$dir"
mkdir -p runs dev/serial/by-id bare
touch run.job result.log dev/ttyS0 dev/ttyUSB0 bare/ttyS1
ln -s ../../ttyUSB0 dev/serial/by-id/usb-Maker_Adapter-if00-port0
ln -s ../../ttyGONE dev/serial/by-id/usb-Unplugged-if00-port0   # no device behind it
by_id="$dir/dev/serial/by-id/usb-Maker_Adapter-if00-port0"

# The replies to a command line whose last word is being completed, one a line, sorted.
# $1: the device folder; $2: the program; the rest: its words after the program's name.
replies() {
    local dev="$1"
    shift
    bash -c '
        source "$0"
        _orbi_dev="$1"
        shift
        COMP_WORDS=("$@")
        COMP_CWORD=$(($# - 1))
        "_$1"
        if ((${#COMPREPLY[@]})); then printf "%s\n" "${COMPREPLY[@]}"; fi' \
        "$completion" "$dev" "$@" | LC_ALL=C sort
}

failures=0
check() {
    local name="$1" expected="$2" got="$3"
    if [ "$got" != "$expected" ]; then
        printf 'case "%s":\n  expected:\n%s\n  got:\n%s\n' "$name" "$expected" "$got" >&2
        failures=$((failures + 1))
    fi
}

# name | device folder | expected replies ("\n" between) | the program and its words; @D
# stands for the device folder
while IFS='|' read -r name dev expected words; do
    [ -n "$name" ] || continue
    read -r -a argv <<<"${words//@D/$dir/$dev}"
    # A word written '' is the empty word being completed.
    for i in "${!argv[@]}"; do [ "${argv[$i]}" != "''" ] || argv[$i]=""; done
    check "$name" "$(printf '%b' "${expected//@D/$dir/$dev}")" "$(replies "$dir/$dev" "${argv[@]}")"
done <<'CASES'
an option from its start|dev|--port|orbi743 --po
options sharing a start|dev|--list-devices\n--list-ports|orbi743 --list-
every serial device after --port|dev|@D/serial/by-id/usb-Maker_Adapter-if00-port0\n@D/ttyS0\n@D/ttyUSB0|orbi743 --port ''
the devices that begin so after --alt-port|dev|@D/ttyUSB0|orbi743 --alt-port @D/ttyU
a folder without serial/by-id|bare|@D/ttyS1|orbi743 --port ''
--port=DEVICE cut at the = by bash|dev|@D/ttyS0|orbi743 --port = @D/ttyS
--port=DEVICE left one word|dev|--port=@D/ttyS0|orbi743 --port=@D/ttyS
files after --run|dev|run.job\nruns|orbi743 --run ru
files after --log|dev|result.log|orbi743 --log res
files after --trace|dev|bare\ndev\nresult.log\nrun.job\nruns|orbi743 --trace ''
the logs of --report|dev|result.log\nrun.job\nruns|orbi743 --report a.log r
nothing after --timeout|dev||orbi743 --timeout ''
nothing for a word that is no option|dev||orbi743 r
orbimenu's devices|dev|@D/ttyS0|orbimenu --port @D/ttyS
orbimenu's files|dev|result.log|orbimenu --log re
sim743's link path|dev|run.job\nruns|sim743 --link ru
sim743's rates|dev|110\n1200|sim743 --baud 1
sim743's options|dev|--no-pace|sim743 --no
CASES

# The options each program completes after "--" against those its --help lists (the long
# options there: words that begin with "--" and a letter after a blank or at a line's start).
longOptions() { grep -oE -- '(^|[[:space:]])--[a-z][a-z-]*' | tr -d '[:space:]' | sed 's/--/\n--/g' | grep . | LC_ALL=C sort -u; }
for program in orbi743 orbimenu sim743; do
    check "$program's options are those of its --help" \
        "$("$bin/$program" --help | longOptions)" "$(replies "$dir/dev" "$program" -- | LC_ALL=C sort -u)"
done

if [ "$failures" -ne 0 ]; then
    echo "$failures completion cases failed" >&2
    exit 1
fi
