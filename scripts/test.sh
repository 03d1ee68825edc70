#!/usr/bin/env bash
# Builds everything (compiler warnings are errors) and runs every test: first
# the normal build (in Release, the configuration scripts/run.sh builds for
# users, so that what users build is what is checked), then the library tests
# again under AddressSanitizer and UndefinedBehaviorSanitizer, then the tests
# of the threaded layers (platform, kemusb, devices, traffic, devtools, the
# BLF writer with its deflate threads, the CANopen, DBC and main windows with
# their request thread and workers, and core's saves from several threads,
# queue and worker) under ThreadSanitizer. The fuzz
# targets run as replay tests in the first two. Exits non-zero on any failure.
#
# Without settings it does all of that. scripts/stress_tests.sh runs the same
# stages through these settings (none of them is needed otherwise):
#   ORVANE_TEST_STAGES  the stages to take, of "normal asan tsan" (all)
#   ORVANE_TEST_RUN=0   build only; ORVANE_TEST_BUILD=0 run only (built before)
#   ORVANE_TEST_JOBS    tests run at once (the number of processors)
#   ORVANE_TSAN_LANES   ThreadSanitizer programs run at once (4)
#   ORVANE_TSAN_LIMIT   seconds a ThreadSanitizer program may take (1200)
#   ORVANE_TSAN_TESTS   the ThreadSanitizer programs to take (all of them)
# ORVANE_SKIP_SANITIZE=1 and ORVANE_SKIP_TSAN=1 leave out the last two.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc 2>/dev/null || echo 8)
test_jobs=${ORVANE_TEST_JOBS:-$jobs}
stages=" ${ORVANE_TEST_STAGES:-normal asan tsan} "
[ "${ORVANE_SKIP_SANITIZE:-0}" != "1" ] || stages=${stages/ asan / }
[ "${ORVANE_SKIP_TSAN:-0}" != "1" ] || stages=${stages/ tsan / }
stage() { [[ "$stages" == *" $1 "* ]]; }
build() { [ "${ORVANE_TEST_BUILD:-1}" != "0" ]; }
run() { [ "${ORVANE_TEST_RUN:-1}" != "0" ]; }

if build; then bash scripts/deps.sh; fi

export QT_QPA_PLATFORM=offscreen

if stage normal; then
  if build; then
    echo "== build"
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_WERROR=ON
    cmake --build build -j "$jobs"
  fi
  if run; then
    echo "== tests"
    ctest --test-dir build --output-on-failure -j "$test_jobs"
  fi
fi

if stage asan; then
  if build; then
    echo "== sanitizer build (ASan + UBSan)"
    cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVANE_SANITIZE=ON -DORVANE_BENCH=OFF -DORVANE_WERROR=ON
    # Listing the tests of a Qt binary at build time would report the
    # framework's process-wide allocations as leaks; the tests themselves keep
    # leak detection where it means something.
    ASAN_OPTIONS=detect_leaks=0 cmake --build build-asan -j "$jobs"
  fi
  if run; then
    echo "== library tests under the sanitizers"
    ctest --test-dir build-asan --output-on-failure -j "$test_jobs" -L lib
  fi
fi

