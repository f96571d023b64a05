# shellcheck shell=bash
# Wine for ./run.sh, made so that a crash, a hang or an interrupted run never leaves the
# next run stuck. Sourced by run.sh, which sets wine_dir (the prefix's folder) and wine_log
# (where all that Wine writes goes) first.
#
# - The prefix is used only when whole. It is made beside its place, in prefix.new, and
#   moved into place once wineboot has made it and the server has written the registry;
#   whatever stops a run half-way leaves at most a prefix.new, which the next run makes
#   again.
# - Each run has a server of its own, started in the foreground so that its death is
#   seen: a Wine command whose server dies would otherwise wait for it forever.
# - Every Wine command that needs no user has a time limit.
# - Every process that Wine starts carries WINEPREFIX in its environment; that is how the
#   processes left by a crash, a hang or a killed run are found and ended.

prefix=$wine_dir/prefix
unfinished=$wine_dir/prefix.new

# Time limits in seconds, two to four times what each step takes where Wine runs through
# QEMU: a new prefix 40 to 70 s, starting Wine in one about 15 s (up to 40 s on a busy
# machine), showing a box 10 to 40 s, a server taking clients or stopping 1 to 5 s. When a
# step hangs in both tries, the run ends within about six minutes.
making_limit=150
starting_limit=90
showing_limit=180
server_limit=20

# The prefix the current server serves; the server's process id; why the last step failed.
session_prefix=
server=
failure=

server_alive() {
  [ -n "$server" ] && kill -0 "$server" 2>/dev/null
}

# Starts a server for the prefix $1 and waits until it takes clients. Its output goes to
# the log, as does that of every Wine process, which inherits it from the server. Whatever
# still runs in the prefix is left from an earlier run and is ended first.
start_server() {
  session_prefix=$1
  end_wine_processes "$session_prefix"
  WINEPREFIX=$session_prefix wineserver --foreground --persistent >>"$wine_log" 2>&1 9>&- &
  server=$!
  # Not a job of the shell's, which would report its crash on the terminal.
  disown "$server"
  local deadline=$((SECONDS + server_limit))
  until [ -S "/proc/$server/cwd/socket" ]; do
    if ! server_alive; then
      failure="Wine's server ended as it started"
      return 1
    fi
    if ((SECONDS >= deadline)); then
      failure="Wine's server did not start within $server_limit seconds"
      return 1
    fi
    sleep 0.2
  done
}

# Asks the server to end its processes, which also writes the registry, and waits for it
# to end. Fails when it had to be killed.
stop_server() {
  server_alive || return 0
  kill -INT "$server" 2>/dev/null || true
  local deadline=$((SECONDS + server_limit))
  while server_alive && ((SECONDS < deadline)); do sleep 0.2; done
  if server_alive; then
    kill -KILL "$server" 2>/dev/null || true
    while server_alive; do sleep 0.2; done
    return 1
  fi
}

# Ends the processes left in the prefix $1, the server's and those of an earlier run that
# was killed, and those that wait on a server that died, and waits until they are gone: one
# that ends only later, or a server that a dying client starts anew, would hold the prefix.
end_wine_processes() {
  local pids deadline=$((SECONDS + server_limit))
  while true; do
    # grep fails on the environments it may not read; those are other users' processes.
    pids=$(grep -lsxzF "WINEPREFIX=$1" /proc/[0-9]*/environ | cut -d/ -f3) || true
    if [ -z "$pids" ] || ((SECONDS >= deadline)); then return 0; fi
    # shellcheck disable=SC2086 # one process id a word
    kill -KILL $pids 2>/dev/null || true
    sleep 0.2
  done
}

end_wine() {
  stop_server || true
  end_wine_processes "$prefix"
  end_wine_processes "$unfinished"
}

# Runs the Wine command "${@:3}" in the current prefix, its output to the log, and waits
# for it. Fails, saying why in $failure, when the command fails, when the server dies under
# it or when it runs for more than $1 seconds (0: no limit). $2 says what it does.
wine_step() {
  local limit=$1 what=$2
  shift 2
  # In a subshell of its own, which reports to the log, not the terminal, when the command
  # crashes.
  (WINEPREFIX=$session_prefix "$@" || exit) >>"$wine_log" 2>&1 9>&- &
  local step=$! deadline=$((SECONDS + limit)) stuck=
  while kill -0 "$step" 2>/dev/null; do
    if ! server_alive; then
      stuck="Wine's server crashed while $what"
    elif ((limit > 0 && SECONDS >= deadline)); then
      stuck="$what took more than $limit seconds"
    fi
    if [ -n "$stuck" ]; then
      failure=$stuck
      # The command itself is ended with the rest of Wine's processes.
      kill -KILL "$step" 2>/dev/null || true
      wait "$step" 2>/dev/null || true
      return 1
    fi
    sleep 0.5
  done
  if ! wait "$step"; then
    failure="$what failed"
    return 1
  fi
}

# Makes a new prefix beside its place and moves it there when it is whole.
make_prefix() {
  echo "--- $(date +%T) making a new prefix in $unfinished" >>"$wine_log"
  end_wine_processes "$unfinished"
  rm -rf "$unfinished"
  mkdir -p "$unfinished"
  start_server "$unfinished" || return 1
  wine_step "$making_limit" "making the Wine prefix" wineboot --init || return 1
  if ! stop_server; then
    failure="Wine's server did not stop within $server_limit seconds"
    return 1
  fi
  end_wine_processes "$unfinished"
  if [ ! -s "$unfinished/system.reg" ] || [ ! -s "$unfinished/user.reg" ]; then
    failure="Wine's server wrote no registry"
    return 1
  fi
  mv -T "$unfinished" "$prefix"
}

# One run at a time uses the prefix: a second one waits until the first has ended (which
# may wait for its user to press OK). No Wine process holds the lock, so one that outlives
# a killed run does not hold up the next.
take_prefix() {
  mkdir -p "$wine_dir"
  exec 9>>"$wine_dir/lock"
  if ! flock --nonblock 9; then
    echo "Waiting for the other ./run.sh of this checkout to end..." >&2
    flock 9
  fi
}

# Starts Wine in the prefix, made first when there is no whole one, with the Wine command
# "$@" as its first: the one that waits for Wine's start-up processes.
start_wine() {
  if [ ! -d "$prefix" ]; then
    make_prefix || return 1
  fi
  echo "--- $(date +%T) starting Wine in $prefix" >>"$wine_log"
  start_server "$prefix" || return 1
  wine_step "$starting_limit" "starting Wine" "$@"
}

# Starts Wine as start_wine does and, when that fails, tries once more with a new prefix.
# Fails, saying why in $failure, when that fails too.
start_wine_or_retry() {
  start_wine "$@" && return 0
  echo "Wine did not start: $failure. Trying once more with a new Wine prefix." >&2
  end_wine
  rm -rf "$prefix"
  start_wine "$@"
}
