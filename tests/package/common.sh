# Shared by the packaging checks: a visible skip when a tool is missing, a failure that says
# what was wrong.

need() {  # need TOOL DEBIAN-PACKAGE
    if ! command -v "$1" >/dev/null 2>&1; then
        echo "SKIPPED: $1 is not installed (Debian package $2; scripts/install-deps.sh installs it)"
        exit 77
    fi
}

fail() {
    echo "FAILED: $*" >&2
    exit 1
}
