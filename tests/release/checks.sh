# The release tests' checks: each says ok or FAILED with what it checks and counts; the test ends with
# `checks_done`, which fails when any did. Sourced, not run.
passes=0 failures=0

# check WHAT COMMAND...: runs the command and counts its outcome under WHAT.
check() {
    local what=$1
    shift
    if "$@"; then
        echo "ok: $what"
        passes=$((passes + 1))
    else
        echo "FAILED: $what"
        failures=$((failures + 1))
    fi
}

checks_done() {
    echo "$passes passed, $failures failed"
    ((failures == 0))
}