if stage tsan; then
  # test_support checks the harness itself: what hands nothing over between
  # threads is reported, what hands over is not.
  # The longest first: they start while the short ones share the other lanes.
  tsan_tests="test_traffic test_mainwindow test_binlog test_kemusb test_devtools test_canopen test_dbc test_devices test_core test_platform test_support"
  tsan_tests=${ORVANE_TSAN_TESTS:-$tsan_tests}
  if build; then
    echo "== ThreadSanitizer build of the threaded layers' tests"
    cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_TSAN=ON -DORVANE_BENCH=OFF -DORVANE_WERROR=ON
    # Only these test programs (and what they load) are built here.
    cmake --build build-tsan -j "$jobs" --target $tsan_tests
  fi
  if run; then
    echo "== threaded layers' tests under ThreadSanitizer"
    # Qt is not instrumented: its locks and hand-overs between threads are
    # made visible by tests/support/TsanQtSync.cpp, and only what Qt's own
    # libraries do to their own memory is ignored (tests/support/tsan.supp).
    export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tests/support/tsan.supp"
    # Every program runs, a few at once (each instrumented program takes
    # much memory), each into its own log, shown in order once all ended;
    # the stage fails after them when one did. A program gets a time limit
    # (the longest takes 3 minutes, 7 on a loaded machine): one that hangs
    # is named with the test under way and its threads' stacks, then ended,
    # instead of holding the stage for ever. Each program runs in a process
    # group of its own, which is ended with it: the children it forked (the
    # harness's cases, a peer) do not outlive it, hung or not.
    tsan_logs=build-tsan/logs
    rm -rf "$tsan_logs"
    mkdir -p "$tsan_logs"
    tsan_lanes=${ORVANE_TSAN_LANES:-4}
    tsan_limit=${ORVANE_TSAN_LIMIT:-1200}
    run_tsan()
    {
      # The ctypes checks load the library into Python, which an instrumented
      # library cannot join.
      # (errexit holds in here too: the status is taken, not left to end it)
      local t=$1 log="$tsan_logs/$1.log" rc=0 pid start filter='-*Ctypes*'
      # test_binlog's damage sweeps read small files on one thread, and the
      # file past 4 GiB only streams through: nothing in them for
      # ThreadSanitizer to watch that the writer's and the prefetch's
      # threaded tests do not show, at a cost of many minutes.
      [ "$t" != test_binlog ] || filter="$filter:RandomDamage.*:StructureSweep*.*:*BinlogPastFourGiB.*"
      start=$SECONDS
      # setsid: the program leads a new process group (its pid is the
      # group's); without job control this shell's children lead none, so
      # setsid starts the program itself rather than a child of its own.
      setsid "build-tsan/bin/$t" --gtest_filter="$filter" --gtest_output="xml:$root/$tsan_logs/$t.xml" >"$log" 2>&1 &
      pid=$!
      while kill -0 "$pid" 2>/dev/null; do
        if [ $((SECONDS - start)) -ge "$tsan_limit" ]; then
          {
            echo "== $t did not end within $tsan_limit s; under way: $(grep '^\[ RUN' "$log" | tail -n 1)"
            if command -v gdb >/dev/null; then
              timeout 120 gdb -p "$pid" -batch -ex 'thread apply all bt 40' 2>&1 | grep -v '^\[New LWP' | tail -n 600 || true
            fi
            echo "== ended with its process group: $(pgrep -g "$pid" 2>/dev/null | wc -l) processes"
          } >"$tsan_logs/$t.hang"
          kill -9 -- "-$pid" 2>/dev/null || true
          break
        fi
        sleep 1
      done
      # (the shell's own word on a killed job is left out: the log says it)
      wait "$pid" 2>/dev/null || rc=$?
      # Whatever the program forked and left behind goes with it.
      kill -9 -- "-$pid" 2>/dev/null || true
      echo "$rc" >"$tsan_logs/$t.rc"
    }
    # Whether a program passed, from its own results: its exit status, the
    # XML report gtest writes once every case ran (a program that exits in
    # the middle of a case, even with status 0, writes none) with no failure
    # or error in it, and gtest's summary in its log. Prints why not.
    tsan_verdict()
    {
      local t=$1 rc xml="$root/$tsan_logs/$1.xml" head count failures errors
      rc=$(cat "$tsan_logs/$t.rc" 2>/dev/null || echo none)
      if [ "$rc" != "0" ]; then
        echo "exit status $rc"
        return
      fi
      if [ ! -s "$xml" ]; then
        echo "exit status 0 without its test results (no $xml): it ended in the middle of a case"
        return
      fi
      head=$(grep -m1 -o '<testsuites [^>]*>' "$xml" || true)
      count=$(sed -n 's/.* tests="\([0-9]*\)".*/\1/p' <<<"$head")
      failures=$(sed -n 's/.* failures="\([0-9]*\)".*/\1/p' <<<"$head")
      errors=$(sed -n 's/.* errors="\([0-9]*\)".*/\1/p' <<<"$head")
      if [ -z "$count" ] || [ "$failures" != "0" ] || [ "$errors" != "0" ]; then
        echo "its test results tell of failures (tests=${count:-?} failures=${failures:-?} errors=${errors:-?})"
        return
      fi
      if ! grep -q '^\[  PASSED  \]' "$tsan_logs/$t.log" || grep -q '^\[  FAILED  \]' "$tsan_logs/$t.log"; then
        echo "its log has no passing summary"
      fi
    }
    # A log as gtest's brief output has it (the cases that passed left out),
    # but with the case that was under way when a program ended without a
    # result: a sanitizer report, a crash or a hang.
    tsan_brief()
    {
      awk '
        /^\[ RUN      \]/ { buf = $0; inside = 1; next }
        inside && /^\[       OK \]/ { inside = 0; next }
        inside && /^\[  FAILED  \]/ { print buf; print; inside = 0; next }
        inside { buf = buf "\n" $0; next }
        /^\[----------\]/ || /^$/ { next }
        { print }
        END { if (inside) print buf }
      ' "$1"
    }
    for t in $tsan_tests; do
      while [ "$(jobs -rp | wc -l)" -ge "$tsan_lanes" ]; do
        wait -n || true
      done
      run_tsan "$t" &
    done
    wait || true
    tsan_failed=""
    for t in $tsan_tests; do
      echo "-- $t"
      tsan_brief "$tsan_logs/$t.log"
      [ ! -f "$tsan_logs/$t.hang" ] || cat "$tsan_logs/$t.hang"
      verdict=$(tsan_verdict "$t")
      if [ -n "$verdict" ]; then
        echo "== $t failed: $verdict"
        tsan_failed="$tsan_failed $t"
      fi
    done
    unset TSAN_OPTIONS
    if [ -n "$tsan_failed" ]; then
      echo "== failed under ThreadSanitizer:$tsan_failed"
      exit 1
    fi
  fi
fi
