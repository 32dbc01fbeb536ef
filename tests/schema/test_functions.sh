#!/usr/bin/env bash
# Contracts of the database functions and views the client calls.
. "$(dirname "$0")/lib.sh"
use_copy

echo "# divide_between_person: equal shares, the worker keeps the rounding rest"
# record 13: worker 6, 20 pieces, no defects, line 3, shift 1, day -1
s=13
q "update accounts_dep.smena set kol_vo = 10, brak = 2 where id = $s" >/dev/null
q "insert into accounts_dep.person_temp(id_smena, id_person) values($s, 4), ($s, 5), ($s, 6)" >/dev/null
check "returns the number of people (own worker listed in the crew counts once)" "3" \
  "$(q "select accounts_dep.divide_between_person($s)")"
check "shares 3.333334 / 3.333333 / 3.333333, defects 2 / 0 / 0; totals kept" \
  "6|3.333334|2,4|3.333333|0,5|3.333333|0|10.000000|2" \
  "$(q "select string_agg(w_id || '|' || kol_vo || '|' || brak, ',' order by id), sum(kol_vo), sum(brak) from accounts_dep.smena where id = $s or id_smena_main = $s" | sed 's/,\([0-9.]*\)|\([0-9]*\)$/|\1|\2/')"
check "crew shares copy product, operation, price, hours, line" "2" \
  "$(q "select count(*) from accounts_dep.smena c join accounts_dep.smena m on m.id = c.id_smena_main where m.id = $s and (c.i_id, c.o_id, c.cena, c.time, c.id_doc_item, c.data, c.smena) = (m.i_id, m.o_id, m.cena, m.time, m.id_doc_item, m.data, m.smena)")"
check "crew members' time sheet day holds the hours" "8" \
  "$(q "select d$(q "select extract(day from current_date - 1)::int") from accounts_dep.h_tabel where w_id = 4 and smena = 1 and i_type = 0 and month = extract(month from current_date - 1) and year = extract(year from current_date - 1)")"
q "delete from accounts_dep.person_temp where id_smena = $s and id_person = 5" >/dev/null
q "select accounts_dep.divide_between_person($s)" >/dev/null
check "a second call re-divides among the current crew" "2|10.000000|2|5.000000" \
  "$(q "select count(*), sum(kol_vo), sum(brak), max(kol_vo) from accounts_dep.smena where id = $s or id_smena_main = $s")"
check_fails "unknown record is refused" q "select accounts_dep.divide_between_person(999999)"

echo "# ins_app_spec / ins_purch_doc"
n=$(q "select mnf_app.ins_app_spec(404,20,3, 201,303, 310, 0)")
check "seven arguments insert a line" "404|20.000000|3|201|303|310.0000|0|0|0" \
  "$(q "select id_ii, cnt, id_app_doc, id_ral, id_gds, price, state, master_id, is_surplus from mnf_app.app_spec where id = $n")"
n=$(q "select mnf_app.ins_app_spec(402,5.5,2, 203,102, 120, 80.25,1)")
check "eighth argument 1 marks a surplus line" "5.500000|80.2500|1" \
  "$(q "select cnt, cost_price, is_surplus from mnf_app.app_spec where id = $n")"
check "result column is ins_app_spec" "ins_app_spec" \
  "$(psql -X -q -A -c "select mnf_app.ins_app_spec(401,1,1,0,301,1,1)" | head -1)"
check_fails "a line for an unknown request is refused" q "select mnf_app.ins_app_spec(401,1,999999,0,301,1,1)"
p=$(q "select stk_purchase.ins_purch_doc(3, '10.03.2025')")
check "ins_purch_doc: open automatic request" "3|2025-03-10|0|1" \
  "$(q "select id_person, d_in, state, is_ai from stk_purchase.purchase_doc where id = $p")"
check "result column is ins_purch_doc" "ins_purch_doc" \
  "$(psql -X -q -A -c "select stk_purchase.ins_purch_doc(3, '10.03.2025')" | head -1)"

echo "# material of a shift record (record 11: КР-150, line 3 painted RAL 5005)"
check "get_gds_from_by_smena: process material, then paint" "102|Лист ст3 3 мм|false,203|RAL 5005 синий|true" \
  "$(q "select string_agg(id || '|' || s_caption || '|' || b_is_color, ',') from accounts_dep.get_gds_from_by_smena(11)")"
check "free remainder is count minus reserve over all warehouses" "1|$(q "select sum(count - reserve) from stk_stocks.stock where id_ii = 102")" \
  "$(q "select count(*), max(f_qty) from accounts_dep.get_reminder_qty_by_smena(11, 102, 'free')")"
check "reserved remainder: issued for the line minus recorded use" "28.000000" \
  "$(q "select round(f_qty, 6) from accounts_dep.get_reminder_qty_by_smena(11, 102, 'reserved')")"
check_fails "unknown remainder kind is refused" q "select * from accounts_dep.get_reminder_qty_by_smena(11, 102, 'other')"
check "show_consignment: one row per stock row" "$(q "select count(*) from stk_stocks.stock where id_ii = 101")" \
  "$(q "select count(*) from accounts_dep.show_consignment(101)")"
check "get_doc_item_caption_by_smena names request and line" "3|t" \
  "$(q "select id, s_caption like 'Заявка № 2 от %Кронштейн КР-150%' from accounts_dep.get_doc_item_caption_by_smena(11)")"
check "smena__accept_row_hwo writes the used material into the record" "42.000000" \
  "$(q "select accounts_dep.smena__accept_row_hwo(11); select f_gds_qty_use from accounts_dep.smena where id = 11" | tail -1)"

echo "# views"
check "v_app_spec55: need and free stock of line 4" "300.000000|6.000000|$(q "select sum(count-reserve) from stk_stocks.stock where id_ii = 301")" \
  "$(q "select gds_need, ral_need, stk_gds from mnf_app.v_app_spec55 where id = 4")"
check "v_app_spec carries the columns of the current-production list" "t" \
  "$(q "select count(*) > 0 from (select sum_all, cnt_done, done, gds_need, stk_gds, state, accept, ii_s_caption, msm_s_caption, gds_s_caption, ral_s_caption, id_ral from mnf_app.v_app_spec) x")"

echo "# truncate_tables"
q "select truncate_tables('stk_purchase')" >/dev/null
check "empties every table of the schema" "0|0" \
  "$(q "select (select count(*) from stk_purchase.purchase_doc), (select count(*) from stk_purchase.purchase_spec)")"
check_fails "refuses schemas other than the working ones" q_as sys wadrelu "select truncate_tables('adm_user')"
check "reference data untouched" "t" "$(q "select count(*) > 0 from adm_user.users")"
finish
