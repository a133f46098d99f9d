#!/usr/bin/env bash
# Sets everything up and runs every test: the layout of the C++ files, the normal build (and a check that its libraries hold no
# mutable static state), the Debian package made from it, the Windows cross build (its tests under
# wine, its output against the Linux build's), the ASan + UBSan build, the TSan build of the tests
# that use two threads, and a short bounded run of every fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

# Runs ctest with the given arguments and adds its counts to the summary printed at the end.
passed=0
failed=0
run_ctest() {
  local log
  log=$(mktemp)
  local status=0
  ctest "$@" 2>&1 | tee "$log" || status=$?
  local line total bad
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1 || true)
  rm -f "$log"
  if [ -n "$line" ]; then
    total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
    bad=$(sed -E 's/.*tests passed, ([0-9]+) tests? failed.*/\1/' <<<"$line")
    passed=$((passed + total - bad))
    failed=$((failed + bad))
  fi
  return "$status"
}

echo "== format: every C++ file as clang-format lays it out"
bash scripts/check_format.sh

echo "== normal build"
bash scripts/build.sh normal
# Every test keeps to a home folder of its own: the suite runs with HOME at an empty folder (and
# no XDG folders of the caller's), which must be empty afterwards.
home_check=$(mktemp -d)
HOME=$home_check XDG_CONFIG_HOME= XDG_DATA_HOME= XDG_STATE_HOME= XDG_CACHE_HOME= \
  run_ctest --test-dir build --output-on-failure -j "$jobs"
if [ -n "$(ls -A "$home_check")" ]; then
  echo "tests wrote into the home folder: $(cd "$home_check" && find . -mindepth 1 | head -n 5 | tr '\n' ' ')" >&2
  exit 1
fi
rm -rf "$home_check"
bash scripts/check_static_state.sh build

echo "== Debian package: built, unpacked into a folder root, each installed program run once"
bash scripts/package.sh

echo "== Windows cross build (mingw-w64): its tests under wine, its zip's output against the Linux build's"
bash scripts/build.sh windows
# A wine prefix of this run's own, made before the tests start.
WINEPREFIX=$(mktemp -d)
export WINEPREFIX
bash scripts/wine-run.sh build-windows/compiler/velkc.exe --version >/dev/null
run_ctest --test-dir build-windows --output-on-failure -j "$jobs"
check_log=$(mktemp)
check_status=0
bash scripts/windows_check.sh 2>&1 | tee "$check_log" || check_status=$?
check_line=$(grep -E '^windows_check: [0-9]+ passed, [0-9]+ failed' "$check_log" | tail -n 1 || true)
if [ -n "$check_line" ]; then
  passed=$((passed + $(sed -E 's/.*: ([0-9]+) passed.*/\1/' <<<"$check_line")))
  failed=$((failed + $(sed -E 's/.* ([0-9]+) failed.*/\1/' <<<"$check_line")))
fi
wineserver -k >/dev/null 2>&1 || true
rm -rf "$WINEPREFIX" "$WINEPREFIX.lock" "$check_log"
unset WINEPREFIX
[ "$check_status" -eq 0 ]

echo "== ASan + UBSan build"
bash scripts/build.sh asan
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_ctest --test-dir build-asan --output-on-failure -j "$jobs"

echo "== TSan build (tests that use two threads)"
bash scripts/build.sh tsan
if ctest --test-dir build-tsan -N -R Threads | grep -q 'Total Tests: [1-9]'; then
  TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/tsan.supp" run_ctest --test-dir build-tsan --output-on-failure -j "$jobs" -R Threads
fi

echo "== fuzz targets (short bounded runs)"
bash scripts/fuzz.sh "${TAMBLOR_FUZZ_SECONDS:-20}"

echo "Tests: $passed passed, $failed failed"
