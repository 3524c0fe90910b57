#!/usr/bin/env bash
# An installed program in a prefix nobody may write to, run by an ordinary user: the
# first start makes the user's app folder from the installed templates, and an import
# works there. As root the commands run as the user nobody; otherwise as the caller,
# for whom the read-only prefix is just as unwritable.
# Arguments: the build folder, the sample log.
set -euo pipefail
build=$1
sample=$2

scratch=$(mktemp -d)
cleanup() { chmod -R u+w "$scratch" 2>/dev/null || true; rm -rf "$scratch"; }
trap cleanup EXIT
chmod 755 "$scratch"
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
chmod -R a-w "$scratch/prefix"
mkdir "$scratch/home"
cp "$sample" "$scratch/home/fw.log"

as_user=()
if [ "$(id -u)" -eq 0 ]; then
    if ! command -v setpriv >/dev/null; then
        echo "setpriv is missing: cannot run as an ordinary user" >&2
        exit 1
    fi
    chown -R nobody "$scratch/home"
    as_user=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups --)
fi
# A sanitizer build reads its leak suppressions as the ordinary user too, who may not
# reach the source tree.
if [[ "${LSAN_OPTIONS:-}" =~ suppressions=([^:]*) ]]; then
    cp "${BASH_REMATCH[1]}" "$scratch/lsan.supp"
    chmod 644 "$scratch/lsan.supp"
    export LSAN_OPTIONS=${LSAN_OPTIONS/"${BASH_REMATCH[1]}"/"$scratch/lsan.supp"}
fi
run() {
    "${as_user[@]}" env -u VIREL_FOLDER -u DISPLAY -u WAYLAND_DISPLAY HOME="$scratch/home" \
        XDG_DATA_HOME="$scratch/home/data" "$scratch/prefix/bin/virel-traffic" "$@"
}
fail() { echo "$*" >&2; exit 1; }

run --version | grep -q '^virel-traffic ' || fail "--version printed no name"
run --help | grep -qF "$scratch/home/data/virel-traffic" || fail "--help does not name the user's folder"
[ ! -e "$scratch/home/data" ] || fail "--help made the folder"

# No log file chosen yet: the folder is made with its templates, and the command says so.
status=0
run --import 2>"$scratch/err" || status=$?
[ "$status" -eq 2 ] || fail "first --import exited $status, not 2: $(cat "$scratch/err")"
folder="$scratch/home/data/virel-traffic"
for name in empty.mdb tip.txt vl.ini; do
    [ -f "$folder/$name" ] || fail "the new app folder lacks $name"
done
"${as_user[@]}" test -w "$folder/vl.ini" || fail "vl.ini was copied read-only"

# The window's first run would choose the log; here it is written as the window writes it.
printf 'resume\r\n[Path to LOG]\r\n%s\r\n' "$scratch/home/fw.log" >"$scratch/vl.ini"
"${as_user[@]}" cp "$scratch/vl.ini" "$folder/vl.ini"
expected=$(grep -c 'CONN:' "$sample")
output=$(run --import)
[ "$output" = "Добавлено записей $expected" ] || fail "the import printed: $output"
[ ! -w "$scratch/prefix/bin" ] || [ "$(id -u)" -eq 0 ] || fail "the prefix was writable"
find "$scratch/prefix" -newer "$scratch/vl.ini" -print -quit | grep -q . \
    && fail "something was written into the installed prefix"
echo "installed read-only, run by $(${as_user[@]} id -un): imported $expected records"
