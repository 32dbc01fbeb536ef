#!/usr/bin/env bash
# The database protects itself: what a user with a psql prompt tried as
# guest (the login without rights of its own) is refused or harmless.
. "$(dirname "$0")/lib.sh"
use_copy

# SQLSTATE of the first error of SQL run as LOGIN (empty when it succeeds).
state_as() { # LOGIN PASSWORD SQL
  PGUSER="$1" PGPASSWORD="$2" psql -X -q -At -v ON_ERROR_STOP=1 -v VERBOSITY=verbose -c "$3" 2>&1 \
    | sed -n 's/^ERROR:  \([0-9A-Z]\{5\}\): .*/\1/p' | head -1
}
guest() { state_as guest guest1 "$1"; }
sys() { state_as sys wadrelu "$1"; }

workers="SELECT count(*) FROM hrms_staffpos.staffpos staff, cmn_contractor.person person, cmn_department.department dep, adm_role.roles roles where person.b_employee = true and staff.id=person.id_staffpos and dep.id=person.id_department and roles.id = person.id_role"
working="select (select count(*) from mnf_app.app_doc) || '|' || (select count(*) from accounts_dep.smena) || '|' || (select count(*) from stk_stocks.stock) || '|' || (select count(*) from stk_purchase.purchase_doc) || '|' || (select count(*) from accounts_dep.h_tabel)"

echo "# 1. stored injection through ver.delim"
check "guest may not change the separator" "42501" \
  "$(guest 'update ver set delim = $$.5 WHERE false; UPDATE stk_stocks.stock SET count=count-1 WHERE id=1; --$$')"
check "nor append or delete version rows" "42501|42501|42501" \
  "$(guest "insert into ver (d, t, delim) values (1, 1, ';')")|$(guest "delete from ver")|$(guest "truncate ver")"
check "not even the owner stores another separator" "23514" \
  "$(state_as "$PGUSER" "$PGPASSWORD" "update ver set delim = ';'")"
check "the separator is still a point" "." "$(q "select delim from ver")"

echo "# 2. lock-out through the build stamp"
q "update ver set d = 20250301, t = 43200" >/dev/null
check "guest may not write the stamp" "42501" "$(guest "update ver set d = 99991231, t = 0")"
admin() { state_as admin admin1 "$1"; }
stamp_at() { # OFFSET: the server's clock moved by an interval, as d, t
  q "select to_char(localtimestamp + interval '$1', 'YYYYMMDD') || ', ' || extract(epoch from (localtimestamp + interval '$1')::time)::int"
}
tomorrow=$(q "select to_char(current_date + 1, 'YYYYMMDD')")
# caller | stamp offered | refused with | ver afterwards
while IFS='|' read -r name who args refusal expected; do
  q "update ver set d = 20250301, t = 43200" >/dev/null
  check "ver_stamp: $name" "$refusal|$expected" "$(state_as $who "select public.ver_stamp($args)")|$(q "select d || ',' || t from ver")"
done <<EOF2
older date writes nothing|admin admin1|20250201, 50000||20250301,43200
one second older writes nothing|admin admin1|20250301, 43199||20250301,43200
equal writes nothing|admin admin1|20250301, 43200||20250301,43200
one second newer is stamped by an administrator|admin admin1|20250301, 43201||20250301,43201
a newer build of guest is not stamped|guest guest1|20250301, 43201||20250301,43200
a newer build of the built-in account is not stamped|sys wadrelu|20250302, 0||20250301,43200
guest's stamp for the end of tomorrow writes nothing|guest guest1|$tomorrow, 86399||20250301,43200
an administrator's stamp for the end of tomorrow is refused|admin admin1|$tomorrow, 86399|22023|20250301,43200
ten minutes ahead of the server's clock is refused|admin admin1|$(stamp_at '10 minutes')|22023|20250301,43200
far future is refused|admin admin1|99991231, 0|22023|20250301,43200
not a date is refused|admin admin1|20251340, 0|22023|20250301,43200
time beyond the day is refused|admin admin1|20250302, 86400|22023|20250301,43200
EOF2
check "a minute ahead of the server's clock is clock skew, and stamped" "t" \
  "$(q_as admin admin1 "select public.ver_stamp($(stamp_at '1 minute'))")"
check "a session's own time zone does not move the server's clock" "22023" \
  "$(admin "set timezone = 'Etc/GMT-14'; select public.ver_stamp($(q "set timezone = 'Etc/GMT-14'; select to_char(localtimestamp, 'YYYYMMDD') || ', ' || extract(epoch from localtimestamp::time)::int"))")"
q "delete from ver" >/dev/null
check "guest does not append the lost row" "f|0" \
  "$(q_as guest guest1 "select public.ver_stamp(20250301, 43200)")|$(q "select count(*) from ver")"
