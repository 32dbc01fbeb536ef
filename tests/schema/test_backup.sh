#!/usr/bin/env bash
# scripts/db-backup and scripts/db-restore on a server of scripts/db-up:
# rows deleted after the chosen moment come back after a point-in-time
# restore into a new data folder, and a dump restores into a new database.
. "$(dirname "$0")/lib.sh"
ROOT="$(cd "$TESTS_DIR/../.." && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/melvix-backup.XXXXXX")"
chmod 755 "$work"
export MELVIX_DB_DIR="$work/pgdata" MELVIX_BACKUP_DIR="$work/backup" ODBCINI="$work/odbc.ini" MELVIX_DB_NAME=melvix_erp_dev MELVIX_BACKUP_NOSYNC=1
. "$ROOT/scripts/lib/db.sh"
restored="$work/restored"
cleanup() {
  DB_DIR="$restored" db_stop "$restored" immediate >/dev/null 2>&1
  "$ROOT/scripts/db-down" >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { local p=$1; while (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; do p=$((p + 1)); done; echo "$p"; }
port=$(free_port $((PGPORT + 11)))
export MELVIX_DB_PORT=$port
"$ROOT/scripts/db-up" >/dev/null || { echo "db-up failed"; exit 1; }
DB_DIR="$MELVIX_DB_DIR" DB_PORT="$port"
sq() { db_psql melvix_erp_dev -At -c "$1"; }

out=$("$ROOT/scripts/db-backup" 2>&1); rc=$?
check "the first backup switches archiving on and takes a base backup and a dump" "0|1|1|on" \
  "$rc|$(ls -d "$MELVIX_BACKUP_DIR"/base/*/ | wc -l)|$(ls "$MELVIX_BACKUP_DIR"/dumps/*.dump | wc -l)|$(sq "show archive_mode")"
entries=$(sq "select count(*) from accounts_dep.fatigue")

# work after the backup, then the moment, then a mistake
sq "insert into accounts_dep.fatigue (id_p, id_o, id_nom, d_date, i_mnth, i_year, cnt, price)
    values (1, 7777, 1, current_date, 1, 2026, 5, 100)" >/dev/null
sleep 1.2
moment=$(sq "select to_char(clock_timestamp(), 'YYYY-MM-DD HH24:MI:SS.US TZH')")
sleep 1.2
sq "delete from accounts_dep.fatigue" >/dev/null
check "the rows are gone on the server" "0" "$(sq "select count(*) from accounts_dep.fatigue")"

rport=$(free_port $((port + 1)))
out=$("$ROOT/scripts/db-restore" --time "$moment" --to "$restored" --port "$rport" 2>&1); rc=$?
echo "$out" | sed 's/^/    | /'
rq() { db_as_owner psql -X -At -h "$restored" -p "$rport" -U "$(db_os_owner)" -d melvix_erp_dev -c "$1"; }
check "point-in-time restore: the rows deleted after the moment are back, the work before it too" \
  "0|$((entries + 1))" "$rc|$(rq "select count(*) from accounts_dep.fatigue")"
check "the restored server is a new one: writable, on its own port" "f|$rport" \
  "$(rq "select pg_is_in_recovery()")|$(rq "show port")"
check "the original server is left as it was" "0" "$(sq "select count(*) from accounts_dep.fatigue")"
check "restoring over an existing folder is refused" "1" \
  "$("$ROOT/scripts/db-restore" --time "$moment" --to "$restored" --port "$rport" >/dev/null 2>&1; echo $?)"

out=$("$ROOT/scripts/db-restore" --dump "$(ls "$MELVIX_BACKUP_DIR"/dumps/*.dump | head -1)" --db from_dump 2>&1); rc=$?
check "a dump restores into a new database with the rows of its moment" "0|$entries" \
  "$rc|$(db_psql from_dump -At -c "select count(*) from accounts_dep.fatigue")"
check "restoring a dump over an existing database is refused" "1" \
  "$("$ROOT/scripts/db-restore" --dump "$(ls "$MELVIX_BACKUP_DIR"/dumps/*.dump | head -1)" --db melvix_erp_dev >/dev/null 2>&1; echo $?)"
finish
