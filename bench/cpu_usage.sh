#!/bin/bash
# CPU that the savers burn: `tovan -root` on a 1920x1080x24 Xvfb, `tovan.scr /s` and `tovan64.scr
# /s` under Wine on the same kind of display, `tovan-wayland` on a 1920x1080 output of sway's
# headless backend (pixman renderer, run as the user nobody, since sway refuses root), and, for
# comparison, any XScreenSaver hack run with -root on the same Xvfb. Each measurement starts its own
# Xvfb or sway (and, for Wine, a fresh prefix with its own wineserver), the server pinned to one
# core and the saver to another, waits out a warm-up, then reads the CPU time of the saver, of the
# server and of wineserver over the window: the nanoseconds on the CPU of each of their threads
# (/proc/PID/task/*/schedstat), or utime+stime from /proc/PID/stat where threads ended during the
# window. The cases are measured in rounds, every case once a round in the order given (so builds
# alternate A B A B ...); each round's figures are printed as they come, then each case's median
# and range over the rounds, as % of one core.
#
#   bench/cpu_usage.sh [--quick] [CASE[/WIDTHxHEIGHT]...]
#     /WIDTHxHEIGHT gives that case its own screen size instead of $SIZE's;
#     CASE: tovan, tovan.scr, tovan64.scr, tovan-wayland (default: all four);
#           tovan@S runs tovan -root -scale S; tovan-other[@S] runs the build $TOVAN_OTHER instead
#           (an older one, side by side); tovan-covered runs tovan -root under a window (xmessage)
#           over the whole screen, where it should rest;
#           tovan.scr@DPI or tovan64.scr@DPI runs it with the prefix's LogPixels set to DPI (192:
#           picture scale 2);
#           tovan-wayland@S gives sway's output scale S, tovan-wayland-hidden[@S] measures it with
#           another workspace shown, tovan-wayland-other[@S] runs the build $TOVAN_WAYLAND_OTHER;
#           any other name is an XScreenSaver hack of $HACKS (/usr/libexec/xscreensaver), run as
#           `NAME -root` (deco, swirl, wander, attraction, ...).
#     --quick: one round of 10 s, for a quick look (SECONDS_MEASURED and ROUNDS still win).
#
# For example, the peers beside tovan at 1080p, tovan at 4K and scale 2 beside 1080p, and two
# builds of tovan at 4K and scale 2:
#   bench/cpu_usage.sh tovan deco wander attraction swirl
#   bench/cpu_usage.sh tovan tovan@2/3840x2160
#   TOVAN_OTHER=/tmp/old/build/app/xsaver/tovan SIZE=3840x2160x24 bench/cpu_usage.sh tovan-other@2 tovan@2
#
# Environment: TOVAN (default build/app/xsaver/tovan, else build/native/xsaver/tovan), TOVAN_OTHER,
# TOVAN_WAYLAND (build/app/wayland/tovan-wayland, else build/native/wayland/tovan-wayland),
# TOVAN_WAYLAND_OTHER, TOVAN_SCR (build/mingw-i686/shell/tovan.scr), TOVAN64_SCR
# (build/mingw-x86_64/shell/tovan64.scr), HACKS; SECONDS_MEASURED (60), WARMUP_SECONDS (5), ROUNDS
# (3), SIZE (1920x1080x24); SAVER_CPU and SERVER_CPU, the cores the saver and the server (and
# wineserver) are pinned to (default: the two highest that no other run of this script holds),
# PIN=0 pins nothing; VERBOSE=1 names the
# process measured; PERF_OUT=path also records a perf profile (cpu-clock, call graphs) of the
# saver, the server and wineserver over each window, into path.CASE.ROUND (read it with perf report).
# It ends only the processes it started, by their pids (and `wineserver -k` in its own prefix).
set -u

root=$(cd "$(dirname "$0")/.." && pwd)
log() { echo "cpu_usage: $*" >&2; }
quick=""
if [ "${1:-}" = --quick ]; then
    quick=1
    shift