check "an administrator's start appends it, with a point as separator" "t|20250301,43200,." \
  "$(q_as admin admin1 "select public.ver_stamp(20250301, 43200)")|$(q "select d || ',' || t || ',' || delim from ver")"
check "the separator is no argument of ver_stamp" "42883" "$(guest "select public.ver_stamp(20250302, 0, ',')")"

echo "# 3. \"Очистить базу\" is for administrators"
before_working=$(q "$working")
clear_db="SELECT truncate_tables('mnf_app');
truncate table mnf_proc_tech.tp_operation;truncate table accounts_dep.smena;truncate table accounts_dep.h_tabel;truncate table accounts_dep.person_temp;SELECT truncate_tables('stk_stocks');SELECT truncate_tables('stk_purchase');update cmn_inventory_items.inventory_items set cost_price =0;"
for login in "guest guest1" "master master1" "planner planner1" "sys wadrelu"; do
  set -- $login
  check "$1 is refused" "42501|42501" "$(state_as "$1" "$2" "$clear_db")|$(state_as "$1" "$2" "select public.clear_database()")"
done
for t in mnf_proc_tech.tp_operation accounts_dep.smena accounts_dep.h_tabel accounts_dep.person_temp; do
  check "guest may not truncate $t" "42501" "$(guest "truncate table $t")"
done
check "nothing was emptied" "$before_working" "$(q "$working")"

echo "# 4. the user table is written by administrators only"
users_before="$(q "select string_agg(s_name || '|' || id_person, ',' order by id) from adm_user.users")"
check "guest may not rename a user" "42501" "$(guest "update adm_user.users set s_name = 'guest' where s_name = 'master'")"
check "nor add himself" "42501" "$(guest "insert into adm_user.users (s_name, id_person) values ('guest', 1)")"
check "nor empty the table" "42501|42501" "$(guest "delete from adm_user.users")|$(guest "truncate adm_user.users")"
check "master may not change his person" "42501" "$(state_as master master1 "update adm_user.users set id_person = 1 where s_name = 'master'")"
check "the users are as they were" "$users_before" \
  "$(q "select string_agg(s_name || '|' || id_person, ',' order by id) from adm_user.users")"
check "the demo logins are there" "sys|1,master|3,econom|2,planner|13,admin|1" \
  "$(q "select string_agg(s_name || '|' || id_person, ',' order by id) from adm_user.users where s_name in ('sys','master','econom','planner','admin')")"
check "every login still reads the table" "$(q "select count(*) from adm_user.users")" \
  "$(q_as guest guest1 "select count(*) from adm_user.users")"
check "sys, whose password every program carries, may not" "42501" "$(sys "insert into adm_user.users (s_name, s_caption, id_person) values ('guest', 'Гость', 0)")"
check "the administrator adds a user" "" "$(admin "insert into adm_user.users (s_name, s_caption, id_person) values ('guest', 'Гость', 0)")"
q "create role site_admin login password 'admin1' in role $(own_role user), $(own_role admin)" >/dev/null 2>&1 \
  || q "alter role site_admin password 'admin1'; grant $(own_role user), $(own_role admin) to site_admin" >/dev/null
check "a login the site adds to the administrator role writes users" "" \
  "$(state_as site_admin admin1 "update adm_user.users set s_caption = 'Гость сайта' where s_name = 'guest'")"

echo "# 5. references and checks"
# statement | refusal | what must stay
while IFS='|' read -r name sql refusal; do
  check "$name" "$refusal" "$(guest "$sql")"
