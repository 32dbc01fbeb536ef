-- Finished goods ready to come into stock: a request whose shelf line is
-- made (state 3) with the shift records of its route, and an empty
-- finished-goods receipt order of the metalworking shop into "Склад ГП".
-- Opening that order on "Приход ГП (51)" offers this line and the made
-- bracket line of request 6 (which has no shift records, so its labour cost
-- is proposed as 0). Dates are relative to the day of loading.

WITH doc AS (
  INSERT INTO mnf_app.app_doc (d_date, id_jur_person, id_person, d_mnf, d_out, state, id_app_doc, id_app_spec, m_id)
  VALUES (now() - interval '40 days', 2, 3, current_date - 38, current_date + 4, 0, 0, 0, 2)
  RETURNING id
), line AS (
  -- 20 shelves, material cost: 20 blanks at 196 and 1 kg of paint at 395
  INSERT INTO mnf_app.app_spec (id_app_doc, id_ii, id_ral, id_gds, cnt, done, price, cost_price, job_price, gds_price,
                                accept, accept_stock, state, master_id, id_stock_in)
  SELECT id, 403, 202, 302, 20, 20, 340, 254.6, 0, 4315, true, 0, 3, 0, 0 FROM doc
  RETURNING id, id_app_doc
), ship AS (
  INSERT INTO mnf_app.app_spec_ship (id_app_doc, id_ii, id_ral, cnt, shipped)
  SELECT id_app_doc, 403, 202, 20, 0 FROM line
), route AS (
  INSERT INTO mnf_proc_tech.tp_operation (app_spec_id, tp_id, operation_id, orderby, cnt, done)
  SELECT line.id, 4, o.id, o.orderby, 20, 20 FROM line, mnf_operation.operation o WHERE o.id_proc_tech = 4
), issued AS (
  INSERT INTO stk_stocks.spec_out (id_stock_out, id_gds, id_ral, cnt_gds, price, id_stock, d_datetime, accept,
                                   id_app_doc, id_app_spec, so_state)
  SELECT 0, x.gds, 0, x.cnt, x.price, x.stock, now() - interval '38 days', true, line.id_app_doc, line.id, 0
    FROM line, (VALUES (302, 20, 196, 5), (202, 1, 395, 6)) AS x(gds, cnt, price, stock)
)
INSERT INTO accounts_dep.smena (w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, time, vvod, ok, prize,
                                id_doc, id_doc_item, f_gds_qty_use, id_gds_use, id_cons_use)
SELECT r.w_id, 403, r.o_id, r.cena, 20, 0, current_date + r.day_off, 1, 0, r.hours,
       (current_date + r.day_off) + time '16:30', 'no', 0, line.id_app_doc, line.id, 0, 302, 0
  FROM line, (VALUES
    (7, 11, 8.0,  -37, 6),
    (8, 12, 12.0, -36, 8),
    (9, 13, 10.0, -35, 7)
  ) AS r(w_id, o_id, cena, day_off, hours);

-- the shift time sheet follows the new records
SELECT accounts_dep.h_tabel_refresh_day(x.w_id, x.smena, x.data)
  FROM (SELECT DISTINCT s.w_id, s.smena, s.data FROM accounts_dep.smena s
         WHERE s.data BETWEEN current_date - 37 AND current_date - 35) x;

-- the order to fill
INSERT INTO stk_stocks.stock_in (date_in, id_accomp_doc, id_jur_pers, id_department)
VALUES (current_date, '0', 2, 4);
