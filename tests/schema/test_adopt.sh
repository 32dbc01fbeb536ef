#!/usr/bin/env bash
# melvix-erp --db-install on a database the old client left (old_system.sql):
# a dump first, every row kept (the site's own column too), keys and checks
# the rows break left off and listed, the old logins working, and a later
# run adding what was left off once the rows are mended.
. "$(dirname "$0")/lib.sh"
. "$TESTS_DIR/../../scripts/lib/db.sh"
PROG="${MELVIX_PROGRAM:?the built program (ctest sets MELVIX_PROGRAM)}"
S=$$
OLD=t_adopt_$S
work="$(mktemp -d "${TMPDIR:-/tmp}/melvix-adopt.XXXXXX")"
trap 'dropdb --if-exists $OLD; rm -rf "$work"; psql -X -q -c "drop role if exists adopt_admin_$S" >/dev/null 2>&1' EXIT
conn="host=$PGHOST port=$PGPORT user=$PGUSER dbname=$OLD"
newest=$(ls "$MELVIX_SCHEMA_DIR"/migrations/[0-9]*.sql | sed 's/.*\/0*\([0-9]*\)_.*/\1/' | sort -n | tail -1)
export PGDATABASE=$OLD

createdb "$OLD"
psql -X -q -v ON_ERROR_STOP=1 -f "$TESTS_DIR/old_system.sql" >/dev/null || { echo "old_system.sql did not load"; exit 1; }
whole() { pg_dump -d "$OLD" | grep -v -e '^\\restrict' -e '^\\unrestrict' | md5sum; }

