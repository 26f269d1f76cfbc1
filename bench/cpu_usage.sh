#!/bin/bash
# CPU that the savers burn on a 1920x1080x24 Xvfb: `tovan -root`, and `tovan.scr /s` and
# `tovan64.scr /s` under Wine; and `tovan-wayland` on a 1920x1080 output of sway's headless backend
# (pixman renderer, run as the user nobody, since sway refuses root). For each case it starts its
# own Xvfb or sway (and, for Wine, a fresh prefix with its own wineserver), starts the saver, waits
# out a warm-up, then reads utime+stime from /proc/PID/stat of the saver, of Xvfb or sway and of
# wineserver over the measuring time. Each case runs
# RUNS times with a fresh saver; it prints the median, as a percentage of one core, one line a case,
# with the median of the saver's wakeups a second (how often it slept and was woken again).
#
#   bench/cpu_usage.sh [CASE...]     CASE: tovan, tovan.scr, tovan64.scr, tovan-wayland
#                                    (default: all four); tovan@S runs tovan -root -scale S;
#                                    tovan-covered runs tovan -root under a window (xmessage)
#                                    over the whole screen, where it should rest;
#                                    tovan.scr@DPI or tovan64.scr@DPI runs it with the prefix's
#                                    LogPixels set to DPI (192: picture scale 2);
#                                    tovan-wayland@S gives sway's output scale S, and
#                                    tovan-wayland-hidden[@S] measures it with another
#                                    workspace shown; tovan-wayland-other[@S] runs the build
#                                    $TOVAN_WAYLAND_OTHER instead (an older one, side by side)
#
# Cases run in the order given, so picture scales 1 and 2 are measured side by side on a 4K
# screen, alternately, in one run with
#   SIZE=3840x2160x24 bench/cpu_usage.sh tovan@1 tovan@2 tovan@1 tovan@2
#   SIZE=3840x2160x24 bench/cpu_usage.sh tovan.scr@96 tovan.scr@192 tovan.scr@96 tovan.scr@192
#
# Environment: TOVAN (default build/app/xsaver/tovan, else build/native/xsaver/tovan),
# TOVAN_WAYLAND (build/app/wayland/tovan-wayland, else build/native/wayland/tovan-wayland),
# TOVAN_WAYLAND_OTHER (none), TOVAN_SCR (build/mingw-i686/shell/tovan.scr), TOVAN64_SCR (build/mingw-x86_64/shell/tovan64.scr),
# SECONDS_MEASURED (10), WARMUP_SECONDS (5), RUNS (3), SIZE (1920x1080x24); VERBOSE=1 names the
# process measured; PERF_OUT=path also records a perf profile (cpu-clock, call graphs) of the
# saver, Xvfb and wineserver over each measured time, into path.CASE (read it with perf report).
# It ends only the processes it started, by their pids (and `wineserver -k` in its own prefix).
set -u

root=$(cd "$(dirname "$0")/.." && pwd)
measured=${SECONDS_MEASURED:-10}
warmup=${WARMUP_SECONDS:-5}
runs=${RUNS:-3}
size=${SIZE:-1920x1080x24}
hz=$(getconf CLK_TCK)

if [ -z "${TOVAN:-}" ]; then
    TOVAN=$root/build/app/xsaver/tovan
    [ -x "$TOVAN" ] || TOVAN=$root/build/native/xsaver/tovan
fi
if [ -z "${TOVAN_WAYLAND:-}" ]; then
    TOVAN_WAYLAND=$root/build/app/wayland/tovan-wayland
    [ -x "$TOVAN_WAYLAND" ] || TOVAN_WAYLAND=$root/build/native/wayland/tovan-wayland
fi
TOVAN_SCR=${TOVAN_SCR:-$root/build/mingw-i686/shell/tovan.scr}
TOVAN64_SCR=${TOVAN64_SCR:-$root/build/mingw-x86_64/shell/tovan64.scr}

work=$(mktemp -d /tmp/tovan-cpu-XXXXXX)
chmod 755 "$work"  # sway's user reads its config there
xvfb_pid=""
server_name=Xvfb
wineserver_pid=""
saver_pid=""
case_name=""

log() { echo "cpu_usage: $*" >&2; }

# utime + stime of a process in clock ticks (all its threads); empty when it is gone.
ticks() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
    # The fields after the command name, which may hold spaces and parentheses.
    set -- ${stat##*) }
    echo $((${12} + ${13}))
}

# Times the process has slept and been woken (voluntary context switches, all its threads).
wakeups() {
    cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches/ { n += $2 } END { print n + 0 }'
}

now_ns() { date +%s%N; }

stop_pid() {
    local pid=$1 i
    [ -n "$pid" ] || return 0
    kill "$pid" 2>/dev/null || return 0
    for i in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null
}

stop_saver() {
    stop_pid "$saver_pid"
    wait "$saver_pid" 2>/dev/null
    saver_pid=""
}

