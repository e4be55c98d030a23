#!/usr/bin/env bash
# Reads every sanitizer report written under the folder given and fails on any of them, except a
# leak whose allocation was made by a library unloaded before the leak check ran (its first
# frame past the allocator shows as "<unknown module>"): that is how the GL driver's blocks look
# once the driver has been dlclose'd, and nothing of ours can look like that.
set -euo pipefail
logs="$1"
status=0
shopt -s nullglob
for f in "$logs"/*; do
  if ! awk '
    /ERROR: AddressSanitizer|runtime error:|ERROR: UndefinedBehaviorSanitizer/ { bad = 1 }
    /^(Direct|Indirect) leak of/ { inleak = 1; decided = 0; next }
    inleak && !decided && /^ *#[0-9]+ / {
      if ($0 ~ /in (__interceptor_|__asan_|operator new|malloc|calloc|realloc|strdup|posix_memalign|aligned_alloc)/) next
      decided = 1
      if ($0 !~ /\(<unknown module>\)/) bad = 1
    }
    /^$/ { inleak = 0 }
    END { exit bad }
  ' "$f"; then
    echo "== sanitizer report $f:"
    cat "$f"
    status=1
  fi
done
exit $status
