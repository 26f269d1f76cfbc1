#!/bin/bash
# CPU of KDE Plasma's lock screen greeter (kscreenlocker_greet --testing) showing a wallpaper, on a
# 1920x1080 virtual output of a headless KWin (kwin_wayland --virtual, a plain copy of it, as the
# user nobody in a D-Bus session of its own): the greeter's and KWin's utime+stime from
# /proc/PID/stat over the measuring time, after a warm-up, as a percentage of one core. Each case
# runs RUNS times with a fresh KWin and greeter; it prints the medians, one line a case.
#
#   bench/greeter_cpu.sh [CASE...]   CASE: color (the stock org.kde.color), tovan
#                                    (org.tovan.spirals with its defaults); CASE@software
#                                    runs the greeter with QT_QUICK_BACKEND=software (default:
#                                    Qt Quick's OpenGL renderer, which is llvmpipe here)
#
# Environment: TOVAN_BUILD (build/app, else build/native: its qml/ and plasma/wallpapers/),
# SECONDS_MEASURED (10), WARMUP_SECONDS (5), RUNS (3), SIZE (1920x1080).
# It ends only the processes it started, by their pids.
set -u

root=$(cd "$(dirname "$0")/.." && pwd)
measured=${SECONDS_MEASURED:-10}
warmup=${WARMUP_SECONDS:-5}
runs=${RUNS:-3}
size=${SIZE:-1920x1080}
build=${TOVAN_BUILD:-}
if [[ -z "$build" ]]; then
  build=$root/build/app
  [[ -f $build/qml/org/tovan/spirals/qmldir ]] || build=$root/build/native
fi
greeter=/usr/lib/x86_64-linux-gnu/libexec/kscreenlocker_greet
[[ -x $greeter && -x /usr/bin/kwin_wayland ]] || { echo "needs kwin_wayland and kscreenlocker_greet" >&2; exit 1; }
cases=("$@")
[[ ${#cases[@]} -gt 0 ]] || cases=(color tovan color@software tovan@software)
ticks=$(getconf CLK_TCK)

cpu_of() {  # utime+stime of a pid, in clock ticks
  awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }

run_case() {  # prints "greeter% kwin%"
  local plugin=$1 backend=$2 dir
  dir=$(mktemp -d /tmp/tovan-greeter-cpu.XXXXXX)
  chmod 755 "$dir"
  mkdir -p "$dir/rt" "$dir/.config" "$dir/.cache" "$dir/.local/share"
  chmod 700 "$dir/rt"
  cp /usr/bin/kwin_wayland "$dir/kwin_wayland"
  {
    echo "[Greeter]"
    echo "WallpaperPlugin=$plugin"
    if [[ $plugin == org.kde.color ]]; then
      echo "[Greeter][Wallpaper][org.kde.color][General]"
      echo "Color=0,0,0"
    fi
  } > "$dir/.config/kscreenlockerrc"
  cat > "$dir/session.sh" <<SCRIPT
#!/bin/sh
KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 "$dir/kwin_wayland" --virtual --width ${size%x*} --height ${size#*x} \
  --no-lockscreen --no-global-shortcuts --socket tovan-greeter-cpu > "$dir/kwin.log" 2>&1 &
echo \$! > "$dir/kwin.pid"
timeout 20 sh -c 'until [ -S "\$0" ]; do sleep 0.1; done' "$dir/rt/tovan-greeter-cpu" || exit 1
env WAYLAND_DISPLAY=tovan-greeter-cpu QT_QPA_PLATFORM=wayland ${backend:+QT_QUICK_BACKEND=$backend} \
  QML2_IMPORT_PATH="$build/qml" XDG_DATA_DIRS="$build:/usr/local/share:/usr/share" \
  "$greeter" --testing > "$dir/greeter.log" 2>&1 &
echo \$! > "$dir/greeter.pid"
wait
SCRIPT
  chmod 755 "$dir/session.sh"
  chown -R 65534:65534 "$dir"
  setpriv --reuid=65534 --regid=65534 --clear-groups env -i PATH=/usr/bin:/bin HOME="$dir" \
    XDG_RUNTIME_DIR="$dir/rt" dbus-run-session -- "$dir/session.sh" &
  local session=$!
  # Up to 20 s on the clock for the greeter to be started.
  local until=$((SECONDS + 20))
  while [[ ! -s $dir/greeter.pid && $SECONDS -lt $until ]]; do sleep 0.1; done
  [[ -s $dir/greeter.pid ]] || { echo "greeter_cpu.sh: the greeter did not start" >&2; return 1; }
  sleep "$warmup"
  local gpid kpid g0 k0 g1 k1
  gpid=$(cat "$dir/greeter.pid"); kpid=$(cat "$dir/kwin.pid")
  g0=$(cpu_of "$gpid"); k0=$(cpu_of "$kpid")
  sleep "$measured"
  g1=$(cpu_of "$gpid"); k1=$(cpu_of "$kpid")
  # The greeter first, then KWin once the greeter has gone (its window's end, not a guess of time).
  kill "$gpid" 2>/dev/null
  timeout 10 sh -c 'while kill -0 "$0" 2>/dev/null; do sleep 0.1; done' "$gpid"
  kill "$kpid" 2>/dev/null
  wait "$session" 2>/dev/null
  awk -v g=$((g1 - g0)) -v k=$((k1 - k0)) -v t="$ticks" -v s="$measured" \
    'BEGIN {printf "%.1f %.1f\n", 100 * g / t / s, 100 * k / t / s}'
  rm -rf "$dir"
}

for c in "${cases[@]}"; do
  name=${c%@*}; backend=""
  [[ $c == *@software ]] && backend=software
  case $name in
    color) plugin=org.kde.color ;;
    tovan) plugin=org.tovan.spirals ;;
    *) echo "unknown case $c" >&2; exit 2 ;;
  esac
  results=()
  for ((i = 0; i < runs; ++i)); do results+=("$(run_case "$plugin" "$backend")"); done
  g=$(printf '%s\n' "${results[@]}" | awk '{print $1}' | median)
  k=$(printf '%s\n' "${results[@]}" | awk '{print $2}' | median)
  echo "$c: greeter $g %, kwin $k % (median of $runs, ${measured} s at $size)"
done
