# Sourced by the sanitizer runs: every report is fatal and goes to a file under $SAN_LOGS, so that
# scripts/check-sanitizer-logs.sh can read them all afterwards. Leaks do not stop a process
# (exitcode=0): the GL driver leaks a few blocks that only show once it is unloaded, and the
# check after the run tells those apart from everything else.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:exitcode=0:log_path=$SAN_LOGS/asan:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1:log_path=$SAN_LOGS/ubsan"
export ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy
