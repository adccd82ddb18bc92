#!/usr/bin/env bash
# The test command: installs what is missing, builds everything with warnings as errors, runs every test headless.
# Usage: scripts/test.sh [extra ctest arguments]   (TWINKELL_JOBS: build and test jobs, default all cores)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TWINKELL_BUILD_DIR:-$root/build}"

"$root/scripts/install-deps.sh"

# No display and no session bus on CI: everything that needs them starts its own.
export QT_QPA_PLATFORM=offscreen
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
runtime_dir="$(mktemp -d /tmp/twinkell-runtime.XXXXXX)"
chmod 700 "$runtime_dir"
export XDG_RUNTIME_DIR="$runtime_dir"
trap 'rm -rf "$runtime_dir"' EXIT

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTWINKELL_WERROR=ON
jobs="${TWINKELL_JOBS:-$(nproc)}"
# The fuzz targets build in a project of their own (tests/fuzz), which takes its job count from here.
export CMAKE_BUILD_PARALLEL_LEVEL="$jobs"
cmake --build "$build" --parallel "$jobs"
cd "$build"
ctest --output-on-failure --parallel "$jobs" "$@"
