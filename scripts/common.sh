# Shared by the set-up and test scripts.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="$(nproc 2>/dev/null || echo 2)"

# Every Debian 12 package the build, the tests and the benchmarks need.
PACKAGES=(
    cmake g++ make pkg-config
    libx11-dev      # the tests prepare the X server and click into the plug-in's window
    libxtst-dev     # ... and click and type as a user through the server's test extension
    libxcb1-dev     # ... and tell which client made a window (the protocol's C binding)
    juce-modules-source
    libcurl4-gnutls-dev
    libgtest-dev libbenchmark-dev
    xvfb xauth
    openbox         # the window manager some tests run under (tests/with-window-manager.sh)
    python3
    patch           # mends the framework's VST3 wrapper in the build tree (cmake/juce/)
    locales         # the sources localedef makes a comma-decimal C locale from (the locale tests)
)

install_packages() {
    local missing=()
    for p in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    echo "==> installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# configure_and_build <build dir> <build type> [extra cmake arguments...]
configure_and_build() {
    local dir="$1" type="$2"
    shift 2
    cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE="$type" "$@"
    cmake --build "$dir" --parallel "$JOBS"
}

bundle_path() {
    echo "$1/processor/Quoril_artefacts/$2/VST3/Quoril Free.vst3"
}
