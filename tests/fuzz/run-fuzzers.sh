#!/usr/bin/env bash
# Builds the fuzz targets (preset "fuzz") and runs each in turn for SECONDS seconds.
# Each target starts from its seed corpus under tests/fuzz/corpus, copied into a corpus
# under build/fuzz/corpus that keeps growing from run to run; the checked-in seeds stay as
# they are. Fails on the first finding (a crash, a property that does not hold, a leak, a
# timeout), leaving the input that caused it under build/fuzz/findings.
#
# Usage: tests/fuzz/run-fuzzers.sh SECONDS [TARGET...]
#   TARGET is one of the names below; all of them when none is given.
set -euo pipefail

if [[ $# -lt 1 || ! $1 =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 SECONDS [TARGET...]" >&2
  exit 2
fi
seconds=$1
shift

root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"

targets=(cut_command_line extract_option read_integer render_picture parse_service_request
  read_from_users)
if [[ $# -gt 0 ]]; then targets=("$@"); fi

# clang 14, and libFuzzer's run-time library from its compiler-rt package.
missing=()
command -v clang++ >/dev/null || missing+=(clang)
compgen -G "/usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a" >/dev/null ||
  missing+=(libclang-rt-14-dev)
if [[ ${#missing[@]} -gt 0 ]]; then
  sudo=()
  [[ $(id -u) -eq 0 ]] || sudo=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -q >/dev/null
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    "${missing[@]}" >/dev/null
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

build=build/fuzz
status=0
for target in "${targets[@]}"; do
  fuzzer=$build/tests/fuzz/${target}_fuzzer
  corpus=$build/corpus/$target
  findings=$build/findings/$target
  log=$build/logs/$target.log
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  cp -n tests/fuzz/corpus/"$target"/* "$corpus"/
  echo "== $target: ${seconds}s"
  if ! "$fuzzer" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$findings/" "$corpus" >"$log" 2>&1; then
    echo "$target: FINDING (see $log and $findings)" >&2
    grep -E -A30 'ERROR|property does not hold|runtime error|deadly signal' "$log" | head -60 >&2 || tail -40 "$log" >&2
    status=1
    break
  fi
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  echo "$target: $executions executions in ${seconds}s ($rate exec/s)"
done
exit $status
