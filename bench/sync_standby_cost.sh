#!/usr/bin/env bash
# The write cost of synchronous replication (a benchmark, not a test): the
# shift record save of bench_shift_save, against the throwaway cluster of
# scripts/with-test-db with a standby made by scripts/db-standby, with
# synchronous_standby_names on and off in turn (interleaved, same run).
# Commits are made durable (synchronous_commit = on) in both modes.
#
#   scripts/with-test-db bench/sync_standby_cost.sh [rounds per turn] [turns]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${MELVIX_BUILD_DIR:-$root/build}"
rounds="${1:-20}"
turns="${2:-2}"
[ -n "${MELVIX_TEST_DB_DIR:-}" ] || { echo "run inside scripts/with-test-db" >&2; exit 2; }
export MELVIX_DB_DIR="$MELVIX_TEST_DB_DIR" MELVIX_DB_PORT="$PGPORT" MELVIX_DB_NAME=no_data_source
export MELVIX_STANDBY_DIR="$MELVIX_TEST_DB_DIR-standby" MELVIX_STANDBY_PORT="$((PGPORT + 1))"
trap 'MELVIX_DB_DIR="$MELVIX_STANDBY_DIR" "$root/scripts/db-down" >/dev/null' EXIT
"$root/scripts/db-standby"
psql -X -q -d postgres -c "alter system set synchronous_commit = on"
set_mode() {
  psql -X -q -d postgres -c "alter system set synchronous_standby_names = '$1'" -c "select pg_reload_conf()" >/dev/null
  sleep 1
  echo "$(psql -X -At -d postgres -c "select coalesce(string_agg(application_name || ' ' || sync_state, ', '), 'none') from pg_stat_replication")"
}
for ((t = 1; t <= turns; t++)); do
  for mode in melvix_standby ""; do
    state="$(set_mode "$mode")"
    echo "synchronous_standby_names='$mode' (standby: $state): $("$build/bench/bench_shift_save" "$rounds" 2>/dev/null | tail -n 1)"
  done
done
echo "load: $(uptime)"
