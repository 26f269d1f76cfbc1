#!/bin/bash
# The Wine environment of the Windows tests.
#
#   wine_env.sh start STATE LOADER KEEPER [SERVER [LOGPIXELS]]
#                                          fresh prefix, own X display, persistent wineserver,
#                                          keeper. SERVER is xvfb (the default: one monitor of
#                                          800x600), xvfb:WxH (one monitor of that size) or
#                                          xorg-dummy (Xorg with the dummy driver, whose outputs
#                                          xrandr can turn into several monitors; it starts with
#                                          DUMMY0 alone at 800x600 and DUMMY1 off; needs root).
#                                          LOGPIXELS is the prefix's DPI (HKCU\Control
#                                          Panel\Desktop LogPixels; 96 when not set), which every
#                                          program started afterwards reads when it starts
#   wine_env.sh stop STATE                 ends all of them (only this environment's own processes)
#   wine_env.sh run STATE LOADER PROGRAM...  runs PROGRAM under Wine in that environment
#   wine_env.sh shell STATE CMD...         runs a Linux command (xdotool, import) with its DISPLAY
#                                          and prefix
#   wine_env.sh list-prefix STATE          makes the display-less prefix that tests are listed in
#                                          (a build step before gtest's discovery), unless made
#
# LOADER is the Wine loader of the programs' bitness (wine or wine64).
# STATE is a folder of the build tree; STATE/env holds the environment while it is up. When it is
# not up (gtest's discovery at build time), run uses a display-less prefix, which is enough to
# list the tests: the one of the state TOVAN_WINE_LIST_STATE names, or else of STATE.
#
# Making a prefix runs Wine's whole set-up, 10 to 20 s, and on a loaded machine now and then
# wineboot never returns. So each attempt has a time limit, and the build makes the listing prefix
# in a step of its own: a discovery's time limit then covers only the listing.
set -u

cmd=$1
state=$2
shift 2
envfile=$state/env

log() { echo "wine_env: $*" >&2; }

# Polls COMMAND until it succeeds or SECONDS pass.
wait_for() {
    local seconds=$1
    shift
    local end=$((SECONDS + seconds))
    until "$@" >/dev/null 2>&1; do
        ((SECONDS < end)) || return 1
        sleep 0.1
    done
}

stop_env() {
    [ -f "$envfile" ] || return 0
    # shellcheck disable=SC1090
    . "$envfile"
    wineserver -k >/dev/null 2>&1
    timeout 20 wineserver -w >/dev/null 2>&1
    if [ -n "${TOVAN_X_PID:-}" ] && kill -0 "$TOVAN_X_PID" 2>/dev/null; then
        kill "$TOVAN_X_PID"
        wait_for 10 bash -c "! kill -0 $TOVAN_X_PID"
    fi
    rm -f "$envfile"
    rm -rf "$WINEPREFIX"
}

write_env() {
    cat >"$envfile.new" <<EOF
export WINEPREFIX='$1'
export DISPLAY='$2'
export WINEDEBUG='-all'
export WINEDLLOVERRIDES='mscoree,mshtml='
export LC_ALL=C.UTF-8
TOVAN_X_PID=$3
EOF
    mv "$envfile.new" "$envfile"
}

# Wine sets a new prefix up with helper processes of both bitnesses. Now and then starting one
# of them fails (more often on a loaded machine), and the prefix is left without its 32-bit
# system files: from then on every 32-bit program dies with "could not load kernel32.dll".
# wineboot may still say it succeeded, so a prefix counts as made only with both kernel32 files.
prefix_complete() {
    local windows=$WINEPREFIX/drive_c/windows
    [ -f "$windows/system32/kernel32.dll" ] && [ -f "$windows/syswow64/kernel32.dll" ]
}

# Makes a prefix in BASE-1, or BASE-2 or BASE-3 when the one before failed (a new folder each
# time: a name used again could meet the last server while it is still going away), and exports
# WINEPREFIX. With "persistent" the prefix's persistent server starts first and stays up; without
# it, it returns once Wine has let go of the prefix.
make_prefix() {
    local base=$1 persistent=${2:-} attempt
    for attempt in 1 2 3; do
        export WINEPREFIX=$base-$attempt
        # The persistent server and everything Wine starts in the background get no stdio of
        # ours: ctest waits for a test's output pipe to close, and they would hold it open. The
        # folder exists before the server starts, since the server's socket is keyed to it.
        mkdir -p "$WINEPREFIX"
        [ -n "$persistent" ] && setsid wineserver -p </dev/null >/dev/null 2>&1
        if timeout 90 wineboot -i </dev/null >"$state/wineboot.log" 2>&1; then
            [ -n "$persistent" ] || timeout 60 wineserver -w >/dev/null 2>&1
            prefix_complete && return 0
        fi
        log "making the Wine prefix failed (attempt $attempt):"
        cat "$state/wineboot.log" >&2
        wineserver -k >/dev/null 2>&1
        timeout 20 wineserver -w >/dev/null 2>&1
        rm -rf "$WINEPREFIX"
    done
    return 1
}

# Xorg with the dummy driver (tests/xorg_dummy.conf, shared with the X11 saver's tests on
# several monitors).
xorg_config=$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/../xorg_dummy.conf

# Starts the X server; sets display (":N") and pid. Either server takes the first free display
# number itself and writes it to the file once it accepts connections. Trying numbers from here
# could take one that another run's server gets at the same moment, and then talk to that server.
start_x_server() {
    local server=$1
    : >"$state/display"
    case $server in
    xvfb | xvfb:*)
        local size=800x600
        [ "$server" = xvfb ] || size=${server#xvfb:}
        setsid Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$state/display" \
            </dev/null >"$state/x.log" 2>&1 &
        pid=$! ;;
    xorg-dummy)
        if [ "$(id -u)" != 0 ]; then
            log "Xorg with the dummy driver must be started as root"
            return 1
        fi
        # It shares the console's virtual terminal and never switches it.
        setsid Xorg -displayfd 3 -config "$xorg_config" -noreset -nolisten tcp -novtswitch \
            -sharevts -logfile "$state/xorg.log" 3>"$state/display" \
            </dev/null >"$state/x.log" 2>&1 &
        pid=$! ;;
    *)
        log "unknown X server $server"
        return 1 ;;
    esac
    if wait_for 20 grep -q '[0-9]' "$state/display"; then
        display=:$(tr -dc 0-9 <"$state/display")
    fi
    if [ -z "$display" ] || ! xdpyinfo -display "$display" >/dev/null 2>&1; then
        log "$server did not start:"
        cat "$state/x.log" >&2
        [ -f "$state/xorg.log" ] && grep '(EE)' "$state/xorg.log" >&2
        kill "$pid" 2>/dev/null
        return 1
    fi
    # DUMMY1 is switched on once and off again before Wine starts: an output that was never on
    # is disconnected, and Wine processes that were running when it first came on were seen to
    # miss that monitor (processes started later saw it).
    if [ "$server" = xorg-dummy ] && ! {
        xrandr -display "$display" --output DUMMY0 --mode 800x600 --pos 0x0 --primary &&
            xrandr -display "$display" --addmode DUMMY1 640x480 &&
            xrandr -display "$display" --output DUMMY1 --mode 640x480 --right-of DUMMY0 &&
            xrandr -display "$display" --output DUMMY1 --off
    }; then
        log "xrandr could not lay out the outputs DUMMY0 and DUMMY1"
        kill "$pid" 2>/dev/null
        return 1
    fi
}

start_env() {
    local loader=$1 keeper=$2 server=${3:-xvfb} logpixels=${4:-}
    stop_env
    mkdir -p "$state"
    rm -rf "$state"/prefix-* "$state/xorg.log"

    local display="" pid=""
    start_x_server "$server" || return 1

    # A new folder each run, for the same reason as in make_prefix. The environment is written
    # first, so that a stop ends the display even when no prefix can be made.
    local base
    base=$state/prefix-$(date +%s%N)
    write_env "$base-1" "$display" "$pid"
    # shellcheck disable=SC1090
    . "$envfile"
    make_prefix "$base" persistent || return 1
    write_env "$WINEPREFIX" "$display" "$pid"
    # Without a window manager, Wine waits 2 s for every destroyed top-level window unless the
    # X11 driver leaves the windows unmanaged.
    "$loader" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
    if [ -n "$logpixels" ]; then
        "$loader" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$logpixels" /f \
            </dev/null >/dev/null 2>&1
    fi
    setsid "$loader" "$keeper" </dev/null >/dev/null 2>&1 &
    log "up: WINEPREFIX=$WINEPREFIX DISPLAY=$DISPLAY"
}

# The display-less prefix that tests are listed in, made once per build tree; the file
# "list-ready" names it. One caller makes it while the others wait for the lock. flock holds the
# lock itself (-o): a Wine process started under it, which can outlive its caller, never inherits
# the lock and so never keeps the others waiting.
list_prefix() {
    mkdir -p "$state"
    flock -o "$state/list.lock" "$0" make-list-prefix "$state"
}

# Wine as the listing runs it: no display, no debug output, no .NET or browser installers.
listing_wine_env() {
    export WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
    unset DISPLAY
}

case $cmd in
start)
    start_env "$1" "$2" "${3:-}" "${4:-}" ;;
stop)
    stop_env ;;
run)
    loader=$1
    shift
    if [ -f "$envfile" ]; then
        # shellcheck disable=SC1090
        . "$envfile"
    else
        state=${TOVAN_WINE_LIST_STATE:-$state}
        list_prefix || exit 1
        listing_wine_env
        WINEPREFIX=$(cat "$state/list-ready")
        export WINEPREFIX
    fi
    exec "$loader" "$@" ;;
list-prefix)
    list_prefix ;;
make-list-prefix)
    # Only under list_prefix's lock.
    listing_wine_env
    if [ -f "$state/list-ready" ] && WINEPREFIX=$(cat "$state/list-ready") prefix_complete; then
        exit 0
    fi
    rm -rf "$state"/list-prefix-* "$state/list-ready"
    make_prefix "$state/list-prefix" || { log "no Wine prefix to list the tests in"; exit 1; }
    echo "$WINEPREFIX" >"$state/list-ready" ;;
shell)
    # shellcheck disable=SC1090
    . "$envfile"
    exec "$@" ;;
*)
    log "unknown command $cmd"; exit 2 ;;
esac
