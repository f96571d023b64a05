#!/usr/bin/env bash
# Builds the Debian package as the release does (release/make_deb.sh, lintian included)
# into DIR/deb, checks that apt can install it on a Debian without a single package
# installed, unpacks it into DIR/root, and checks what it brings beside popnote: its
# systemd units with systemd-analyze, and the hooks of the UPS daemons run as the daemons
# run them, with a stand-in for popnote that records its arguments.
#
# Usage: tests/linux/unpack_package.sh DIR
set -euo pipefail
[ $# -eq 1 ] || { sed -n 's/^# Usage: //p' "$0" >&2; exit 2; }
dir=$(realpath -m "$1")
cd "$(dirname "$0")/../.."

fail() {
  echo "error: $*" >&2
  exit 1
}

# The units are checked in a copy of the package's tree, where ExecStart's program is the
# package's own; the socket's default dependencies need the targets of the host.
verify_units() {
  local unit_root=$dir/unit-root units=usr/lib/systemd/system
  rm -rf "$unit_root"
  cp -a "$dir/root" "$unit_root"
  cp "/$units/sysinit.target" "/$units/sockets.target" "/$units/shutdown.target" \
    "$unit_root/$units/"
  local report
  report=$(systemd-analyze verify --man=no --root="$unit_root" popnote.socket \
    popnote.service 2>&1) || fail "systemd-analyze verify: $report"
  [ -z "$report" ] || fail "systemd-analyze verify: $report"
  echo "units verified: popnote.socket popnote.service"
}

# The stand-in for popnote writes its arguments, one a line, to $RECORDED_ARGUMENTS. Then,
# with $STAND_IN_PID set, it stays like popnote with dialogs open and writes its process
# id there, and ends with a report on standard error once it is told to (SIGTERM), as
# popnote does when nobody could be reached; otherwise it exits with $STAND_IN_EXIT_CODE.
# The stand-in for logger writes its arguments and what it read to $RECORDED_LOG.
stand_in=$dir/hooks/popnote
logger_stand_in=$dir/hooks/logger
export RECORDED_ARGUMENTS=$dir/hooks/arguments RECORDED_LOG=$dir/hooks/log
write_stand_in() {
  mkdir -p "$dir/hooks"
  cat >"$stand_in" <<'STAND_IN'
#!/bin/sh
printf '%s\n' "$@" >"$RECORDED_ARGUMENTS"
if [ -n "${STAND_IN_PID-}" ]; then
  trap 'kill $!; echo "popnote: the report" >&2; exit 1' TERM
  echo $$ >"$STAND_IN_PID"
  sleep 600 &
  wait
fi
exit "${STAND_IN_EXIT_CODE:-0}"
STAND_IN
  cat >"$logger_stand_in" <<'STAND_IN'
#!/bin/sh
{ printf '%s\n' "$*"; cat; } >"$RECORDED_LOG.new" && mv "$RECORDED_LOG.new" "$RECORDED_LOG"
STAND_IN
  chmod +x "$stand_in" "$logger_stand_in"
}

# Prints the path of a copy of the package's executable hook HOOK_PATH (relative to its
# tree) that starts the stand-ins instead of /usr/bin/popnote and /usr/bin/logger.
hook_with_stand_in() {
  local hook=$dir/hooks/${1##*/}
  [ -x "$dir/root/$1" ] || fail "$1 is not executable"
  sed "s|/usr/bin/popnote|$stand_in|; s|/usr/bin/logger|$logger_stand_in|" "$dir/root/$1" >"$hook"
  chmod +x "$hook"
  echo "$hook"
}

# upsmon runs NOTIFYCMD with NUT's text as its only argument and the event in NOTIFYTYPE.
# The text holds an icon option, which the icon chosen for the event must override.
check_nut_notify() {
  local hook text='UPS dummy@localhost on battery /I:16' type icon
  hook=$(hook_with_stand_in usr/libexec/popnote/nut-notify)
  while read -r type icon; do
    rm -f "$RECORDED_ARGUMENTS"
    if [ "$type" = unset ]; then
      env -u NOTIFYTYPE "$hook" "$text"
    else
      NOTIFYTYPE=$type "$hook" "$text"
    fi
    [ "$(cat "$RECORDED_ARGUMENTS")" = "$(printf '/M:%s\n/I:%s' "$text" "$icon")" ] ||
      fail "nut-notify for $type ran popnote with: $(cat "$RECORDED_ARGUMENTS")"
  done <<'TABLE'
ONBATT 48
COMMBAD 48
NOCOMM 48
REPLBATT 48
NOPARENT 48
LOWBATT 16
FSD 16
SHUTDOWN 16
ONLINE 64
COMMOK 64
CAL 48
unset 48
TABLE
  local code=0
  NOTIFYTYPE=ONBATT STAND_IN_EXIT_CODE=3 "$hook" "$text" || code=$?
  [ "$code" -eq 3 ] || fail "nut-notify exited with $code where popnote exited with 3"
  echo "nut-notify: the icon of every kind of event, popnote's exit code"
}

# apccontrol runs /etc/apcupsd/EVENT with the UPS's name, "connected" and "powered", and
# goes on with its own action when the script has exited with anything but 99; popnote
# stays until its dialogs are closed, which the script must not wait for. apcupsd's
# standard error is /dev/null, so popnote's goes to the system log, under its own name.
check_apcupsd_examples() {
  local examples=usr/share/doc/popnote/examples/apcupsd pid_file=$dir/hooks/pid
  local event icon hook code arguments shipped='' expected='' file
  for file in "$dir/root/$examples"/*; do
    [ "${file##*/}" = README ] || shipped+="${file##*/} "
  done
  while read -r event icon; do
    expected+="$event "
    hook=$(hook_with_stand_in "$examples/$event")
    rm -f "$RECORDED_ARGUMENTS" "$pid_file"
    code=0
    STAND_IN_PID=$pid_file timeout 10 "$hook" ups-7 1 0 </dev/null >/dev/null 2>&1 || code=$?
    for _ in $(seq 100); do
      [ -s "$pid_file" ] && break
      sleep 0.1
    done
    [ -s "$pid_file" ] || fail "apcupsd's $event did not start popnote"
    [ "$code" -eq 0 ] || fail "apcupsd's $event exited with $code while popnote stayed"
    rm -f "$RECORDED_LOG"
    kill "$(cat "$pid_file")"
    for _ in $(seq 100); do
      [ -s "$RECORDED_LOG" ] && break
      sleep 0.1
    done
    [ "$(cat "$RECORDED_LOG" 2>/dev/null)" = "$(printf '%s\n%s' '-t popnote -p daemon.warning' \
      'popnote: the report')" ] ||
      fail "apcupsd's $event logged popnote's report as: $(cat "$RECORDED_LOG" 2>/dev/null)"
    mapfile -t arguments <"$RECORDED_ARGUMENTS"
    [[ ${#arguments[@]} -eq 2 && ${arguments[0]} == "/M:"*"UPS ups-7"* &&
      ${arguments[1]} == "/I:$icon" ]] ||
      fail "apcupsd's $event ran popnote with: ${arguments[*]}"
  done <<'TABLE'
battattach 64
battdetach 48
changeme 48
commfailure 48
commok 64
doshutdown 16
emergency 16
failing 16
loadlimit 16
offbattery 64
onbattery 48
remotedown 16
runlimit 16
timeout 16
TABLE
  [ "$shipped" = "$expected" ] || fail "the package has the apcupsd scripts $shipped"
  echo "apcupsd scripts: $shipped"
}

package=$(release/make_deb.sh "$dir/deb" | tail -n 1)

# An empty package status stands for a fresh system: apt must find every dependency, down
# to the C library, in the archives this machine uses.
: >"$dir/no-packages"
apt-get install --simulate -o Dir::State::status="$dir/no-packages" "$package" >"$dir/install.log"
grep "^Inst popnote " "$dir/install.log"

rm -rf "$dir/root" "$dir/hooks"
dpkg-deb -x "$package" "$dir/root"
ls -l "$dir/root/usr/bin/popnote" "$dir/root/usr/share/man/man1/popnote.1.gz"
write_stand_in

verify_units
check_nut_notify
check_apcupsd_examples
