#!/usr/bin/env bash
# `make fuzz`: runs each libFuzzer program of the build folder given for the seconds given, from
# the seed inputs in fuzz/corpus/ and every known regression in fuzz/regressions/. The inputs it
# finds interesting are kept in the build folder for the next run. A crash leaves its input in
# the build folder's fuzz-crashes/: once the fault is fixed, that input goes into
# fuzz/regressions/<reader>/, which the normal suite replays.
set -euo pipefail
build="$1"
seconds="${2:-60}"
# A fixed seed (CI's short runs) makes the search the same run after run: what it finds is found
# again, rather than once in a while. Without one, each run searches anew.
seed="${3:-}"
seedflag=()
if [ -n "$seed" ]; then seedflag=(-seed="$seed"); fi
export ALSOFT_DRIVERS=null
failed=0
for reader in level script store replay; do
  corpus="$build/fuzz-corpus/$reader"
  crashes="$build/fuzz-crashes"
  mkdir -p "$corpus" "$crashes"
  # The seed and regression folders a reader has (a reader that never broke has no regressions).
  inputs=("$corpus")
  for dir in "fuzz/corpus/$reader" "fuzz/regressions/$reader"; do
    if [ -d "$dir" ]; then inputs+=("$dir"); fi
  done
  echo "== fuzz_$reader for ${seconds} s"
  if ! "$build/fuzz/fuzz_$reader" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$crashes/$reader-" -print_final_stats=1 \
      "${seedflag[@]}" "${inputs[@]}" > "$build/fuzz-$reader.log" 2>&1; then
    tail -n 60 "$build/fuzz-$reader.log"
    echo "fuzz_$reader: FAILED; the input is in $crashes/ (add it to fuzz/regressions/$reader/ with the fix)"
    failed=1
  else
    grep -E "stat::number_of_executed_units|stat::new_units_added" "$build/fuzz-$reader.log" | tr '\n' ' '
    echo
  fi
done
exit $failed
