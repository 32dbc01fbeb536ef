#!/usr/bin/env bash
# No writing step reads a whole large table. On a factory-sized database
# (scripts/demo-large, in a cluster of the test's own) one workstation of
# bench_factory_load, logged in as the demo's admin (holding none of the
# working jobs, it writes every table, so every step runs in the one
# session), runs the program's writing steps for a while with
# auto_explain logging the plan of every statement, nested ones too; the
# test fails when a statement a writing step ran has a sequential scan of a
# table of more than 10 000 rows, and prints the statement and its plan.
#
# A writing step's statements: every statement of a transaction that wrote
# (the action's transaction begins at its first write), and the statements
# the steps read before it, which go bound and outside a transaction; the
# lists a workstation reads (the journal, the stock and request lists) and
# the bench's own choosing of a line go as COPY of a select and are only
# reported. The bench's preparation and its check run as the built-in
# account and are left out.
#
# Long: filling the database takes several minutes, so it runs only with
# MELVIX_LONG_TESTS=1 (skipped otherwise).
#   MELVIX_PLANS_SECONDS   how long the workstation works (default 20)
#   MELVIX_PLANS_KEEP=DIR  the cluster lives in DIR and is kept: a second
#                          run finds it filled (to look at a plan again)
. "$(dirname "$0")/lib.sh"
if [ "${MELVIX_LONG_TESTS:-}" != 1 ]; then
  echo "skipped: a long test (fills a factory-sized database); run it with MELVIX_LONG_TESTS=1"
  exit 77
fi
ROOT="$(cd "$TESTS_DIR/../.." && pwd)"
. "$ROOT/scripts/lib/db.sh"
BENCH="${MELVIX_BENCH_FACTORY_LOAD:-${MELVIX_BUILD_DIR:-$ROOT/build}/bench/bench_factory_load}"
[ -x "$BENCH" ] || { echo "FAIL - bench_factory_load is not built ($BENCH)"; exit 1; }
seconds="${MELVIX_PLANS_SECONDS:-20}"
large=melvix_erp_large
# A table larger than this is not read whole by a writing step.
large_rows=10000

if [ -n "${MELVIX_PLANS_KEEP:-}" ]; then
  work="$MELVIX_PLANS_KEEP"
  mkdir -p "$work"
else
  work="$(mktemp -d "${TMPDIR:-/tmp}/melvix-plans.XXXXXX")"
fi
chmod 755 "$work"
DB_DIR="$work/pgdata"
export MELVIX_DB_DIR="$DB_DIR" ODBCINI="$work/odbc.ini" MELVIX_LARGE_DB="$large"
# The cluster is the test's own: no durability needed.
export FAST=1
cleanup() {
  if [ -n "${MELVIX_PLANS_KEEP:-}" ]; then
    # A kept cluster stops logging every plan.
    [ -f "$DB_DIR/plans.conf" ] && db_as_owner tee "$DB_DIR/plans.conf" </dev/null >/dev/null
    "$ROOT/scripts/db-down" >/dev/null 2>&1
    echo "(the cluster is kept in $work)"
  else
    "$ROOT/scripts/db-down" >/dev/null 2>&1
    rm -rf "$work"
  fi
}
trap cleanup EXIT

DB_PORT=$((PGPORT + 11))
while db_port_busy "$DB_PORT"; do DB_PORT=$((DB_PORT + 1)); done
export MELVIX_DB_PORT="$DB_PORT"

start=$(date +%s)
"$ROOT/scripts/demo-large" || { echo "FAIL - filling the factory-sized database"; exit 1; }
echo "the factory-sized database is ready after $(( $(date +%s) - start )) s"
lq() { db_psql "$large" -At -c "$1"; }
check "the routes and issue lines are a factory's (tables over $large_rows rows)" "t" \
  "$(lq "select (select reltuples from pg_class where oid = 'mnf_proc_tech.tp_operation'::regclass) > 100000
           and (select reltuples from pg_class where oid = 'stk_stocks.spec_out'::regclass) > 100000")"