# Refusals before anything is changed: no pg_dump to take the copy with; a
# value the new column cannot hold (the whole take-over is rolled back).
untouched=$(whole)
out=$(PATH=/nonexistent MELVIX_ADMIN_PASSWORD=adm1 "$PROG" --db-install "$conn" --admin adopt_admin_$S --dump-dir "$work" 2>&1); rc=$?
check "without pg_dump the take-over is refused" "1|1|$untouched" "$rc|$(echo "$out" | grep -c 'не найден pg_dump')|$(whole)"
q "alter table cmn_msm.msm alter column n_round type text; update cmn_msm.msm set n_round = 'три' where id = 1" >/dev/null
untouched=$(whole)
out=$(MELVIX_ADMIN_PASSWORD=adm1 "$PROG" --db-install "$conn" --admin adopt_admin_$S --dump-dir "$work" 2>&1); rc=$?
check "a failed take-over changes nothing and says so" "1|1|$untouched" "$rc|$(echo "$out" | grep -c 'не приняты.*Перевод отменён целиком: база .* осталась такой, какой была')|$(whole)"
q "update cmn_msm.msm set n_round = '3' where id = 1; alter table cmn_msm.msm alter column n_round type integer using n_round::integer" >/dev/null
rm -f "$work"/*.dump

# the old rows of every table, by the old columns, as one checksum each
old_tables=$(q "select string_agg(format('%s.%s', schemaname, tablename), ' ' order by schemaname, tablename) from pg_tables
                where schemaname not in ('pg_catalog', 'information_schema')")
rows_of() { # TABLE COLUMNS
  psql -X -q -At -v ON_ERROR_STOP=1 -c "select x::text from (select $2 from $1) x" | LC_ALL=C sort
}
declare -A cols
for t in $old_tables; do
  # each column read as its old type, so a value is compared, not its scale
  cols[$t]=$(q "select string_agg(format('%I::%s', a.attname, format_type(coalesce(nullif(ty.typbasetype, 0), a.atttypid),
                 case when ty.typbasetype <> 0 then ty.typtypmod else a.atttypmod end)), ', ' order by a.attnum)
               from pg_attribute a join pg_type ty on ty.oid = a.atttypid
               where a.attrelid = '$t'::regclass and a.attnum > 0 and not a.attisdropped")
  rows_of "$t" "${cols[$t]}" >"$work/$t.before"
done

out=$(MELVIX_ADMIN_PASSWORD=adm1 "$PROG" --db-install "$conn" --admin adopt_admin_$S --dump-dir "$work" 2>&1); rc=$?
echo "$out" | sed 's/^/    | /'
check "the old database is taken over" "0|$newest" "$rc|$(q "select max(version) from public.schema_version")"
check "it said what it would change" "1" "$(echo "$out" | grep -c 'база прежней программы')"
dump=$(ls "$work"/*.dump 2>/dev/null | head -1)
check "a dump was taken first, and it holds the old rows" "1" \
  "$([ -n "$dump" ] && pg_restore -f - --data-only -t smena "$dump" 2>/dev/null | grep -c '2018-03-06')"

# where each old table's rows are now: the table of that name, or
# melvix_adopted.<schema>__<table> for the ones that are views here
lost=
for t in $old_tables; do
  now=$t
  [ "$(q "select relkind from pg_class where oid = to_regclass('$t')")" = r ] \
    || now="melvix_adopted.${t%%.*}__${t#*.}"
  rows_of "$now" "${cols[$t]}" >"$work/$t.after" 2>&1
  # every old row is there (fixed rows the old tables lacked may be added)
  [ -z "$(LC_ALL=C comm -23 "$work/$t.before" "$work/$t.after")" ] || lost="$lost $t"
done
check "every old row is kept, column by column" "" "$lost"
check "the fixed rows the old tables lacked are added" "(не указано)|Заготовка" \
  "$(q "select s_caption from cmn_department.department where id = 0")|$(q "select s_caption from cmn_inventory_items.ii_type where id = 1")"
check "the site's own column is kept" "+7 900 000-00-01" "$(q "select s_phone from cmn_contractor.person where id = 1")"
check "the report tables of the old client are moved aside" "2" "$(q "select count(*) from melvix_adopted.accounts_dep__vid_oper")"
check "the new views answer" "7777 хоз. работы" "$(q "select id || ' ' || vid from accounts_dep.vid_oper where id = 7777")"
check "keys go on after the old ids" "3" "$(q "insert into cmn_contractor.person (s_caption, id_role) values ('Новый Н.Н.', 1) returning id")"

# what the rows break is listed and left off
problem() { q "select count(*) from public.schema_problems where check_name like '$1' and details like '$2'"; }
check "two operations under one id: the key is left off and listed" "1|0" \
  "$(problem '%operation_pkey%' '%12.5%7.25%')|$(q "select count(*) from pg_constraint where conname = 'operation_pkey'")"
check "an empty made quantity: NOT NULL left off and listed" "1|f" \
  "$(problem 'mnf_app.app_spec.done: NOT NULL' '%(2,1,20,%')|$(q "select attnotnull from pg_attribute where attrelid = 'mnf_app.app_spec'::regclass and attname = 'done'")"
check "negative hours: the check stays off for the old row and is listed" "1|f" \
  "$(problem '%smena_time_within_day%' '%,-3,%')|$(q "select convalidated from pg_constraint where conname = 'smena_time_within_day'")"
check "a stock row naming a deleted item is listed" "1" "$(problem 'stk_stocks.stock.id_ii → cmn_inventory_items.inventory_items' '%999%')"
check "the rows themselves are unchanged" "2|-3|999" \
  "$(q "select (select count(*) from mnf_operation.operation where id = 5)")|$(q "select time from accounts_dep.smena where time < 0")|$(q "select id_ii from stk_stocks.stock where id = 2")"
check "stock rows held twice: listed, left as they are, without the key" "1|2|0" \
  "$(problem 'stk_stocks.stock_row_key' '%')|$(q "select count(*) from stk_stocks.stock where id_stock = 2 and id_ii = 20")|$(q "select count(*) from pg_class where relname = 'stock_row_key'")"
check_fails "new rows are checked already" q "insert into accounts_dep.smena (time) values (-1)"

check "the old login works under the new grants" "2" "$(q_as old_master old_master1 "select count(*) from mnf_app.app_spec")"
check "the administrator works" "t" "$(q_as adopt_admin_$S adm1 "select pg_has_role(public.own_role('admin'), 'member')")"
check "the built-in account reads the old separator" "," "$(q_as sys wadrelu "select delim from ver")"

# mend the rows, run again: what was left off goes on
q "update mnf_operation.operation set id = 6 where id_type = 2;
   update mnf_app.app_spec set done = 0 where done is null;
   update accounts_dep.smena set time = 3 where time < 0" >/dev/null
out=$("$PROG" --db-install "$conn" 2>&1); rc=$?
check "after mending, a second run adds the key, NOT NULL and check" "0|1|t|t" \
  "$rc|$(q "select count(*) from pg_constraint where conname = 'operation_pkey'")|$(q "select attnotnull from pg_attribute where attrelid = 'mnf_app.app_spec'::regclass and attname = 'done'")|$(q "select convalidated from pg_constraint where conname = 'smena_time_within_day'")"
check "and lists only what is still unmended" "stk_stocks.stock.id_ii → cmn_inventory_items.inventory_items" \
  "$(q "select string_agg(check_name, ', ') from public.schema_problems where check_name <> 'stk_stocks.stock_row_key'")"
check_fails "the mended key holds" q "insert into mnf_operation.operation (id, id_proc_tech) values (5, 1)"

# A key a migration left off itself while taking over is added by running
# that migration again: one that can run twice clears its listing, one that
# cannot is rolled back and stays listed.
q "insert into public.schema_left_off (check_name, probe, restore, retry_version) values
     ('left off by 3', 'SELECT NULL', NULL, 3), ('left off by 5', 'SELECT NULL', NULL, 5);
   insert into public.schema_problems (check_name, details) values ('left off by 3', 'x'), ('left off by 5', 'y')" >/dev/null
before=$(q "select count(*) from pg_indexes where indexname = 'smena_w_id_data'")
out=$("$PROG" --db-install "$conn" 2>&1); rc=$?
check "a migration that runs twice clears what it left off" "0|0" \
  "$rc|$(q "select count(*) from public.schema_problems where check_name = 'left off by 3'")"
check "one that cannot run twice is rolled back, stays listed and is reported" "1|1|$before" \
  "$(q "select count(*) from public.schema_problems where check_name = 'left off by 5'")|$(echo "$out" | grep -c '0005_list_indexes не выполнена повторно')|$(q "select count(*) from pg_indexes where indexname = 'smena_w_id_data'")"
finish
