-- Extra demo data for the summary reports: shift records of the previous
-- calendar month with blanks (operations of product kind 1) and painted
-- work (primer and RAL colours), so that "Отчеты" shows every kind of line.
-- Optional: load it after demo_data.sql, e.g.
--   psql -1 -v ON_ERROR_STOP=1 -f data/schema/demo/reports_demo.sql <database>
-- Dates are relative to the day of loading. The hours go into the shift
-- time sheet like those of records entered on the journal.
SET datestyle = 'ISO, DMY';
SELECT set_config('role', pg_temp.demo_role('owner'), false);  -- this database's owner

WITH month_start AS (
  SELECT (date_trunc('month', current_date) - interval '1 month')::date AS d
)
INSERT INTO accounts_dep.smena (w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, time, vvod, ok, prize,
                                id_doc, id_doc_item, f_gds_qty_use, id_gds_use, id_cons_use)
SELECT r.w_id, r.i_id, r.o_id, r.cena, r.kol_vo, r.brak, m.d + r.day, r.smena, r.color, r.hours,
       (m.d + r.day) + time '16:30', 'ok', r.prize, r.id_doc, r.id_doc_item, 0, 0, 0
  FROM month_start m, (VALUES
      -- blanks: cutting and bending of the bracket's blank
      (9,  301, 5, 1.5, 300, 4, 2,  1, 0,    8, 0,  1, 1),
      (10, 301, 6, 2.5, 280, 0, 3,  2, 0,    8, 0,  1, 1),
      (9,  302, 14, 4.0, 60, 1, 9,  1, 0,    6, 0,  2, 2),
      -- painting: primer and two RAL colours, one with a bonus
      (11, 401, 3, 4.0, 150, 2, 4,  1, 1,    8, 10, 1, 1),
      (11, 401, 3, 4.0, 100, 0, 5,  1, 7035, 8, 10, 1, 1),
      (10, 403, 13, 10.0, 30, 1, 12, 2, 9005, 8, 0,  2, 2),
      -- finished products without paint
      (4,  401, 1, 3.5, 90,  0, 16, 1, 0,    8, 0,  1, 1),
      (7,  403, 11, 8.0, 25, 0, 20, 1, 0,    8, 5,  2, 2)
    ) AS r(w_id, i_id, o_id, cena, kol_vo, brak, day, smena, color, hours, prize, id_doc, id_doc_item);

-- The month's time sheet rows, recomputed from its shift records.
SELECT count(*) FROM (
  SELECT accounts_dep.h_tabel_refresh_day(s.w_id, s.smena, s.data)
    FROM (SELECT DISTINCT w_id, smena, data FROM accounts_dep.smena
           WHERE data >= (date_trunc('month', current_date) - interval '1 month')::date
             AND data < date_trunc('month', current_date)::date) s
) refreshed;

RESET ROLE;