# Every statement's plan into a JSON log of its own; the server restarted
# with it (a kept cluster gets the include line once).
db_as_owner mkdir -p "$DB_DIR/log"
db_as_owner rm -f "$DB_DIR/log/plans.json"
grep -q "^include_if_exists = 'plans.conf'" "$DB_DIR/postgresql.conf" \
  || echo "include_if_exists = 'plans.conf'" | db_as_owner tee -a "$DB_DIR/postgresql.conf" >/dev/null
db_as_owner tee "$DB_DIR/plans.conf" >/dev/null <<CONF
session_preload_libraries = 'auto_explain'
auto_explain.log_min_duration = 0
auto_explain.log_nested_statements = on
auto_explain.log_analyze = off
auto_explain.log_verbose = on
auto_explain.log_format = json
logging_collector = on
log_destination = 'jsonlog'
log_directory = 'log'
log_filename = 'plans.log'
log_rotation_size = 0
log_rotation_age = 0
CONF
db_stop "$DB_DIR"
db_start "$DB_DIR" "$DB_PORT"

echo "one workstation runs the writing steps for $seconds s ..."
bench_out="$work/bench.out"
env -u PGHOST -u PGPORT -u PGUSER -u PGPASSWORD -u PGDATABASE MELVIX_BENCH_READS_AFTER=1 \
  MELVIX_BENCH_LOGINS=admin:admin1 \
  "$BENCH" "$large" 1 0 "$seconds" >"$bench_out" 2>&1
status=$?
cat "$bench_out"
check "bench_factory_load ran and the invariants held" "0" "$status"
# Each writing step was done at least once: its row of the bench's table,
# the second number (done).
for action in "shift save" "reservation" "receipt" "shipment line" "shipping"; do
  done_count=$(sed -nE "s/^$action +[0-9]+ +([0-9]+) .*/\1/p" "$bench_out")
  check "the workstation did a $action" "yes" "$([ "${done_count:-0}" -gt 0 ] && echo yes || echo "no (${done_count:-none})")"
done

# The log read back into the factory database (not logged itself) and
# looked through.
db_as_owner test -s "$DB_DIR/log/plans.json" || { echo "FAIL - no plans were logged"; exit 1; }
db_psql "$large" -At -F ' ' >"$work/plans.out" 2>&1 <<SQL
set auto_explain.log_min_duration = -1;
set client_min_messages = warning;
create temp table log_line (line text);
\copy log_line from '$DB_DIR/log/plans.json' with (format csv, delimiter e'\x01', quote e'\x02')
-- One row per statement whose plan was logged.
create temp table stmt as
select row_number() over () as n, j->>'user' as login, (j->>'pid')::int as pid, j->>'vxid' as vxid,
       coalesce((j->>'txid')::bigint, 0) as txid,
       substr(j->>'message', strpos(j->>'message', 'plan:') + 5)::jsonb as plan
  from (select line::jsonb as j from log_line) l
 where j->>'message' like 'duration:%plan:%';
-- Statements of one (virtual) transaction: did it write, did it copy a list?
create temp table grp as
select pid, vxid, bool_or(txid <> 0) as wrote,
       bool_or(plan->>'Query Text' ~* '^\s*copy\s*\(') as list_read
  from stmt where login is distinct from 'sys' group by pid, vxid;
create temp table classed as
select s.*, case when g.wrote or not g.list_read then 'step' else 'list' end as kind
  from stmt s join grp g using (pid, vxid);
