#!/usr/bin/env bash
# Runs a program under valgrind's memcheck with its report in MEMCHECK_LOG_DIR/memcheck-PID.log.
#   memcheck.sh PROGRAM [ARGUMENT...]
# A test may start the program with a standard stream closed, and the program must find it closed.
# Valgrind's own --log-file would take the lowest free descriptor, so the report goes through one
# opened here, far above the standard ones; and where the shell read this script through a free
# standard descriptor, that one is closed before valgrind starts (in one compound command, read
# whole before any of it runs).
set -euo pipefail
exec {report}>>"${MEMCHECK_LOG_DIR:?set MEMCHECK_LOG_DIR}/memcheck-$$.log"
{
  for fd in 0 1 2; do
    if [[ /proc/$$/fd/$fd -ef ${BASH_SOURCE[0]} ]]; then eval "exec $fd<&-"; fi
  done
  # Without reading the inline information valgrind starts faster; a report then shows a function
  # that was inlined as the one it was inlined into.
  exec valgrind -q --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect \
    --read-inline-info=no --log-fd="$report" "$@"
}