stop_wine() {
    if [ -n "${WINEPREFIX:-}" ]; then
        wineserver -k >/dev/null 2>&1
        timeout 20 wineserver -w >/dev/null 2>&1
    fi
    stop_pid "$wineserver_pid"
    wineserver_pid=""
}

stop_xvfb() {
    stop_pid "$xvfb_pid"
    xvfb_pid=""
}

cover_pid=""

cleanup() {
    stop_pid "$cover_pid"
    stop_saver
    stop_wine
    stop_xvfb
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

start_xvfb() {
    : >"$work/display"
    Xvfb -displayfd 3 -screen 0 "$size" -nolisten tcp -noreset 3>"$work/display" \
        </dev/null >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    local i
    for i in $(seq 100); do
        grep -q '[0-9]' "$work/display" && break
        sleep 0.1
    done
    if ! grep -q '[0-9]' "$work/display"; then
        log "Xvfb did not start: $(cat "$work/xvfb.log")"
        return 1
    fi
    export DISPLAY=:$(tr -dc 0-9 <"$work/display")
}

# sway's headless backend with one output of $size, as the user nobody with a runtime folder of
# its own; its pid stands in for Xvfb's in the measurement. Sets as_user, the prefix that runs a
# client of it.
start_sway() {
    install -d -m 700 -o 65534 -g 65534 "$work/rt"
    printf 'xwayland disable\noutput HEADLESS-1 resolution %s position 0 0 scale %s\n' "${size%x*}" \
        "${1:-1}" >"$work/config"
    chmod 644 "$work/config"
    setpriv --reuid=65534 --regid=65534 --clear-groups env -i PATH=/usr/bin:/bin HOME="$work" \
        XDG_RUNTIME_DIR="$work/rt" WLR_BACKENDS=headless WLR_RENDERER=pixman \
        WLR_LIBINPUT_NO_DEVICES=1 sway -c "$work/config" </dev/null >"$work/sway.log" 2>&1 &
    xvfb_pid=$!
    local i socket=""
    for i in $(seq 100); do
        socket=$(cd "$work/rt" 2>/dev/null && ls wayland-[0-9]* 2>/dev/null | grep -v lock | head -1)
        [ -n "$socket" ] && break
        sleep 0.1
    done
    if [ -z "$socket" ]; then
        log "sway did not start: $(cat "$work/sway.log")"
        return 1
    fi
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups env -i HOME="$work"
             XDG_RUNTIME_DIR="$work/rt" WAYLAND_DISPLAY="$socket")
    sway_ipc=$(cd "$work/rt" && ls sway-ipc.* 2>/dev/null | head -1)
    server_name=sway
}

start_wine() {
    export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
    mkdir -p "$WINEPREFIX"
    # Our own persistent server in the foreground, so its pid is known.
    wineserver -f -p </dev/null >/dev/null 2>&1 &
    wineserver_pid=$!
    if ! wineboot -i </dev/null >"$work/wineboot.log" 2>&1; then
        log "wineboot failed: $(tail -5 "$work/wineboot.log")"
        return 1
    fi
    # Without a window manager a destroyed top-level window would wait 2 s for its withdrawal.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
    # The desktop's DPI, which each program reads as it starts.
    if [ -n "${1:-}" ]; then
        wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f \
            </dev/null >/dev/null 2>&1
    fi
}

median() { sort -n | sed -n "$(((runs + 1) / 2))p"; }

percent() {  # ticks over nanoseconds, as a percentage of one core with two decimals
    awk -v t="$1" -v ns="$2" -v hz="$hz" 'BEGIN { printf "%.2f", t / hz / (ns / 1e9) * 100 }'
}

