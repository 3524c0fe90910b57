#!/usr/bin/env bash
# Builds the traffic counter and starts it from its app folder, build/app.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "There is no graphical display here; start the application as: xvfb-run ./run.sh" >&2
    exit 1
fi
exec build/app/virel-traffic "$@"
