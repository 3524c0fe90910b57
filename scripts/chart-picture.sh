#!/usr/bin/env bash
# Makes README's chart again: the sample log imported with host names of our own, then
# the incoming traffic of 25 to 28 June 2006 drawn by --report --chart into docs/. No
# display is needed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

app=$(mktemp -d)
trap 'rm -rf "$app"' EXIT
scripts/sample-app.sh "$app"
"$app/virel-traffic" --report 25.06.2006 28.06.2006 --chart docs/report-chart.png
echo "wrote docs/report-chart.png"
