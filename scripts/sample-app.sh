#!/usr/bin/env bash
# Lays out an app folder in FOLDER (made if missing) from build/app with the sample log
# imported: the office's addresses get host names of our own first (no lookup leaves
# this machine), so the import names them and a report has users to show. Used by the
# scripts that make README's pictures; the build must be there already.
set -euo pipefail
cd "$(dirname "$0")/.."
app=${1:?usage: scripts/sample-app.sh FOLDER}

mkdir -p "$app"
cp -r build/app/. "$app/"
rm -f "$app/base.mdb" "$app/virel-traffic.lock"
cp samples/firewall-sample.log "$app/fw.log"
# An empty resume line: the first import takes in the whole sample. The sample's days
# are named as the period, since a vl.ini without one would show today.
printf '\r\n[FromDate]\r\n26.06.2006\r\n[ToDate]\r\n27.06.2006\r\n[Path to LOG]\r\n%s\r\n' \
    "$app/fw.log" > "$app/vl.ini"
cp "$app/empty.mdb" "$app/base.mdb"
grep -o 'conn[a-z]*ip=[0-9.]*' "$app/fw.log" | cut -d= -f2 | sort -u |
    while read -r address; do
        case $address in
        192.168.*) name="pc-${address##*.}.office.lan" ;;
        *) name="host-${address//./-}.example.net" ;;
        esac
        echo "insert into IPandDomain (RealIP, DomainName) values ('$address', '$name');"
    done | sqlite3 "$app/base.mdb"
"$app/virel-traffic" --import