done <<'EOF'
deleting a department with workers is refused|delete from cmn_department.department where id = 2|23503
deleting a role with workers is refused|delete from adm_role.roles where id = 4|23503
deleting a position with workers is refused|delete from hrms_staffpos.staffpos where id = 4|23503
deleting a parent department is refused|delete from cmn_department.department where id = 6|23503
deleting a warehouse with stock is refused|delete from cmn_department.department where id = 7|23503
deleting an item in stock is refused|delete from cmn_inventory_items.inventory_items where id = 101|23503
deleting a contractor of a request is refused|delete from cmn_contractor.jur_person where id = 2|23503
deleting a worker with shift records is refused|delete from cmn_contractor.person where id = 6|23503
renumbering a department in use is refused|update cmn_department.department set id = 99 where id = 2|23503
a stock row of a missing item is refused|insert into stk_stocks.stock (id_stock, id_ii, count) values (6, 99999, 1)|23503
a stock row in a missing warehouse is refused|insert into stk_stocks.stock (id_stock, id_ii, count) values (99, 101, 1)|23503
moving stock to a missing warehouse is refused|update stk_stocks.stock set id_stock = 99 where id = 1|23503
a request line without its request is refused|insert into mnf_app.app_spec (id_app_doc, id_ii, cnt) values (9999, 401, 1)|23503
a worker of a missing department is refused|update cmn_contractor.person set id_department = 99 where id = 4|23503
an item of a missing unit is refused|update cmn_inventory_items.inventory_items set id_msm = 99 where id = 101|23503
a shift of 25 hours is refused|update accounts_dep.smena set time = 25 where id = (select min(id) from accounts_dep.smena)|23514
a negative quantity made is refused|update accounts_dep.smena set kol_vo = -1 where id = (select min(id) from accounts_dep.smena)|23514
a negative time-rate entry is refused|update accounts_dep.fatigue set cnt = -8 where id = (select min(id) from accounts_dep.fatigue)|23514
a negative request quantity is refused|update mnf_app.app_spec set cnt = -1 where id = (select min(id) from mnf_app.app_spec)|23514
an unused department is deleted|insert into cmn_department.department (id, s_caption, id_parent, type) values (50, 'Пустой', 0, -1); delete from cmn_department.department where id = 50|
a request is deleted with its lines|delete from mnf_app.app_doc where id = (select max(id) from mnf_app.app_doc where state = 0 and id_app_doc = 0 and id not in (select id_app_doc from mnf_app.app_doc))|
0 stays "none" where it means none|update stk_purchase.purchase_doc set id_jur_person = 0 where id = (select min(id) from stk_purchase.purchase_doc)|
EOF
check "all 15 workers are still listed" "15" "$(q "$workers")"
check "the departments and roles are still there" "9|7" \
  "$(q "select (select count(*) from cmn_department.department) || '|' || (select count(*) from adm_role.roles)")"
check "the refusal names the row in use" "1" \
  "$(PGUSER=guest PGPASSWORD=guest1 psql -X -q -At -c "delete from cmn_department.department where id = 2" 2>&1 | grep -c 'Запись используется: cmn_department.department id = 2 указана в cmn_contractor.person.id_department')"

echo "# 5b. every directory row that working rows name"
# Rows named only by the table in question, so that each refusal is that reference's.
q "insert into cmn_contractor.jur_person (id, s_caption, s_full_caption) values (900, 'Поставщик', 'ООО Поставщик');
   insert into stk_stocks.stock_in (id, date_in, id_accomp_doc, id_jur_pers, id_department) values (900, current_date, '0', 900, 7);
   insert into cmn_contractor.person (id, s_caption, b_employee, id_department, id_staffpos, id_role) values
     (900, 'Почасовой В.В.', true, 2, 4, 4), (901, 'Табельный Т.Т.', true, 2, 4, 4), (902, 'Логинов Л.Л.', true, 2, 4, 4),
     (903, 'Свободный С.С.', true, 2, 4, 4);
   insert into accounts_dep.fatigue (id_p, id_o, d_date, i_mnth, i_year, cnt) values (900, 7777, current_date, 1, 2026, 8);
   insert into accounts_dep.h_tabel (w_id, month, year, smena, d1) values (901, 1, 2026, 1, 8);
   insert into adm_user.users (s_name, s_caption, id_person) values ('logined', 'Логинов Л.Л.', 902);
   insert into mnf_operation.operation (id_proc_tech, id_type, orderby)
     select id_proc_tech, id_type, 99 from mnf_operation.operation where id = (select min(o_id) from accounts_dep.smena)" >/dev/null
journal="select count(*) from accounts_dep.smena s join mnf_operation.operation o on o.id = s.o_id join cmn_inventory_items.inventory_items i on i.id = s.i_id"
journal_before=$(q "$journal")
while IFS='|' read -r name sql refusal; do
  check "$name" "$refusal" "$(guest "$sql")"
done <<'EOF'
deleting an operation of shift records is refused|delete from mnf_operation.operation where id = (select min(o_id) from accounts_dep.smena)|23503
deleting the process of such an operation is refused|delete from mnf_proc_tech.proc_tech where id = (select o.id_proc_tech from mnf_operation.operation o where o.id = (select min(o_id) from accounts_dep.smena))|23503
deleting an operation on a request's route is refused|delete from mnf_operation.operation where id = (select min(operation_id) from mnf_proc_tech.tp_operation where operation_id not in (select o_id from accounts_dep.smena where o_id is not null))|23503
deleting a nomenclature kind of items is refused|delete from cmn_inventory_items.nomenclature where id = (select min(id_nom) from cmn_inventory_items.inventory_items where id_nom <> 0)|23503
deleting a supplier named by a receipt order only is refused|delete from cmn_contractor.jur_person where id = 900|23503
deleting a worker with time-rate work only is refused|delete from cmn_contractor.person where id = 900|23503
deleting a worker with time-sheet rows only is refused|delete from cmn_contractor.person where id = 901|23503
deleting the employee behind a login is refused|delete from cmn_contractor.person where id = 902|23503
deleting the customer that releases reserve is refused|delete from cmn_contractor.jur_person where id = 7777|23503
renumbering the customer that releases reserve is refused|update cmn_contractor.jur_person set id = 7778 where id = 7777|23503
deleting an item type is refused|delete from cmn_inventory_items.ii_type where id = 3|23503
an unused operation is deleted|delete from mnf_operation.operation where orderby = 99|
a worker named nowhere is deleted|delete from cmn_contractor.person where id = 903|
EOF
check "the journal still shows every shift record" "$journal_before|$(q "select count(*) from accounts_dep.smena")" \
  "$(q "$journal")|$journal_before"
