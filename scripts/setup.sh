#!/usr/bin/env bash
# Shared by run.sh and test.sh: installs the Debian packages the build needs when
# any is missing, then configures and builds into build/ (the app folder is build/app).
set -euo pipefail

# poppler-utils: the tests read the report PDF's text back with pdftotext.
packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev
          libsqlite3-dev sqlite3 libpq-dev qt6-qpa-plugins qt6-translations-l10n fonts-dejavu-core
          fonts-liberation dpkg-dev poppler-utils)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -q
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

build_dir=${VIREL_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build "$build_dir" -j"$(nproc)"
