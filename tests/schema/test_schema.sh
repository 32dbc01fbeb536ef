#!/usr/bin/env bash
# Defaults, cascades, fixed rows and derived columns the client relies on.
. "$(dirname "$0")/lib.sh"
use_copy

echo "# fixed rows"
check "ver holds one row with the point separator" "1|." "$(q "select count(*), max(delim) from ver")"
check_fails "ver takes no second row" q "insert into ver (d, t, delim) values (1, 1, ',')"
check "time-rate kinds 7777 and 7778" "7777|хоз. работы,7778|ср. сдельная" \
  "$(q "select string_agg(id || '|' || vid, ',' order by id) from accounts_dep.vid_oper where id >= 7777")"
check "time-rate operations joinable by the time-rate screens" "2" \
  "$(q "select count(*) from accounts_dep.oper where i_id >= 7777 and vid >= 7777")"
check "customer 7777" "1" "$(q "select count(*) from cmn_contractor.jur_person where id = 7777")"
check "colour placeholder item 0" "1" "$(q "select count(*) from cmn_inventory_items.inventory_items where id = 0")"
check "operation results" "0|Готовая продукция,1|Заготовка" \
  "$(q "select string_agg(id || '|' || s_caption, ',' order by id) from mnf_operation.operation_state")"
check "one operation type named Покраска" "1" \
  "$(q "select count(*) from mnf_operation.operation_type where upper(trim(s_caption)) = 'ПОКРАСКА'")"
check "unit 4 exists" "1" "$(q "select count(*) from cmn_msm.msm where id = 4")"
check "v_department has id 0" "1" "$(q "select count(*) from cmn_department.v_department where id = 0")"
check_fails "placeholder item 0 cannot be deleted" q "delete from cmn_inventory_items.inventory_items where id = 0"

echo "# defaults"
q "insert into accounts_dep.h_tabel(smena, w_id, month, year, d5) values(1, 4, 1, 2020, 7)"
check "h_tabel: other days and i_type default to 0" "7|0|0|0|0" \
  "$(q "select d5, d1, d31, i_type, i_night from accounts_dep.h_tabel where year = 2020")"
id=$(q "insert into mnf_app.app_doc(id_jur_person, id_person, d_mnf, d_out) values(1, 3, '10.03.2025', '20.03.2025') returning id")
check "app_doc: state 0, d_date now, dates read as DD.MM.YYYY" "0|t|2025-03-10" \
  "$(q "select state, d_date > now() - interval '1 minute', d_mnf from mnf_app.app_doc where id = $id")"
sid=$(q "insert into mnf_app.app_spec(id_ii, cnt, id_app_doc, id_ral, id_gds, price, cost_price, master_id) values(401, 5, $id, 0, 301, 1, 1, 0) returning id")
check "app_spec: state 0, done 0, accept false, accept_stock 0" "0|0.0000|f|0" \
  "$(q "select state, done, accept, accept_stock from mnf_app.app_spec where id = $sid")"
pd=$(q "insert into stk_purchase.purchase_doc( id_jur_person, id_person, d_in) values(3, 13, '20.03.2025') returning id")
q "insert into stk_purchase.purchase_spec(id_gds, cnt, id_purchase_doc, gds_price, cnt_need) values(104, 30, $pd, 55, 30)" >/dev/null
check "purchase request and line: state 0, d_date set, id_item follows id_gds" "0|t|0|104" \
  "$(q "select d.state, d.d_date is not null, s.state, s.id_item from stk_purchase.purchase_doc d join stk_purchase.purchase_spec s on s.id_purchase_doc = d.id where d.id = $pd")"
si=$(q "insert into stk_stocks.stock_in (date_in, id_accomp_doc, id_jur_pers, id_department) values('12.03.2025', 'X', 3, 6) returning id")
q "insert into stk_stocks.spec_in(id_gds, id_stock_in, id_msm, cnt_gds, price) values(104, $si, 2, 4, 5)" >/dev/null
check "receipt order: d_datetime set, line accept false" "t|f" \
  "$(q "select si.d_datetime is not null, l.accept from stk_stocks.stock_in si join stk_stocks.spec_in l on l.id_stock_in = si.id where si.id = $si")"
so=$(q "insert into stk_stocks.stock_out(id_person, id_jur_pers, id_accomp_doc, date_out) values(12, 1, 0, '15.03.2025') returning id")
q "insert into stk_stocks.spec_out(id_gds, id_stock_out, cnt_gds, price, id_app_spec, id_app_doc, id_stock, id_ral) values(403, $so, 1, 1, 0, 2, 4, 202)" >/dev/null
check "shipment request and line: states 0, d_datetime set" "0|t|0" \
  "$(q "select o.state, o.d_datetime is not null, l.so_state from stk_stocks.stock_out o join stk_stocks.spec_out l on l.id_stock_out = o.id where o.id = $so")"

