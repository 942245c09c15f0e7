#!/usr/bin/env bash
# scripts/wine-run against a scripted "wine" on PATH: which failures are started again, and what a program that
# leaves something running or stays behind after its summary costs. Needs no Wine.
# Usage: wine_run_test.sh PATH_TO_WINE_RUN
set -u
runner=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
failures=0

# The scripted client: the first $RESETS starts fail as a client whose wineserver connection was reset (printing
# $EARLY first); later starts print a test's output and then do what $THEN says.
cat >"$work/bin/wine" <<'EOF'
#!/usr/bin/env bash
count=$(cat "$STARTS" 2>/dev/null || echo 0)
echo $((count + 1)) >"$STARTS"
if [ "$count" -lt "${RESETS:-0}" ]; then
    [ -z "${EARLY:-}" ] || echo "$EARLY"
    echo "wine client error:0: recvmsg: Connection reset by peer" >&2
    exit 1
fi
echo "[ RUN      ] Suite.Case"
case ${THEN:-} in
fail) echo "other trouble" >&2; exit 3 ;;
leave) (exec sleep 30) & echo $! >"$LEFT" ;;
leave-wine-own) (exec -a 'C:\windows\system32\explorer.exe' sleep 30) & echo $! >"$LEFT" ;;
hang) echo "[==========] 1 test from 1 test suite ran. (1 ms total)"; exec sleep 30 ;;
die-after-pass) echo "[==========] 1 test from 1 test suite ran. (1 ms total)"; echo "[  PASSED  ] 1 test."; exit 5 ;;
segv-after-pass)
    echo "[==========] 1 test from 1 test suite ran. (1 ms total)"
    echo "[  PASSED  ] 1 test."
    [ "$count" -ge "${SEGVS:-1}" ] || kill -SEGV $$
    exit 0
    ;;
segv-after-fail)
    echo "[==========] 1 test from 1 test suite ran. (1 ms total)"
    echo "[  FAILED  ] Suite.Case"
    kill -SEGV $$
    ;;
esac
echo "[==========] 1 test from 1 test suite ran. (1 ms total)"
exit 0
EOF
chmod +x "$work/bin/wine"

# check NAME EXPECTED_EXIT EXPECTED_STARTS EXPECTED_LOG_PATTERN [VAR=VALUE...]: one run of the runner; the pattern
# is matched against the lines it noted, joined by "|".
check() {
    local name=$1 want_status=$2 want_starts=$3 want_log=$4
    shift 4
    rm -f "$work/starts" "$work/log" "$work/left"
    env "$@" PATH="$work/bin:$PATH" STARTS="$work/starts" LEFT="$work/left" HV_WINE_RUN_LOG="$work/log" \
        HV_WINE_RUN_LINGER=1 \
        "$runner" /tests/suite_tests.exe --gtest_filter=Suite.Case >"$work/out" 2>"$work/err"
    local status=$? starts log
    starts=$(cat "$work/starts")
    log=$(paste -sd'|' "$work/log" 2>/dev/null)
    if [ "$status" -ne "$want_status" ] || [ "$starts" -ne "$want_starts" ] || ! [[ $log =~ $want_log ]]; then
        echo "FAILED: $name: exit $status (want $want_status), $starts starts (want $want_starts)"
        echo "  log: ${log:-(empty)}"
        sed 's/^/  stderr: /' "$work/err"
        failures=$((failures + 1))
    else
        echo "ok: $name"
    fi
}

check "a start whose connection is reset is started again and noted" 0 2 \
    '^wine-run: RETRY suite_tests.Suite.Case: wineserver connection reset at start$' RESETS=1
check "at most two more starts" 1 3 '^wine-run: RETRY [^|]*\|wine-run: RETRY [^|]*$' RESETS=5
check "a reset after the program printed is the test's failure" 1 1 '^$' RESETS=1 EARLY="[ RUN      ] Suite.Case"
check "any other failure passes through unchanged, once" 3 1 '^$' THEN=fail
check "a program left running fails the test, named, and is killed" 1 1 \
    '^wine-run: FAIL suite_tests.Suite.Case: left running 1 s after the program ended; killed: [0-9]+ sleep 30$' \
    THEN=leave
left=$(cat "$work/left")
sleep 0.2
# Killed means gone or a zombie that nobody has reaped yet.
if [ -e "/proc/$left" ] && [ "$(awk '{print $3}' "/proc/$left/stat" 2>/dev/null)" != Z ]; then
    echo "FAILED: the program left running is still there"
    kill "$left"
    failures=$((failures + 1))
fi
check "a process of Wine's own keeping the output is neither waited for nor killed" 0 1 '^$' THEN=leave-wine-own
left=$(cat "$work/left")
if ! kill "$left" 2>/dev/null; then
    echo "FAILED: the process of Wine's own was killed"
    failures=$((failures + 1))
fi
check "a program that dies after its tests passed fails with its status, named" 5 1 \
    '^wine-run: FAIL suite_tests.Suite.Case: exit status 5 after every test passed$' THEN=die-after-pass
check "Wine's SIGSEGV on the way out after every test passed: started again and noted" 0 2 \
    '^wine-run: RETRY suite_tests.Suite.Case: Wine died of SIGSEGV on the way out after every test passed$' \
    THEN=segv-after-pass SEGVS=1
check "that SIGSEGV at most twice more, then the test's failure, named" 139 3 \
    '^wine-run: RETRY [^|]*SIGSEGV[^|]*\|wine-run: RETRY [^|]*SIGSEGV[^|]*\|wine-run: FAIL [^|]*exit status 139 after every test passed$' \
    THEN=segv-after-pass SEGVS=5
check "a SIGSEGV after a failed test is the test's failure, once" 139 1 '^$' THEN=segv-after-fail
check "a program still there after its summary is killed and fails" 1 1 \
    '^wine-run: FAIL suite_tests.Suite.Case: stayed behind after its output for 1 s; killed$' THEN=hang
[ "$failures" -eq 0 ]