-- Sequential scans of large tables.
create temp table scan as
select c.kind, c.n, c.plan, regexp_replace(c.plan->>'Query Text', '\s+', ' ', 'g') as query,
       regexp_replace(regexp_replace(c.plan->>'Query Text', '\s+', ' ', 'g'), '\m[0-9]+(\.[0-9]+)?\M', '?', 'g') as shape,
       node->>'Schema' || '.' || (node->>'Relation Name') as tab, t.reltuples::bigint as tab_rows
  from classed c
 cross join lateral jsonb_path_query(c.plan->'Plan', 'strict \$.** ? (@."Node Type" == "Seq Scan")') node
  join pg_namespace ns on ns.nspname = node->>'Schema'
  join pg_class t on t.relnamespace = ns.oid and t.relname = node->>'Relation Name'
 where t.reltuples > $large_rows;
-- A plan as indented lines.
create function pg_temp.plan_lines(p jsonb) returns setof text language sql as \$\$
  with recursive node(depth, ord, j) as (
    select 0, ''::text, p
    union all
    select depth + 1, ord || lpad(i::text, 4, '0'), c.value
      from node cross join lateral jsonb_array_elements(j->'Plans') with ordinality c(value, i))
  select repeat('  ', depth) || '-> ' || (j->>'Node Type')
         || coalesce(' on ' || (j->>'Schema') || '.' || (j->>'Relation Name'), '')
         || coalesce(' using ' || (j->>'Index Name'), '')
         || ' (rows=' || (j->>'Plan Rows') || ')'
         || coalesce('  Index Cond: ' || (j->>'Index Cond'), '')
         || coalesce('  Filter: ' || (j->>'Filter'), '')
    from node order by ord
\$\$;
select 'counts', (select count(*) from classed where kind = 'step'),
       (select count(distinct regexp_replace(regexp_replace(plan->>'Query Text', '\s+', ' ', 'g'),
                                       '\m[0-9]+(\.[0-9]+)?\M', '?', 'g')) from classed where kind = 'step'),
       (select count(*) from classed where kind = 'list');
-- Each offending statement once per table (the same text but for its
-- numbers counts as one): how often, the first text, its plan.
create temp table offender as
select row_number() over (order by tab, query) as k, tab, query, times, tab_rows, plan from (
  select distinct on (shape, tab) query, tab, tab_rows, plan, count(*) over (partition by shape, tab) as times
    from scan where kind = 'step' order by shape, tab, n) o;
select 'scan', line from (
  select k, 0 as part, 0::bigint as ord, format('%s x  Seq Scan on %s (%s rows) in:', times, tab, tab_rows) as line
    from offender
  union all select k, 1, 0, '    ' || query from offender
  union all select o.k, 2, l.ord, '      ' || l.line
    from offender o cross join lateral pg_temp.plan_lines(o.plan->'Plan') with ordinality l(line, ord)
) x order by k, part, ord;
select 'list', format('%s x  Seq Scan on %s (%s rows) in: %s', count(*), tab, max(tab_rows), left(min(query), 300))
  from scan where kind = 'list' group by tab, shape order by 2;
SQL
[ $? -eq 0 ] || { cat "$work/plans.out"; echo "FAIL - reading the plans back"; exit 1; }
read -r _ step_count step_distinct list_count < <(grep '^counts ' "$work/plans.out")
echo "plans logged: $step_count statements of writing steps ($step_distinct distinct but for their numbers), $list_count of list reads"
check "the writing steps' statements were found in the log" "yes" \
  "$([ "${step_count:-0}" -gt 100 ] && echo yes || echo "no (${step_count:-none})")"
if grep -q '^list ' "$work/plans.out"; then
  echo "lists that read a large table whole (reported, not checked):"
  sed -n 's/^list /  /p' "$work/plans.out"
fi
offending=$(sed -n 's/^scan //p' "$work/plans.out")
if [ -n "$offending" ]; then
  echo "statements of writing steps that read a large table whole:"
  echo "$offending"
fi
check "writing steps' statements that read a table of more than $large_rows rows whole" "0" \
  "$(grep -c '^scan [0-9]* x  Seq Scan' "$work/plans.out")"
finish