echo "# cascades"
q "delete from mnf_app.app_doc where id = $id" >/dev/null
check "deleting a request deletes its lines" "0" "$(q "select count(*) from mnf_app.app_spec where id_app_doc = $id")"
q "delete from stk_purchase.purchase_doc where id = $pd" >/dev/null
check "deleting a purchase request deletes its lines" "0" "$(q "select count(*) from stk_purchase.purchase_spec where id_purchase_doc = $pd")"
q "delete from stk_stocks.stock_in where id = $si" >/dev/null
check "deleting a receipt order deletes its lines" "0" "$(q "select count(*) from stk_stocks.spec_in where id_stock_in = $si")"
q "delete from mnf_proc_tech.proc_tech where id = 8" >/dev/null
check "deleting a process deletes its operations" "0" "$(q "select count(*) from mnf_operation.operation where id_proc_tech = 8")"

echo "# derived columns"
pid=$(q "INSERT INTO cmn_contractor.person (s_caption, s_second_name, s_first_name, s_third_name, id_staffpos, id_department, id_role)VALUES('Орлов Иван Ильич', 'Орлов', 'Иван', 'Ильич', 4, 2, 4) returning id")
check "new person: s_code is the id, b_employee true" "$pid|t" \
  "$(q "select s_code, b_employee from cmn_contractor.person where id = $pid")"
q "update cmn_contractor.person set s_code = 'x' where id = $pid" >/dev/null
check "s_code cannot drift from the id" "$pid" "$(q "select s_code from cmn_contractor.person where id = $pid")"
check "accounts_dep.person follows the person" "Орлов Иван Ильич" "$(q "select fio from accounts_dep.person where id = $pid")"
check "every person's s_code is its id" "0" "$(q "select count(*) from cmn_contractor.person where s_code is distinct from id::text")"

before=$(q "select count(*) from stk_stocks.stk_move")
q "UPDATE stk_stocks.stock SET count=count-2.5 WHERE id_stock=6 AND id_ii=104" >/dev/null
q "UPDATE stk_stocks.stock SET reserve=reserve+1 WHERE id_stock=6 AND id_ii=104" >/dev/null
check "a count change writes one movement (signed, balance after, user)" "$((before + 1))|-2.5000|117.5000|$PGUSER" \
  "$(q "select (select count(*) from stk_stocks.stk_move), cnt, all_cnt, s_user from stk_stocks.stk_move order by id desc limit 1")"

echo "# list statements keep records that have 0 in a reference"
q "insert into hrms_staffpos.staffpos(s_caption, s_description, id_department) values('Без подразделения', '', 0)" >/dev/null
q "insert into cmn_inventory_items.nomenclature(s_caption, id_department) values('Без склада', 0)" >/dev/null
q "update cmn_contractor.person set id_staffpos = 0, id_department = 0 where id = $pid" >/dev/null
check "workers lists a person without position and department" "1" \
  "$(q "select count(*) from (SELECT person.id FROM hrms_staffpos.staffpos staff, cmn_contractor.person person, cmn_department.department dep, adm_role.roles roles where person.b_employee = true and staff.id=person.id_staffpos and dep.id=person.id_department and roles.id = person.id_role) w where id = $pid")"
check "staffpos lists a position without department, not the placeholder" "1|0" \
  "$(q "select count(*) filter (where s.s_caption = 'Без подразделения'), count(*) filter (where s.id = 0) FROM hrms_staffpos.staffpos s, cmn_department.department d where d.id=s.id_department")"
check "nomenclature lists a kind without warehouse" "1" \
  "$(q "select count(*) from cmn_inventory_items.nomenclature n, cmn_department.department d where d.id=n.id_department and n.s_caption = 'Без склада'")"
check "department lists top-level departments, not the placeholder" "$(q "select count(*) from cmn_department.department where id <> 0")|0" \
  "$(q "select count(*), count(*) filter (where d.id = 0) from cmn_department.department d, cmn_department.v_department d1 where d.id_parent = d1.id")"
check "placeholder department is no warehouse and no producing department" "0" \
  "$(q "select count(*) from cmn_department.department d where d.id = 0 and (d.type >= 0 or d.type = -1)")"
check "request lines without colour join the colour item" "1" \
  "$(q "select count(*) from mnf_app.app_spec as1, cmn_inventory_items.inventory_items ii1 where as1.id_ral = ii1.id and as1.id = 6")"
check "colour list leaves the placeholder out" "0" \
  "$(q "select count(*) from (select ii.id from cmn_inventory_items.inventory_items ii where ii.id_type =3 and id<>0) x where id = 0")"
finish
