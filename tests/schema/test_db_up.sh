#!/usr/bin/env bash
# scripts/db-up: sets up a cluster with the demo database and the ODBC data
# source, keeps data and other data sources on a second run, and says so
# when the port is taken.
. "$(dirname "$0")/lib.sh"
ROOT="$(cd "$TESTS_DIR/../.." && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/melvix-dbup.XXXXXX")"
chmod 755 "$work"
export MELVIX_DB_DIR="$work/pgdata" ODBCINI="$work/odbc.ini" MELVIX_DB_NAME=melvix_erp_dev
trap '"$ROOT/scripts/db-down" >/dev/null 2>&1; rm -rf "$work"' EXIT

port=$((PGPORT + 1))
while (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do port=$((port + 1)); done
export MELVIX_DB_PORT=$port
printf '[other]\nDriver = PostgreSQL Unicode\nDatabase = other\n' >"$ODBCINI"

check "first run succeeds" "0" "$("$ROOT/scripts/db-up" >/dev/null 2>&1; echo $?)"
sysq() { PGHOST=localhost PGPORT=$port PGUSER=${PGUSER_AS:-sys} PGPASSWORD=${PGPASSWORD_AS:-wadrelu} PGDATABASE=melvix_erp_dev psql -X -q -At -v ON_ERROR_STOP=1 -c "$1"; }
check "the database answers sys with the demo data" ".|15" \
  "$(sysq "select delim, (select count(*) from cmn_contractor.person) from ver")"
# the demo site's administrator stamps a build (nobody else's start does)
PGUSER_AS=admin PGPASSWORD_AS=admin1 sysq "select public.ver_stamp(20240101, 0)" >/dev/null
"$ROOT/scripts/db-down" >/dev/null
check "second run succeeds" "0" "$("$ROOT/scripts/db-up" >/dev/null 2>&1; echo $?)"
check "data kept" "20240101|15" "$(sysq "select d, (select count(*) from cmn_contractor.person) from ver")"
check "odbc.ini keeps other entries and holds the data source once" "1|1|Port = $port" \
  "$(echo "$(grep -c '^\[other\]' "$ODBCINI")|$(grep -c '^\[melvix_erp_dev\]' "$ODBCINI")|$(grep '^Port' "$ODBCINI")")"
if command -v isql >/dev/null; then
  check "the ODBC data source answers" "1" \
    "$(echo "select count(*) from ver" | isql -b -d, -x0x09 melvix_erp_dev sys wadrelu 2>&1 | grep -c '^1')"
fi
msg=$(MELVIX_DB_DIR="$work/other" MELVIX_DB_PORT=$PGPORT "$ROOT/scripts/db-up" 2>&1)
check "a taken port is reported" "1" "$(echo "$msg" | grep -c "port $PGPORT .*taken")"
finish
