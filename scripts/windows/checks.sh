# The Wine tier's way of checking, sourced by its scripts: each check says "ok" or "FAIL"
# with what it checks and counts the failures, so that a run reports every fault at once.
failures=0
check() { # description, then a command that must succeed
    local what=$1
    shift
    if "$@"; then echo "  ok    $what"; else echo "  FAIL  $what"; failures=$((failures + 1)); fi
}