fi
measured=${SECONDS_MEASURED:-${quick:+10}}
measured=${measured:-60}
rounds=${ROUNDS:-${quick:+1}}
rounds=${rounds:-3}
warmup=${WARMUP_SECONDS:-5}
size=${SIZE:-1920x1080x24}
outputs=${OUTPUTS:-1}
hz=$(getconf CLK_TCK)
HACKS=${HACKS:-/usr/libexec/xscreensaver}
last_cpu=$(($(nproc) - 1))
# Unless named, the two highest cores that no other run of this script holds (a lock file a core,
# held while it runs), so that two runs side by side do not share their cores.
if [ "${PIN:-1}" != 0 ] && [ -z "${SAVER_CPU:-}" ] && [ -z "${SERVER_CPU:-}" ]; then
    picked=()
    for ((cpu = last_cpu; cpu >= 0 && ${#picked[@]} < 2; --cpu)); do
        exec {lock}>>"/tmp/tovan-cpu-core-$cpu.lock"
        if flock -n "$lock"; then
            picked+=("$cpu")
        else
            exec {lock}>&-
        fi
    done
    [ ${#picked[@]} -eq 2 ] || { log "no two free cores"; exit 2; }
    SERVER_CPU=${picked[0]}
    SAVER_CPU=${picked[1]}
fi
SAVER_CPU=${SAVER_CPU:-$((last_cpu > 0 ? last_cpu - 1 : 0))}
SERVER_CPU=${SERVER_CPU:-$last_cpu}
if [ "${PIN:-1}" = 0 ]; then
    on_saver_cpu=()
    on_server_cpu=()
else
    on_saver_cpu=(taskset -c "$SAVER_CPU")
    on_server_cpu=(taskset -c "$SERVER_CPU")
fi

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
cover_pid=""

# CPU time of a process in nanoseconds, all its threads; empty when it is gone. The threads'
# schedstat run times are exact, but a thread that ended took its time with it, which utime+stime
# keep (in clock ticks): both are printed, "NS TICKS".
cpu_time() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
    # The fields after the command name, which may hold spaces and parentheses.
    set -- "$1" ${stat##*) }
    echo "$(cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ n += $1 } END { printf "%d", n }') $((${13} + ${14}))"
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
    server_name=Xvfb
}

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
    "${on_server_cpu[@]}" Xvfb -displayfd 3 -screen 0 "$size" -nolisten tcp -noreset 3>"$work/display" \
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
    local o width=${size%%x*}
    printf 'xwayland disable\n' >"$work/config"
    for o in $(seq "$outputs"); do
        printf 'output HEADLESS-%s resolution %s position %s 0 scale %s\n' "$o" "${size%x*}" \
            "$(( (o - 1) * width / ${1:-1} ))" "${1:-1}" >>"$work/config"
    done
    chmod 644 "$work/config"
    "${on_server_cpu[@]}" setpriv --reuid=65534 --regid=65534 --clear-groups env -i PATH=/usr/bin:/bin \
        HOME="$work" XDG_RUNTIME_DIR="$work/rt" WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS="$outputs" WLR_RENDERER=pixman \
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
    "${on_server_cpu[@]}" wineserver -f -p </dev/null >/dev/null 2>&1 &
    wineserver_pid=$!
    # Its socket up before wineboot looks for a server, or wineboot starts one of its own and
    # this one, finding it, leaves (the measurement would read a process that is gone).
    local socket i
    socket=/tmp/.wine-$(id -u)/server-$(printf '%x-%x' "$(stat -c %d "$WINEPREFIX")" "$(stat -c %i "$WINEPREFIX")")/socket
    for i in $(seq 100); do
        [ -S "$socket" ] && break
        sleep 0.1
    done
    if ! wineboot -i </dev/null >"$work/wineboot.log" 2>&1; then
        log "wineboot failed: $(tail -5 "$work/wineboot.log")"
        return 1
    fi
    if ! kill -0 "$wineserver_pid" 2>/dev/null; then
        log "the prefix's wineserver is not the one started here"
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

# % of one core from two "NS TICKS" readings over a window of nanoseconds: the threads' exact
# time, unless utime+stime counted more than two ticks beyond it (threads ended in the window).
percent() {
    awk -v a="$1" -v b="$2" -v window="$3" -v hz="$hz" 'BEGIN {
        split(a, x, " "); split(b, y, " ")
        ns = y[1] - x[1]; ticks_ns = (y[2] - x[2]) * 1e9 / hz
        if (ticks_ns > ns + 2e9 / hz) ns = ticks_ns
        printf "%.2f", ns / window * 100 }'
}

# One measured window of the command; prints "saver server wineserver" percentages and the saver's
# wakeups a second.
measure_run() {
    local tag=$1
    shift
    # Each saver starts on the first workspace, shown.
    [ -n "${hide:-}" ] && "${as_user[@]}" SWAYSOCK="$work/rt/$sway_ipc" swaymsg -q workspace 1 </dev/null
    "${on_saver_cpu[@]}" "$@" </dev/null >/dev/null 2>"$work/saver.log" &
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
    local s0 x0 w0="0 0" t0 s1 x1 w1="0 0" t1 v0 v1
    t0=$(now_ns)
    v0=$(wakeups "$saver_pid")
    s0=$(cpu_time "$saver_pid")
    x0=$(cpu_time "$xvfb_pid")
    [ -n "$wineserver_pid" ] && w0=$(cpu_time "$wineserver_pid")
    if [ -n "${PERF_OUT:-}" ]; then
        # The saver, the server and wineserver sampled together over the window.
        local pids="$saver_pid,$xvfb_pid"
        [ -n "$wineserver_pid" ] && pids="$pids,$wineserver_pid"
        perf record -q -e cpu-clock -g -p "$pids" -o "$PERF_OUT.$tag" -- sleep "$measured" \
            >/dev/null 2>&1 || sleep "$measured"
    else
        sleep "$measured"
    fi
    s1=$(cpu_time "$saver_pid")
    x1=$(cpu_time "$xvfb_pid")
    [ -n "$wineserver_pid" ] && w1=$(cpu_time "$wineserver_pid")
    v1=$(wakeups "$saver_pid")
    t1=$(now_ns)
    stop_saver
    if [ -z "$s1" ]; then
        log "$* ended during the measurement: $(cat "$work/saver.log")"
        return 1
    fi
    echo "$(percent "$s0" "$s1" $((t1 - t0))) $(percent "$x0" "$x1" $((t1 - t0)))" \
        "$(percent "$w0" "$w1" $((t1 - t0)))" \
        "$(awk -v n=$((v1 - v0)) -v ns=$((t1 - t0)) 'BEGIN { printf "%.1f", n / (ns / 1e9) }')"
}

program_of() {  # the file a case runs; empty for an unknown case
    case $1 in
    tovan | tovan-covered) echo "$TOVAN" ;;
    tovan-other) echo "${TOVAN_OTHER:-}" ;;
    tovan.scr) echo "$TOVAN_SCR" ;;
    tovan64.scr) echo "$TOVAN64_SCR" ;;
    tovan-wayland | tovan-wayland-hidden) echo "$TOVAN_WAYLAND" ;;
    tovan-wayland-other) echo "${TOVAN_WAYLAND_OTHER:-}" ;;
    *) [ -x "$HACKS/$1" ] && echo "$HACKS/$1" ;;
    esac
}

