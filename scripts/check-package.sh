#!/usr/bin/env bash
# Builds the Debian package from the configured build/ and checks it as an administrator
# would meet it: lintian finds no error, the menu entry is valid, the timers verify, and
# the program unpacked from the package runs and imports a sample into a folder of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${VIREL_BUILD_DIR:-build}

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
need=()
for package in lintian desktop-file-utils dpkg-dev; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || need+=("$package")
done
command -v systemd-analyze >/dev/null || need+=(systemd)
if [ ${#need[@]} -gt 0 ]; then
    $sudo apt-get update -q
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${need[@]}"
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

echo "== package"
rm -f "$build"/virel-traffic_*.deb
(cd "$build" && cpack -G DEB)
deb=$(ls "$build"/virel-traffic_*.deb)
dpkg-deb --info "$deb" | sed -n '/Depends:/p'
lintian --fail-on error "$deb"

echo "== menu entry"
desktop-file-validate dist/virel-traffic.desktop

echo "== the unpacked package runs"
root=$scratch/root
dpkg-deb -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/virel-traffic.desktop"
program=$root/usr/bin/virel-traffic
"$program" --version
"$program" --version | grep -q '^virel-traffic [0-9]'
folder=$scratch/folder
"$program" --folder "$folder" --help | grep -qF "App folder: $folder (from --folder)"
cp samples/firewall-sample.log "$scratch/fw.log"
# The first run makes the folder from the package's templates and asks for a log file.
status=0
"$program" --folder "$folder" --import || status=$?
[ "$status" -eq 2 ] || { echo "a folder without a log file gave $status, not 2" >&2; exit 1; }
[ -f "$folder/empty.mdb" ] && [ -f "$folder/tip.txt" ] || { echo "no templates copied" >&2; exit 1; }
printf 'resume\r\n[Path to LOG]\r\n%s\r\n' "$scratch/fw.log" >"$folder/vl.ini"
expected=$(grep -c 'CONN:' "$scratch/fw.log")
"$program" --folder "$folder" --import | grep -qx "Добавлено записей $expected"
echo "the unpacked program imported $expected records into $folder"

echo "== timers"
# systemd-analyze checks that each command exists and that the manual page of
# Documentation= opens. The package is only unpacked, not installed, so the copies
# verified here call the unpacked program by its full path and find the manual through
# MANPATH; the units are otherwise the packaged ones, byte for byte.
if ! systemd-analyze --version >/dev/null 2>&1; then
    echo "systemd-analyze cannot run here: the timers are not verified" >&2
else
    units=$scratch/units
    mkdir "$units"
    cp "$root"/usr/lib/systemd/user/virel-traffic-* "$units/"
    sed -i "s|^ExecStart=virel-traffic |ExecStart=$program |" "$units"/*.service
    sed -i "s|exec virel-traffic |exec $program |" "$units"/*.service
    (cd "$units" && MANPATH=$root/usr/share/man systemd-analyze verify ./*.service ./*.timer)
    echo "the timers verify"
fi
