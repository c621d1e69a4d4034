# Sourced by the scripts that run the Windows program under wine.
#   take_program_and_prefix USAGE LEAST MOST ARGUMENT...
# checks the arguments of a script whose first two are PROGRAM.exe and WINE_PREFIX: from LEAST to
# MOST of them (MOST empty: no limit), else it exits with 2 and "usage: SCRIPT USAGE"; sets
# `program` to the program's absolute path and `prefix` to the prefix.
#   start_wine PREFIX [TOOL...]
# checks that wine (and each TOOL) is installed, exiting with 77 (skipped) and a message when one
# is not; sets up the environment; creates the prefix PREFIX on its first use; and starts one
# wineserver that serves every start of the program until the script ends.

take_program_and_prefix() {
  local usage=$1 least=$2 most=$3
  shift 3
  if [[ $# -lt $least || (-n $most && $# -gt $most) ]]; then
    echo "usage: $0 $usage" >&2
    exit 2
  fi
  program=$(realpath "$1")
  prefix=$2
}

start_wine() {
  local prefix
  prefix=$(realpath -m "$1")
  shift
  local tool
  for tool in wine wineserver wineboot "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "SKIPPED: $tool is not installed (Debian packages: wine wine64 tmux);" \
        "the Windows program cannot be run without it."
      exit 77
    fi
  done

  export WINEPREFIX=$prefix
  # Wine's own fixme and warning lines would spoil the exact comparison of the error stream.
  export WINEDEBUG=-all
  # No .NET or HTML engine in the prefix: setting one up would ask to download it.
  export WINEDLLOVERRIDES="mscoree,mshtml="

  mkdir -p "$(dirname "$prefix")"
  if [[ ! -f $prefix/system.reg ]]; then
    # Setting up a prefix takes several seconds and writes wine's notes to the error stream;
    # done here once, so that no test pays for it.
    echo "creating the wine prefix $prefix"
    if ! wineboot --init </dev/null >"$prefix.log" 2>&1; then
      cat "$prefix.log" >&2
      exit 1
    fi
    wineserver --wait
  fi

  # One server for the whole run makes each start of the program take milliseconds. Should the
  # script be killed, it lingers for a minute after its last client; normally it is stopped here.
  wineserver --persistent=60
  trap 'stop_wine' EXIT
}

# Extra clean-up for the EXIT trap; a script may replace it and call stop_wine itself.
stop_wine() {
  wineserver --kill 2>/dev/null || true
}
