# Sourced by the bench scripts. scratch VAR GIVEN PREFIX: VAR is set to the
# folder GIVEN, made if need be and kept; without one, to a fresh temporary
# folder named PREFIX.XXXXXX, removed when the script exits.
scratch() {
    if [ -n "$2" ]; then
        mkdir -p "$2"
        printf -v "$1" %s "$2"
    else
        local dir
        dir=$(mktemp -d "${TMPDIR:-/tmp}/$3.XXXXXX")
        printf -v "$1" %s "$dir"
        # shellcheck disable=SC2064
        trap "rm -rf '$dir'" EXIT
    fi
}
