#!/usr/bin/env bash
# A throwaway PostgreSQL server for the tests that run the store on a server: made in a
# temporary folder by Debian's initdb and pg_ctl, run by an unprivileged user (the
# caller, or "postgres" when the caller is root), listening on a Unix socket in that
# folder and on no network address at all.
#
#   eval "$(scripts/test-postgres.sh start)"   # exports VIREL_TEST_POSTGRES and VIREL_TEST_POSTGRES_DIR
#   scripts/test-postgres.sh stop "$VIREL_TEST_POSTGRES_DIR"
set -euo pipefail

bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -x "$bin/initdb" ] || { echo "initdb not found: install postgresql-15" >&2; exit 1; }

as_owner() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

case "${1:-}" in
start)
    dir=$(mktemp -d /tmp/virel-postgres.XXXXXX)
    [ "$(id -u)" -eq 0 ] && chown postgres: "$dir"
    chmod 700 "$dir"
    as_owner "$bin/initdb" -D "$dir/data" -U virel --auth=trust -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 ||
        { cat "$dir/initdb.log" >&2; exit 1; }
    as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w \
        -o "-c listen_addresses='' -c unix_socket_directories='$dir' -c fsync=off" start >/dev/null ||
        { cat "$dir/server.log" >&2; exit 1; }
    as_owner "$bin/createdb" -h "$dir" -U virel virel_test
    echo "export VIREL_TEST_POSTGRES='host=$dir dbname=virel_test user=virel'"
    echo "export VIREL_TEST_POSTGRES_DIR='$dir'"
    ;;
stop)
    dir=${2:?the folder start printed}
    as_owner "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null || true
    rm -rf "$dir"
    ;;
*)
    echo "usage: $0 start | stop FOLDER" >&2
    exit 2
    ;;
esac
