# bash completion for orbi743, orbimenu and sim743: their options, the serial devices of this
# machine after --port and --alt-port, files after the options that name one, and the logs of
# orbi743 --report. It needs nothing of the bash-completion package; installed there under each
# program's name, it is loaded when one of them is completed first.

# The folder the serial devices are looked for in (a test points it elsewhere).
_orbi_dev=/dev

# The serial devices that exist: their stable names, then the ttys.
_orbi_serial_devices() {
    local device
    for device in "$_orbi_dev"/serial/by-id/* "$_orbi_dev"/tty*; do
        [[ -e $device ]] && printf '%s\n' "$device"
    done
}

# The word being completed and the one before it, with "--opt=value" taken apart as the two
# words "--opt" and "value" (bash cuts it at the "=" or not, as COMP_WORDBREAKS says). Where
# bash left it one word, its replies must be whole words too: `prefix` is "--opt=".
_orbi_words() {
    cur=${COMP_WORDS[COMP_CWORD]}
    prefix=
    prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    if [[ $cur == = ]]; then
        cur=
    elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    elif [[ $cur == --*=* ]]; then
        prev=${cur%%=*}
        prefix=$prev=
        cur=${cur#*=}
    fi
}

# The words of $1 (options, devices: none holds a blank) that begin with the word completed.
_orbi_reply_words() {
    local IFS=$' \t\n'
    COMPREPLY=($(compgen -P "$prefix" -W "$1" -- "$cur"))
}

# The files and folders whose names begin with the word completed (blanks in names kept).
_orbi_reply_files() {
    compopt -o filenames 2>/dev/null
    local IFS=$'\n'
    COMPREPLY=($(compgen -P "$prefix" -f -- "$cur"))
}

# Completes the value of option `prev` for a program whose serial-device options are the
# words of $1 and whose file options those of $2; false when `prev` takes no such value.
_orbi_value() {
    local option
    for option in $1; do
        if [[ $prev == "$option" ]]; then
            _orbi_reply_words "$(_orbi_serial_devices)"
            return 0
        fi
    done
    for option in $2; do
        if [[ $prev == "$option" ]]; then
            _orbi_reply_files
            return 0
        fi
    done
    return 1
}

_orbi743() {
    local cur prev prefix
    COMPREPLY=()
    _orbi_words
    _orbi_value "--port --alt-port" "--trace --log --run --serial-file --svg" && return 0
    case $prev in
    --timeout | --serial) return 0 ;;
    esac
    if [[ $cur == -* ]]; then
        _orbi_reply_words "--port --alt-port --trace --log --run --timeout --keep-going --repeat
--serial --serial-file --no-bell --quiet --verbose --list-ports --list-devices --report --csv
--svg --help --version"
        return 0
    fi
    # The words after --report are the logs it reads.
    local word
    for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
        if [[ $word == --report ]]; then
            _orbi_reply_files
            return 0
        fi
    done
}

_orbimenu() {
    local cur prev prefix
    COMPREPLY=()
    _orbi_words
    _orbi_value "--port --alt-port" "--trace --log" && return 0
    [[ $cur == -* ]] && _orbi_reply_words "--port --alt-port --trace --log --help --version"
    return 0
}

_sim743() {
    local cur prev prefix
    COMPREPLY=()
    _orbi_words
    _orbi_value "" "--link --log --control" && return 0
    case $prev in
    --baud)
        _orbi_reply_words "110 300 600 1200 2400 4800 9600"
        return 0
        ;;
    --ram-size | --think-ms | --op-us-per-kb | --socket | --device | --mask | --firmware | --setup-record)
        return 0
        ;;
    esac
    [[ $cur == -* ]] && _orbi_reply_words "--link --ram-size --baud --think-ms --op-us-per-kb
--socket --device --mask --firmware --setup-record --no-pace --silent --log --control --help
--version"
    return 0
}

complete -F _orbi743 orbi743
complete -F _orbimenu orbimenu
complete -F _sim743 sim743