# One round's measurement of a case (its own server, prefix and saver); prints measure_run's line.
measure_case() {
    local c=$1 tag=$2 arg="" program size=$size
    if [[ $c == */* ]]; then
        size=${c#*/}x24
        c=${c%%/*}
    fi
    if [[ $c == *@* ]]; then
        arg=${c#*@}
        c=${c%@*}
    fi
    program=$(program_of "$c")
    local status=0
    if [[ $c == tovan-wayland* ]]; then
        start_sway "$arg" || return 1
        hide=""
        [ "$c" = tovan-wayland-hidden ] && hide=1
        measure_run "$tag" "${as_user[@]}" "$program" || status=1
        hide=""
        stop_xvfb
        return $status
    fi
    start_xvfb || return 1
    case $c in
    tovan | tovan-other) measure_run "$tag" "$program" -root ${arg:+-scale "$arg"} || status=1 ;;
    tovan-covered)
        # A window over all of the root, as a full-screen program's: the saver should do nothing.
        xmessage -geometry "${size%x*}+0+0" covered </dev/null >/dev/null 2>&1 &
        cover_pid=$!
        sleep 1
        measure_run "$tag" "$program" -root || status=1
        stop_pid "$cover_pid"
        cover_pid=""
        ;;
    tovan.scr) { start_wine "$arg" && measure_run "$tag" wine "$program" /s; } || status=1 ;;
    tovan64.scr) { start_wine "$arg" && measure_run "$tag" /usr/lib/wine/wine64 "$program" /s; } || status=1 ;;
    *) measure_run "$tag" "$program" -root || status=1 ;;
    esac
    stop_wine
    stop_xvfb
    unset WINEPREFIX
    rm -rf "$work/prefix"
    return $status
}

server_of() {
    case $1 in
    tovan-wayland*) echo sway ;;
    *) echo Xvfb ;;
    esac
}

cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(tovan tovan.scr tovan64.scr tovan-wayland)
status=0
runnable=()
for c in "${cases[@]}"; do
    name=${c%%/*}
    program=$(program_of "${name%@*}")
    if [ -z "$program" ] || [ ! -f "$program" ]; then
        log "$c: no program${program:+ $program} (build or install it first); skipped"
        status=1
        continue
    fi
    runnable+=("$c")
done
[ ${#runnable[@]} -gt 0 ] || exit 2

pinned="the saver on core $SAVER_CPU, the server on core $SERVER_CPU"
[ "${PIN:-1}" = 0 ] && pinned="nothing pinned"
echo "$rounds rounds of ${measured} s windows after ${warmup} s of warm-up, ${size%x*} unless named, $pinned;" \
    "CPU time as % of one core; $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
results=$work/results
: >"$results"
for round in $(seq "$rounds"); do
    for c in "${runnable[@]}"; do
        # Not in a subshell, so that the cleanup knows the server and saver of an interrupted round.
        measure_case "$c" "$c.$round" >"$work/round" || { status=1; continue; }
        set -- $(cat "$work/round")
        sum=$(awk -v a="$1" -v b="$2" -v w="$3" 'BEGIN { printf "%.2f", a + b + w }')
        echo "$c $1 $2 $3 $sum $4" >>"$results"
        line=$(printf 'round %d  %-26s saver %6s  %s %6s' "$round" "$c" "$1" "$(server_of "$c")" "$2")
        [[ $c == tovan.scr* || $c == tovan64.scr* ]] && line="$line  wineserver $3"
        echo "$line  sum $sum  $4 wakeups/s  (load $(cut -d' ' -f1 /proc/loadavg))"
    done
done

# Each case's median over the rounds, with the range: min-max.
echo "medians [ranges] over the rounds:"
for c in "${runnable[@]}"; do
    awk -v c="$c" -v server="$(server_of "$c")" '
        function stat(col, fmt,    n, i, j, t, v) {
            n = 0
            for (i = 1; i <= rows; ++i) v[++n] = value[i, col]
            for (i = 2; i <= n; ++i) for (j = i; j > 1 && v[j - 1] > v[j]; --j) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
            med = n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
            if (fmt == "") fmt = "%.2f"
            return sprintf(fmt " [" fmt "-" fmt "]", med, v[1], v[n])
        }
        $1 == c { ++rows; for (k = 2; k <= 6; ++k) value[rows, k] = $k }
        END {
            if (!rows) exit
            line = sprintf("%-26s saver %s  %s %s", c, stat(2), server, stat(3))
            if (c ~ /^tovan(64)?\.scr/) line = line "  wineserver " stat(4)
            printf "%s  sum %s  wakeups/s %s  (%d rounds)\n", line, stat(5), stat(6, "%.1f"), rows
        }' "$results"
done
exit $status
