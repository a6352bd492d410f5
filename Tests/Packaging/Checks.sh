# Sourced by the packaging tests: `check WHAT COMMAND...` runs the command and prints "ok: WHAT"
# or "FAILED: WHAT", counting failures in $failures.
failures=0
check()
{
    local what=$1
    shift
    if "$@"; then
        echo "ok: $what"
    else
        echo "FAILED: $what"
        failures=$((failures + 1))
    fi
}