# One measured run of the command; prints "saver xvfb wineserver" percentages and the saver's
# wakeups a second.
measure_run() {
    # Each saver starts on the first workspace, shown.
    [ -n "${hide:-}" ] && "${as_user[@]}" SWAYSOCK="$work/rt/$sway_ipc" swaymsg -q workspace 1 </dev/null
    "$@" </dev/null >/dev/null 2>"$work/saver.log" &
    saver_pid=$!
    sleep "$warmup"
    if [ -n "${hide:-}" ]; then
        # Another workspace shown: the compositor asks the saver for no frames.
        "${as_user[@]}" SWAYSOCK="$work/rt/$sway_ipc" swaymsg -q workspace 2 </dev/null
        sleep 1
    fi
    if ! kill -0 "$saver_pid" 2>/dev/null; then
        log "$* ended early: $(cat "$work/saver.log")"
        saver_pid=""
        return 1
    fi
    [ -n "${VERBOSE:-}" ] && log "measuring pid $saver_pid: $(tr '\0' ' ' <"/proc/$saver_pid/cmdline")"
    local s0 x0 w0=0 t0 s1 x1 w1=0 t1 v0 v1
    t0=$(now_ns)
    v0=$(wakeups "$saver_pid")
    s0=$(ticks "$saver_pid")
    x0=$(ticks "$xvfb_pid")
    [ -n "$wineserver_pid" ] && w0=$(ticks "$wineserver_pid")
    if [ -n "${PERF_OUT:-}" ]; then
        # The saver, Xvfb and wineserver sampled together over the measured time.
        local pids="$saver_pid,$xvfb_pid"
        [ -n "$wineserver_pid" ] && pids="$pids,$wineserver_pid"
        perf record -q -e cpu-clock -g -p "$pids" -o "$PERF_OUT.$case_name" -- sleep "$measured" \
            >/dev/null 2>&1 || sleep "$measured"
    else
        sleep "$measured"
    fi
    s1=$(ticks "$saver_pid")
    x1=$(ticks "$xvfb_pid")
    [ -n "$wineserver_pid" ] && w1=$(ticks "$wineserver_pid")
    v1=$(wakeups "$saver_pid")
    t1=$(now_ns)
    stop_saver
    if [ -z "$s1" ]; then
        log "$* ended during the measurement: $(cat "$work/saver.log")"
        return 1
    fi
    echo "$(percent $((s1 - s0)) $((t1 - t0))) $(percent $((x1 - x0)) $((t1 - t0))) $(percent $((w1 - w0)) $((t1 - t0)))" \
        "$(awk -v n=$((v1 - v0)) -v ns=$((t1 - t0)) 'BEGIN { printf "%.0f", n / (ns / 1e9) }')"
}

run_case() {
    local name=$1
    case_name=$name
    shift
    local results=() r i
    for i in $(seq "$runs"); do
        r=$(measure_run "$@") || return 1
        results+=("$r")
    done
    local saver xvfb wineserver woken
    woken=$(printf '%s\n' "${results[@]}" | awk '{print $4}' | median)
    saver=$(printf '%s\n' "${results[@]}" | awk '{print $1}' | median)
    xvfb=$(printf '%s\n' "${results[@]}" | awk '{print $2}' | median)
    wineserver=$(printf '%s\n' "${results[@]}" | awk '{print $3}' | median)
    local line
    line=$(printf '%-13s %s: %6s %% of a core (runs: %s); %s %s %%' "$name" "${size%x*}" "$saver" \
        "$(printf '%s\n' "${results[@]}" | awk '{printf "%s%s", sep, $1; sep=" "}')" "$server_name" "$xvfb")
    [ -n "$wineserver_pid" ] && line="$line; wineserver $wineserver %"
    echo "$line; $woken wakeups/s"
}

cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(tovan tovan.scr tovan64.scr tovan-wayland)
echo "median of $runs runs, ${measured} s each after ${warmup} s of warm-up; utime+stime as % of one core"
status=0
for c in "${cases[@]}"; do
    dpi=""
    if [[ $c == *@* ]]; then
        dpi=${c#*@}
        c=${c%@*}
    fi
    case $c in
    tovan | tovan-covered) program=$TOVAN ;;
    tovan.scr) program=$TOVAN_SCR ;;
    tovan64.scr) program=$TOVAN64_SCR ;;
    tovan-wayland|tovan-wayland-hidden) program=$TOVAN_WAYLAND ;;
    tovan-wayland-other) program=${TOVAN_WAYLAND_OTHER:-} ;;
    *) log "unknown case $c"; exit 2 ;;
    esac
    if [ ! -f "$program" ]; then
        log "$c: no $program (build it first); skipped"
        status=1
        continue
    fi
    if [[ $c == tovan-wayland* ]]; then
        start_sway "$dpi" || exit 1
        hide=""
        [ "$c" = tovan-wayland-hidden ] && hide=1
        run_case "$c${dpi:+@$dpi}" "${as_user[@]}" "$program" || status=1
        hide=""
        stop_xvfb
        server_name=Xvfb
        continue
    fi
    start_xvfb || exit 1
    case $c in
    tovan) run_case "tovan${dpi:+@$dpi}" "$program" -root ${dpi:+-scale "$dpi"} || status=1 ;;
    tovan-covered)
        # A window over all of the root, as a full-screen program's: the saver should do nothing.
        xmessage -geometry "${size%x*}+0+0" covered </dev/null >/dev/null 2>&1 &
        cover_pid=$!
        sleep 1
        run_case tovan-covered "$program" -root || status=1
        stop_pid "$cover_pid"
        cover_pid=""
        ;;
    tovan.scr) { start_wine "$dpi" && run_case "tovan.scr${dpi:+@$dpi}" wine "$program" /s; } || status=1 ;;
    tovan64.scr) { start_wine "$dpi" && run_case "tovan64.scr${dpi:+@$dpi}" /usr/lib/wine/wine64 "$program" /s; } || status=1 ;;
    esac
    stop_wine
    stop_xvfb
    unset WINEPREFIX
    rm -rf "$work/prefix"
done
exit $status
