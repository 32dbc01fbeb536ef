#!/usr/bin/env bash
# Logins: the built-in account and the demo users, their rights, and
# "Очистить базу" run by the demo site's administrator.
. "$(dirname "$0")/lib.sh"
use_copy

check "sys logs in with its password and is no superuser" "sys|off" \
  "$(q_as sys wadrelu "select current_user, current_setting('is_superuser')")"
check_fails "a wrong password is refused" q_as sys wrong "select 1"
check_fails "an unknown login is refused" q_as nobody nobody "select 1"
check "passwords are stored as SCRAM" "6" \
  "$(q "select count(*) from pg_authid where rolname in ('sys','master','econom','planner','guest','admin') and rolpassword like 'SCRAM-SHA-256\$%'")"
check "no application login is a superuser or may create roles or databases" "0" \
  "$(q "select count(*) from pg_roles where rolname in ('sys','master','econom','planner','guest','admin') and (rolsuper or rolcreaterole or rolcreatedb)")"
check "demo logins are tied to persons" "master|3,econom|2,planner|13" \
  "$(q_as master master1 "select string_agg(s_name || '|' || id_person, ',' order by id) from adm_user.users u where s_name in ('master', 'econom', 'planner')")"
check "guest logs in and has no user row" "0" \
  "$(q_as guest guest1 "select count(*) from adm_user.users u where s_name = 'guest'")"
check_fails "users cannot write the movement journal" q_as master master1 "insert into stk_stocks.stk_move (cnt) values (1)"
check_fails "users cannot change the schema" q_as master master1 "create table mnf_app.x (i int)"
check_fails "users cannot read password hashes" q_as master master1 "select rolpassword from pg_authid"
check "the administrator stamps the handshake row through the database" "t|20250301" \
  "$(q_as admin admin1 "select public.ver_stamp(20250301, 0); select d from ver" | paste -sd'|')"
check "only admin is an administrator" "admin" \
  "$(q "select string_agg(rolname, ',') from pg_roles where rolname in ('sys','master','econom','planner','guest','admin') and pg_has_role(rolname, public.own_role('admin'), 'MEMBER')")"

echo "# Очистить базу as the administrator"
out=$(PGUSER=admin PGPASSWORD=admin1 psql -X -q -At -v ON_ERROR_STOP=1 -c "SELECT truncate_tables('mnf_app');
truncate table mnf_proc_tech.tp_operation;truncate table accounts_dep.smena;truncate table accounts_dep.h_tabel;truncate table accounts_dep.person_temp;SELECT truncate_tables('stk_stocks');SELECT truncate_tables('stk_purchase');update cmn_inventory_items.inventory_items set cost_price =0;" 2>&1)
check "the script runs" "" "$out"
check "working tables are empty" "0" \
  "$(q "select (select count(*) from mnf_app.app_doc) + (select count(*) from mnf_app.app_spec) + (select count(*) from stk_stocks.stock) + (select count(*) from stk_purchase.purchase_doc) + (select count(*) from accounts_dep.smena) + (select count(*) from accounts_dep.h_tabel) + (select count(*) from mnf_proc_tech.tp_operation)")"
check "the movement journal survives" "t" "$(q "select count(*) > 0 from stk_stocks.stk_move")"
check "cost prices reset, reference data kept" "0|t|t" \
  "$(q "select max(cost_price)::int, (select count(*) > 0 from cmn_contractor.person), (select count(*) > 0 from mnf_proc_tech.proc_tech) from cmn_inventory_items.inventory_items")"
finish
