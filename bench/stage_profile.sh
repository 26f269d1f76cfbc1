#!/bin/bash
# Where the savers' tick goes, stage by stage, from the CPU clock: runs tovan_stage_bench into its
# target only (ticks 50 ms apart, the server's copy on another core), samples it with perf after
# the warm-up, and adds up the samples of the drawing thread by stage, from the function and the
# source file (inlined code counts where its source is):
#   walk    the row renderer's walk of the slots and spans (flat_quad_batch.cpp, the spans' set-up)
#   sums    the saturating adds (saturating_add.h and the SSE2 intrinsics inlined into DrawRows)
#   marks   the block marks (block_mask.h inlined into DrawRows)
#   stores  the target's writes of each run into the memory (its WriteRow and pixel loops)
#   damage  the rectangles (frame_damage.cpp)
#   step    the animation's step
#   kernel  the drawing thread in the kernel (sleeps and wakeups included)
# and, apart, the server's copy on the reader's thread, as % of the drawing thread's samples.
#
#   bench/stage_profile.sh [WIDTH HEIGHT SCALE [TICKS]] [--wayland]   (default 1920 1080 1 400)
#
# Environment: STAGE_BENCH (build/native/bench/tovan_stage_bench; a build with debug information,
# as the native preset's), CPUS (two cores, default the last two but two).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
bench=${STAGE_BENCH:-$root/build/native/bench/tovan_stage_bench}
wayland=""
args=()
for a in "$@"; do
    if [ "$a" = --wayland ]; then wayland=--wayland; else args+=("$a"); fi
done
set -- "${args[@]}"
width=${1:-1920} height=${2:-1080} scale=${3:-1} ticks=${4:-400}
last=$(($(nproc) - 1))
cpus=${CPUS:-$((last - 3)),$((last - 2))}
data=$(mktemp /tmp/tovan-stage-XXXXXX)
trap 'rm -f "$data"' EXIT
# The warm-up (400 ticks back to back) is over well within the delay.
perf record -q -e cpu-clock -F 10000 -D 3000 -o "$data" -- \
    taskset -c "$cpus" "$bench" "$width" "$height" "$scale" 50 "$ticks" 1 $wayland --target-only
perf report -i "$data" --no-children --comm tovan_stage_ben --sort pid,sym,srcfile --field-separator=';' \
    --stdio 2>/dev/null | awk -F';' '
    /^#/ || NF < 4 { next }
    {
        share = $1; sub(/%/, "", share); share += 0
        split($2, t, ":"); tid = t[1] + 0
        sym = $3; file = $4
        rows[NR] = tid; shares[NR] = share; syms[NR] = sym; files[NR] = file
        if (first == 0 || tid < first) first = tid
    }
    END {
        for (i in rows) {
            sym = syms[i]; file = files[i]; s = shares[i]
            if (rows[i] != first) { stage = "server copy (reader thread)" }
            else if (sym ~ /\[k\]/) stage = "kernel"
            else if (sym ~ /DrawRows/ && file ~ /saturating_add|emmintrin|smmintrin/) stage = "sums"
            else if (sym ~ /DrawRows/ && file ~ /block_mask/) stage = "marks"
            else if (sym ~ /FrameOrder|PixelFormatTarget|Xrgb8888|Xrgb|Scaled|WriteRun|StreamRow/) stage = "stores"
            else if (sym ~ /CFlatQuadBatch|InclusiveSpan|BeginTriangles|SpiralRows/ || file ~ /flat_quad|spiral_rows/) stage = "walk"
            else if (file ~ /frame_damage/ || sym ~ /Merge|Damage/) stage = "damage"
            else if (file ~ /spiral_step|spiral_state|angles/ || sym ~ /StepSpiral|OfDegrees/) stage = "step"
            else stage = "other (the bench, sleeps, C library)"
            total[stage] += s
            if (rows[i] == first) drawing += s
        }
        printf "'"${width}x${height} at scale ${scale}${wayland:+, tovan-wayland}"': the drawing thread'"'"'s samples by stage, %%\n"
        n = split("walk sums marks stores damage step kernel", order, " ")
        for (k = 1; k <= n; ++k) printf "  %-7s %5.1f\n", order[k], total[order[k]] / drawing * 100
        printf "  %-7s %5.1f\n", "other", total["other (the bench, sleeps, C library)"] / drawing * 100
        printf "the server'"'"'s copy on its own thread: %.1f %% of the drawing thread'"'"'s samples\n", \
            total["server copy (reader thread)"] / drawing * 100
    }'
