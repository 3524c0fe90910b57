#!/usr/bin/env bash
# Builds the traffic counter and runs its whole test suite; window tests run on Qt's
# offscreen platform, so no display is needed. Options are handed to CMake's configure
# step (CI passes -DVIREL_WERROR=ON).
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh "$@"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure -j"$(nproc)"
