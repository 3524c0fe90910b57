#!/usr/bin/env bash
# Makes README's pictures again: starts the traffic counter on the sample log under a
# virtual X server and captures its main window (and, where the build has it, a report
# preview) into docs/. Run it after any change of the interface.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

need=()
for package in xvfb xauth imagemagick xdotool; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || need+=("$package")
done
if [ ${#need[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -q
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${need[@]}"
fi

app=$(mktemp -d)
display=:97
trap 'kill "${xvfb:-}" "${window:-}" 2>/dev/null || true; rm -rf "$app"' EXIT
scripts/sample-app.sh "$app"
# The report of what each outside address received: enough rows for a cut between sheets.
printf '[FromDate]\r\n26.06.2006\r\n[ToDate]\r\n27.06.2006\r\n[Trafic]\r\n 2 \r\n[UserList]\r\n' \
    > "$app/otchet.ini"

Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp &
xvfb=$!
sleep 1
DISPLAY=$display QT_QPA_PLATFORM=xcb "$app/virel-traffic" &
window=$!
sleep 3
# There is no window manager to maximise it: give it the screen.
export DISPLAY=$display
id=$(xdotool search --sync --onlyvisible --pid "$window" | head -1)
xdotool windowmove "$id" 0 0 windowsize "$id" 1024 768
sleep 1
# The panels have slid away by now; call both back with the mouse over their strips.
xdotool mousemove 500 3
sleep 0.1
xdotool mousemove 3 384
sleep 1.5
import -window root docs/main-window.png
echo "wrote docs/main-window.png"

# "Отчеты" on the button panel, then "Отчет" and the grid's printer button in the report
# window, over the days of the sample.
xdotool mousemove 52 328 click 1
report=$(xdotool search --sync --onlyvisible --name "Отчет по интернет трафику" | head -1)
xdotool windowmove "$report" 0 0 windowsize "$report" 1024 768
sleep 1
xdotool mousemove 72 264 click 1
sleep 2
xdotool mousemove 172 20 click 1
sleep 1
# Drag the page up, so the cut between the first two sheets comes into view.
xdotool mousemove 200 700 mousedown 1 mousemove 200 500 mousemove 200 300 mouseup 1
sleep 1
import -window root docs/report-preview.png
echo "wrote docs/report-preview.png"
