#!/usr/bin/env bash
# The stock ledger check public.stock_ledger_check(): nothing to report on
# the demo database and after "Очистить базу"; each kind of inconsistency
# planted on a copy is reported, and only it; administrators may run it,
# other logins may not.
. "$(dirname "$0")/lib.sh"
use_copy

state_as() { # LOGIN PASSWORD SQL: SQLSTATE of the first error, empty on success
  PGUSER="$1" PGPASSWORD="$2" psql -X -q -At -v ON_ERROR_STOP=1 -v VERBOSITY=verbose -c "$3" 2>&1 \
    | sed -n 's/^ERROR:  \([0-9A-Z]\{5\}\): .*/\1/p' | head -1
}
found() { q "select coalesce(string_agg(kind || ':' || table_name, ',' order by kind, table_name), '') from public.stock_ledger_check()"; }

echo "# the demo database"
check "nothing to report" "" "$(found)"
check "every confirmed issue has its reserve: 3 kg of RAL 5005 for line 3" "12.000000|3.000000" \
  "$(q "select count || '|' || reserve from stk_stocks.stock where id_stock = 6 and id_ii = 203")"

echo "# the function"
check "security definer, owned by the owner role, search_path pinned" "true|true|{\"search_path=pg_catalog, pg_temp\"}" \
  "$(q "select p.prosecdef || '|' || (pg_get_userbyid(p.proowner) = public.own_role('owner')) || '|' || p.proconfig::text
        from pg_proc p where p.oid = 'public.stock_ledger_check()'::regprocedure")"
check "the administrator runs it" "0" "$(q_as admin admin1 "select count(*) from public.stock_ledger_check()")"
check "a storekeeper may not" "42501" "$(state_as store store1 "select count(*) from public.stock_ledger_check()")"
check "nor a login without a job" "42501" "$(state_as guest guest1 "select count(*) from public.stock_ledger_check()")"

echo "# planted inconsistencies, each in a transaction rolled back"
while IFS='|' read -r name expected sql; do
  check "$name" "$expected" \
    "$(q "begin; $sql; select coalesce(string_agg(kind || ':' || table_name, ',' order by kind, table_name), '') from public.stock_ledger_check(); rollback;")"
done <<EOF2
a reserve nothing holds|reserve:stk_stocks.stock|update stk_stocks.stock set reserve = reserve + 1 where id_stock = 6 and id_ii = 101
a confirmed paint issue without its reserve|reserve:stk_stocks.stock|update stk_stocks.stock set reserve = 0 where id_stock = 6 and id_ii = 203
a reserve in another colour's row|reserve:stk_stocks.stock,reserve:stk_stocks.stock|insert into stk_stocks.stock (id_stock, id_ii, id_ral, count, reserve) values (6, 203, 201, 0, 3); update stk_stocks.stock set reserve = 0 where id_stock = 6 and id_ii = 203 and id_ral = 0
the route's first operation undone without the material back|reserve:stk_stocks.stock|update mnf_proc_tech.tp_operation set done = 90 where app_spec_id = 3 and orderby = 1
a count changed past the journal|journal:stk_stocks.stock|set local session_replication_role = replica; update stk_stocks.stock set count = count + 5 where id_stock = 6 and id_ii = 104
a negative count|negative_count:stk_stocks.stock|update stk_stocks.stock set count = -1 where id_stock = 6 and id_ii = 104
a negative reserve|negative_reserve:stk_stocks.stock,reserve:stk_stocks.stock|update stk_stocks.stock set reserve = -2 where id_stock = 6 and id_ii = 104
a line made beyond its quantity|line_done:mnf_app.app_spec|update mnf_app.app_spec set done = cnt + 1 where id = 6
a line in production without reserve|line_state:mnf_app.app_spec|update mnf_app.app_spec set state = 2 where id = 5
a line "Готово" with its route unfinished|line_state:mnf_app.app_spec|update mnf_proc_tech.tp_operation set done = 0 where app_spec_id = 11 and orderby = 4
a line "Отгружено" with part of the order on no shipment line|line_state:mnf_app.app_spec|delete from stk_stocks.spec_out where id_stock_out = 1; update mnf_app.app_spec_ship set shipped = 0 where id_app_doc = 1; update stk_stocks.stock_out set state = 0 where id = 1
a shipment request "Отгружено" with a line to ship|shipment_state:stk_stocks.stock_out|update stk_stocks.stock_out set state = 1 where id = 2
placed quantity unlike the shipment lines|plan_shipped:mnf_app.app_spec_ship|update mnf_app.app_spec_ship set shipped = 25 where id_app_doc = 2 and id_ii = 403
shipment lines beyond what is made|shipment_over:stk_stocks.spec_out|update stk_stocks.spec_out set cnt_gds = 50 where id_stock_out = 2; update mnf_app.app_spec_ship set shipped = 50 where id_app_doc = 2 and id_ii = 403; update stk_stocks.stock set reserve = 50, count = 60 where id_stock = 4 and id_ii = 403
EOF2

echo "# after \"Очистить базу\""
q_as admin admin1 "select public.clear_database()" >/dev/null
check "the emptied stock agrees with the journal kept" "" "$(found)"
finish
