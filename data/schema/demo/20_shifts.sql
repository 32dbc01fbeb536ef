-- Demo shift records for the last two months, so that the journal, the hour
-- time sheet and the earnings grid look like a working factory: every
-- working day from the first of the previous month to the day before
-- yesterday (yesterday and today keep only the few records of the base
-- demo data, which the checks of the database functions count on), the
-- production workers in three shifts (a worker changes shift every week),
-- now and then two records on a day, a long day of 10 hours and a short one
-- of 6; overtime (shift 4) on Saturdays of the previous month; a crew on
-- Mondays. The previous month's work went into the brackets and shelves of
-- the received requests (mark "ok"), this month's into the finished bracket
-- line not yet received ("no"). The time sheet follows the records.
SET datestyle = 'ISO, DMY';
SELECT set_config('role', pg_temp.demo_role('owner'), false);  -- this database's owner

WITH days AS (
  SELECT d::date AS d,
         (d::date - (date_trunc('month', current_date) - interval '1 month')::date) AS di,
         d::date < date_trunc('month', current_date)::date AS previous_month
    FROM generate_series((date_trunc('month', current_date) - interval '1 month')::date,
                         current_date - 2, interval '1 day') d
   WHERE extract(isodow FROM d) < 6
),
workers AS (
  SELECT unnest(ARRAY[4, 5, 6, 7, 8, 9, 10, 11, 14]) AS w
),
work AS (
  -- one or two parts of a worker's day
  SELECT dd.d, dd.di, dd.previous_month, wk.w, p.part,
         1 + (wk.w + dd.di / 7) % 3 AS smena,
         CASE WHEN (wk.w + dd.di) % 7 = 0 THEN (CASE p.part WHEN 1 THEN 5 ELSE 3 END)
              WHEN (wk.w + dd.di) % 11 = 0 THEN 10
              WHEN (wk.w + dd.di) % 13 = 0 THEN 6
              ELSE 8 END AS hours
    FROM days dd CROSS JOIN workers wk
    CROSS JOIN LATERAL (SELECT generate_series(1, CASE WHEN (wk.w + dd.di) % 7 = 0 THEN 2 ELSE 1 END) AS part) p
),
placed AS (
  -- the request line: brackets (1) or shelves (2) last month, brackets (11) now
  SELECT wo.*,
         CASE WHEN NOT wo.previous_month THEN 11 WHEN (wo.w + wo.di) % 2 = 0 THEN 1 ELSE 2 END AS line
    FROM work wo
)
INSERT INTO accounts_dep.smena (w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, time, vvod, ok, prize,
                                id_doc, id_doc_item, f_gds_qty_use, id_gds_use, id_cons_use)
SELECT pl.w, s.id_ii, o.id, o.price, pl.hours * (5 + pl.w % 4), CASE WHEN (pl.w + pl.di) % 17 = 0 THEN 1 ELSE 0 END,
       pl.d, pl.smena, 0, pl.hours, pl.d + time '16:30', CASE WHEN pl.previous_month THEN 'ok' ELSE 'no' END, 0,
       s.id_app_doc, s.id, 0, pt.id_gds, 0
  FROM placed pl
  JOIN mnf_app.app_spec s ON s.id = pl.line
  JOIN mnf_proc_tech.proc_tech pt ON pt.id_inventory_items = s.id_ii
  JOIN mnf_operation.operation o ON o.id_proc_tech = pt.id
   AND o.orderby = 1 + (pl.w + pl.part + pl.di / 5)
                       % (SELECT count(*) FROM mnf_operation.operation x WHERE x.id_proc_tech = pt.id)
 ORDER BY pl.d, pl.smena, pl.w, pl.part;

-- Overtime on the Saturdays of the previous month: painting of brackets.
INSERT INTO accounts_dep.smena (w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, time, vvod, ok, prize,
                                id_doc, id_doc_item, f_gds_qty_use, id_gds_use, id_cons_use)
SELECT w.w, 401, 3, 4.0, 30, 0, d::date, 4, 0, 4, d::date + time '14:00', 'ok', 0, 1, 1, 0, 301, 0
  FROM generate_series((date_trunc('month', current_date) - interval '1 month')::date,
                       date_trunc('month', current_date)::date - 1, interval '1 day') d,
       (VALUES (7), (9)) AS w(w)
 WHERE extract(isodow FROM d) = 6
 ORDER BY d, w.w;

-- Егоров П.М. works as crew of Морозов Н.А. on Mondays: the output is
-- shared between them.
INSERT INTO accounts_dep.person_temp (id_smena, id_person)
SELECT s.id, 15
  FROM accounts_dep.smena s
 WHERE s.w_id = 8 AND extract(isodow FROM s.data) = 1 AND s.id_smena_main IS NULL
   AND s.data >= (date_trunc('month', current_date) - interval '1 month')::date
 ORDER BY s.id;
SELECT count(accounts_dep.divide_between_person(pt.id_smena))
  FROM (SELECT DISTINCT id_smena FROM accounts_dep.person_temp WHERE id_person = 15) pt;

-- The shift time sheet of both months follows the records.
SELECT count(*) FROM (
  SELECT accounts_dep.h_tabel_refresh_day(x.w_id, x.smena, x.data)
    FROM (SELECT DISTINCT w_id, smena, data FROM accounts_dep.smena
           WHERE data >= (date_trunc('month', current_date) - interval '1 month')::date) x
) refreshed;

RESET ROLE;