check "the refusal names where the row is used" "1" \
  "$(PGUSER=guest PGPASSWORD=guest1 psql -X -q -At -c "delete from cmn_contractor.person where id = 901" 2>&1 | grep -c 'указана в accounts_dep.h_tabel.w_id')"

echo "# 5a. references under concurrent writes"
q "insert into cmn_department.department (id, s_caption, id_parent, type) values (51, 'Участок А', 0, -1), (52, 'Участок Б', 0, -1)" >/dev/null
# a worker is being added to 51 while someone deletes 51: the delete waits, then is refused
( PGUSER=guest PGPASSWORD=guest1 psql -X -q -c "begin; update cmn_contractor.person set id_department = 51 where id = 14; select pg_sleep(1.5); commit;" >/dev/null 2>&1 ) &
sleep 0.5
check "a delete racing a new reference is refused" "23503" "$(guest "delete from cmn_department.department where id = 51")"
wait
# 52 is being deleted while someone moves a worker there: the move waits, then is refused
( PGUSER=guest PGPASSWORD=guest1 psql -X -q -c "begin; delete from cmn_department.department where id = 52; select pg_sleep(1.5); commit;" >/dev/null 2>&1 ) &
sleep 0.5
check "a reference racing a delete is refused" "23503" "$(guest "update cmn_contractor.person set id_department = 52 where id = 15")"
wait
check "and nothing points nowhere" "51|0|0" \
  "$(q "select (select id_department from cmn_contractor.person where id = 14) || '|' || (select count(*) from cmn_department.department where id = 52) || '|' || (select count(*) from cmn_contractor.person where id_department = 52)")"

echo "# 6. the movement journal records every change of a stock row"
moves() { q "select count(*) from stk_stocks.stk_move"; }
last_moves() { # N
  q "select string_agg(id_stock || ':' || id_ii || ':' || cnt::numeric(15,1) || ':' || all_cnt::numeric(15,1) || ':' || s_user, ' ' order by id) from (select * from stk_stocks.stk_move order by id desc limit $1) m"
}
q "insert into stk_stocks.stock (id, id_stock, id_ii, count) values (900, 7, 103, 4)" >/dev/null
n=$(moves)
guest "update stk_stocks.stock set count = 6 where id = 900" >/dev/null
check "a count change" "7:103:2.0:6.0:guest" "$(last_moves 1)"
guest "update stk_stocks.stock set id_ii = 104 where id = 900" >/dev/null
check "a change of item leaves one place and arrives at the other" "7:103:-6.0:0.0:guest 7:104:6.0:6.0:guest" "$(last_moves 2)"
guest "update stk_stocks.stock set id_stock = 5, count = 5 where id = 900" >/dev/null
check "a change of warehouse and count" "7:104:-6.0:0.0:guest 5:104:5.0:5.0:guest" "$(last_moves 2)"
guest "delete from stk_stocks.stock where id = 900" >/dev/null
check "a delete" "5:104:-5.0:0.0:guest" "$(last_moves 1)"
check "six movements" "$((n + 6))" "$(moves)"
check "guest may not write or delete the journal" "42501|42501|42501|42501" \
  "$(guest "insert into stk_stocks.stk_move (cnt) values (1)")|$(guest "update stk_stocks.stk_move set cnt = 0")|$(guest "delete from stk_stocks.stk_move")|$(guest "truncate stk_stocks.stk_move")"

echo "# \"Очистить базу\" by the administrator: the journal survives and records the emptying"
stock_total=$(q "select sum(count)::numeric(15,1) from stk_stocks.stock")
n=$(moves)
last_id=$(q "select max(id) from stk_stocks.stk_move")
check "the administrator empties the working tables" "" "$(admin "$clear_db")"
check "working tables are empty" "0|0|0|0|0" "$(q "$working")"
check "the journal keeps its rows" "$n" "$(q "select count(*) from stk_stocks.stk_move where id <= $last_id")"
check "and records the stock leaving, by admin, down to 0" "-$stock_total|admin|0.0" \
  "$(q "select sum(cnt)::numeric(15,1) || '|' || string_agg(distinct s_user, ',') || '|' || max(all_cnt)::numeric(15,1) from stk_stocks.stk_move where id > $last_id")"
finish
