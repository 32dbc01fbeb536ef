-- The stock ledger check: public.stock_ledger_check() lists every place where
-- the stock, the production lines and the shipments disagree with each
-- other, one row per inconsistency. An empty result means the books hold.
-- The administrator sees it in "Администрирование" → "Проверка склада"; the
-- tests run it after every scenario that writes stock.
--
-- What it checks, and what each figure is taken from:
--   * reserve: a stock row's reserve equals what names it and is still open:
--     shipment lines not yet shipped (warehouse, product, colour), and the
--     production issue rows of the warehouse and item (colour 0: material and
--     paint have no colour) minus what the line's route has taken of them.
--     A line takes its material with the pieces done at the first operation
--     of its route and its paint with the pieces done at painting (product
--     mass, paint norm per piece); the take uses the line's issue rows in the
--     order they were written, the last one taking whatever goes beyond.
--     The route's done counts are the measure, not the shift records: a
--     record of output beyond the order is booked on the chosen line while
--     the pieces beyond belong to the surplus line, whose route counts them.
--   * journal: every change of a stock row's count is written to the
--     movement journal stk_stocks.stk_move by a trigger, per warehouse and
--     item (the journal has no colour), so the counts of a warehouse's rows
--     of an item add up to the journal's quantities. The journal keeps 4
--     decimals and a count 6: each movement may differ by half a unit of the
--     fourth decimal, and only more than that is reported. A database taken
--     over from another installation whose journal began after its stock
--     shows that difference here until it is booked.
--   * negatives: a count or a reserve below 0.
--   * line states: a request line made beyond its quantity or below 0; a
--     line in production ("Пр-во") or beyond that is not reserved; a line
--     "Готово" or beyond with route operations unfinished; a line
--     "Отгружено" while part of what its request orders of the product and
--     colour is on no shipment line; a shipment request "Отгружено" with a
--     line still to ship.
--   * shipments: the quantity a production request has placed on shipment
--     lines (app_spec_ship.shipped) equals those lines; the shipment lines of
--     a request's product and colour do not exceed what is made and received.
-- Differences are compared rounded to 4 places.
SELECT set_config('role', public.own_role('owner'), true);

CREATE FUNCTION public.stock_ledger_check()
RETURNS TABLE (kind text, table_name text, row_id bigint, expected numeric, found numeric, description text)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
WITH
-- What the route of each line has taken of its material and of its paint.
route_taken AS (
  SELECT a.id AS line, pt.id_gds AS item,
         coalesce((SELECT sum(t.done) FROM mnf_proc_tech.tp_operation t
                    WHERE t.app_spec_id = a.id AND t.orderby = 1), 0) * coalesce(ii.massa, 0) AS taken
    FROM mnf_app.app_spec a
    JOIN cmn_inventory_items.inventory_items ii ON ii.id = a.id_ii
    JOIN LATERAL (SELECT DISTINCT so.id_gds FROM stk_stocks.spec_out so
                   WHERE so.id_app_spec = a.id AND coalesce(so.id_stock_out, 0) = 0
                     AND so.id_gds IS DISTINCT FROM a.id_ral) pt ON true
  UNION ALL
  SELECT a.id, a.id_ral,
         coalesce((SELECT sum(t.done) FROM mnf_proc_tech.tp_operation t
                     JOIN mnf_operation.operation o ON o.id = t.operation_id
                     JOIN mnf_operation.operation_type ot ON ot.id = o.id_type
                    WHERE t.app_spec_id = a.id AND upper(trim(ot.s_caption)) = 'ПОКРАСКА'), 0)
           * coalesce(ii.ral_cons, 0)
    FROM mnf_app.app_spec a
    JOIN cmn_inventory_items.inventory_items ii ON ii.id = a.id_ii
   WHERE coalesce(a.id_ral, 0) > 0
),
-- Each production issue row with what is still reserved of it.
issue_rows AS (
  SELECT so.id, coalesce(so.id_stock, 0) AS warehouse, so.id_gds AS item, so.cnt_gds,
         coalesce(sum(so.cnt_gds) OVER (PARTITION BY so.id_app_spec, so.id_gds ORDER BY so.id
                                        ROWS BETWEEN UNBOUNDED PRECEDING AND 1 PRECEDING), 0) AS before,
         so.id = max(so.id) OVER (PARTITION BY so.id_app_spec, so.id_gds) AS last,
         coalesce(rt.taken, 0) AS taken
    FROM stk_stocks.spec_out so
    LEFT JOIN route_taken rt ON rt.line = so.id_app_spec AND rt.item = so.id_gds
   WHERE coalesce(so.id_stock_out, 0) = 0 AND coalesce(so.id_app_spec, 0) <> 0
),
issue_open AS (
  SELECT warehouse, item,
         sum(cnt_gds - CASE WHEN last THEN greatest(taken - before, 0)
                            ELSE least(cnt_gds, greatest(taken - before, 0)) END) AS open
    FROM issue_rows WHERE warehouse <> 0
   GROUP BY warehouse, item
),
shipment_open AS (
  SELECT so.id_stock AS warehouse, so.id_gds AS item, coalesce(so.id_ral, 0) AS colour, sum(so.cnt_gds) AS open
    FROM stk_stocks.spec_out so
   WHERE coalesce(so.id_stock_out, 0) <> 0 AND so.so_state = 0
   GROUP BY 1, 2, 3
),
reserves AS (
  SELECT s.id, s.id_stock, s.id_ii, coalesce(s.id_ral, 0) AS colour, coalesce(s.reserve, 0) AS reserve,
         coalesce((SELECT o.open FROM shipment_open o
                    WHERE o.warehouse = s.id_stock AND o.item = s.id_ii AND o.colour = coalesce(s.id_ral, 0)), 0)
         + CASE WHEN coalesce(s.id_ral, 0) = 0
                THEN coalesce((SELECT i.open FROM issue_open i WHERE i.warehouse = s.id_stock AND i.item = s.id_ii), 0)
                ELSE 0 END AS expected
    FROM stk_stocks.stock s
),
-- Counts against the movement journal, per warehouse and item.
counts AS (
  SELECT coalesce(c.id_stock, m.id_stock) AS id_stock, coalesce(c.id_ii, m.id_ii) AS id_ii, c.first_row,
         coalesce(c.count, 0) AS count, coalesce(m.moved, 0) AS moved, coalesce(m.moves, 0) AS moves
    FROM (SELECT s.id_stock, s.id_ii, min(s.id) AS first_row, sum(coalesce(s.count, 0)) AS count
            FROM stk_stocks.stock s GROUP BY 1, 2) c
    FULL JOIN (SELECT sm.id_stock, sm.id_ii, sum(coalesce(sm.cnt, 0)) AS moved, count(*) AS moves
                 FROM stk_stocks.stk_move sm GROUP BY 1, 2) m
      ON m.id_stock = c.id_stock AND m.id_ii = c.id_ii
),
-- What each production request has made and received, and placed on
-- shipment lines, per product and colour.
made AS (
  SELECT a.id_app_doc, a.id_ii, coalesce(a.id_ral, 0) AS colour, sum(a.done) AS made
    FROM mnf_app.app_spec a
   WHERE a.state BETWEEN 3 AND 5 AND a.accept_stock = 2
   GROUP BY 1, 2, 3
),
placed AS (
  SELECT so.id_app_doc, so.id_gds AS id_ii, coalesce(so.id_ral, 0) AS colour, sum(so.cnt_gds) AS placed,
         min(so.id) AS first_line
    FROM stk_stocks.spec_out so
   WHERE coalesce(so.id_stock_out, 0) <> 0
   GROUP BY 1, 2, 3
)
SELECT 'reserve', 'stk_stocks.stock', r.id::bigint, round(r.expected, 4), round(r.reserve, 4),
       format('Склад %s, ТМЦ %s, цвет %s: резерв %s, а открытые строки отпуска в производство и отгрузки '
              'держат %s', r.id_stock, r.id_ii, r.colour, round(r.reserve, 4), round(r.expected, 4))
  FROM reserves r
 WHERE round(r.reserve - r.expected, 4) <> 0
UNION ALL
SELECT 'journal', 'stk_stocks.stock', c.first_row::bigint, round(c.moved, 4), round(c.count, 4),
       format('Склад %s, ТМЦ %s: на складе %s, а журнал движения даёт %s', c.id_stock, c.id_ii,
              round(c.count, 4), round(c.moved, 4))
  FROM counts c
 WHERE abs(c.count - c.moved) > 0.00005 * (c.moves + 1)
UNION ALL
SELECT 'negative_count', 'stk_stocks.stock', s.id::bigint, 0, s.count,
       format('Склад %s, ТМЦ %s, цвет %s: количество меньше нуля (%s)', s.id_stock, s.id_ii,
              coalesce(s.id_ral, 0), s.count)
  FROM stk_stocks.stock s WHERE round(s.count, 4) < 0
UNION ALL
SELECT 'negative_reserve', 'stk_stocks.stock', s.id::bigint, 0, s.reserve,
       format('Склад %s, ТМЦ %s, цвет %s: резерв меньше нуля (%s)', s.id_stock, s.id_ii,
              coalesce(s.id_ral, 0), s.reserve)
  FROM stk_stocks.stock s WHERE round(s.reserve, 4) < 0
UNION ALL
SELECT 'line_done', 'mnf_app.app_spec', a.id::bigint, a.cnt, a.done,
       format('Строка заявки %s (заявка %s): сделано %s при количестве %s', a.id, a.id_app_doc, a.done, a.cnt)
  FROM mnf_app.app_spec a WHERE a.done < 0 OR round(a.done - a.cnt, 4) > 0
UNION ALL
SELECT 'line_state', 'mnf_app.app_spec', a.id::bigint, NULL, a.state,
       format('Строка заявки %s (заявка %s) в состоянии %s без резерва ТМЦ', a.id, a.id_app_doc, a.state)
  FROM mnf_app.app_spec a WHERE a.state >= 2 AND NOT a.accept
UNION ALL
SELECT 'line_state', 'mnf_app.app_spec', a.id::bigint, NULL, a.state,
       format('Строка заявки %s (заявка %s) в состоянии %s, а операции маршрута не закончены',
              a.id, a.id_app_doc, a.state)
  FROM mnf_app.app_spec a
 WHERE a.state >= 3
   AND EXISTS (SELECT 1 FROM mnf_proc_tech.tp_operation t WHERE t.app_spec_id = a.id AND round(t.cnt - t.done, 4) > 0)
UNION ALL
SELECT 'line_state', 'mnf_app.app_spec', a.id::bigint, ash.cnt, ash.shipped,
       format('Строка заявки %s (заявка %s) «Отгружено», а на строках отгрузки только %s из %s',
              a.id, a.id_app_doc, ash.shipped, ash.cnt)
  FROM mnf_app.app_spec a
  JOIN mnf_app.app_spec_ship ash
    ON ash.id_app_doc = a.id_app_doc AND ash.id_ii = a.id_ii AND coalesce(ash.id_ral, 0) = coalesce(a.id_ral, 0)
 WHERE a.state = 5 AND round(ash.cnt - ash.shipped, 4) > 0
UNION ALL
SELECT 'shipment_state', 'stk_stocks.stock_out', so2.id::bigint, NULL, so2.state,
       format('Заявка на отгрузку %s «Отгружено», а строка %s ещё не отгружена', so2.id, min(so.id))
  FROM stk_stocks.stock_out so2 JOIN stk_stocks.spec_out so ON so.id_stock_out = so2.id
 WHERE so2.state = 1 AND so.so_state = 0
 GROUP BY so2.id, so2.state
UNION ALL
SELECT 'plan_shipped', 'mnf_app.app_spec_ship', ash.id::bigint, round(coalesce(p.placed, 0), 4), round(ash.shipped, 4),
       format('Заявка %s, изделие %s, цвет %s: размещено на отгрузку %s, а строки отгрузки держат %s',
              ash.id_app_doc, ash.id_ii, coalesce(ash.id_ral, 0), ash.shipped, coalesce(p.placed, 0))
  FROM mnf_app.app_spec_ship ash
  LEFT JOIN placed p ON p.id_app_doc = ash.id_app_doc AND p.id_ii = ash.id_ii AND p.colour = coalesce(ash.id_ral, 0)
 WHERE round(coalesce(ash.shipped, 0) - coalesce(p.placed, 0), 4) <> 0
UNION ALL
SELECT 'shipment_over', 'stk_stocks.spec_out', p.first_line::bigint, round(coalesce(m.made, 0), 4), round(p.placed, 4),
       format('Заявка %s, изделие %s, цвет %s: на строках отгрузки %s, а сделано и принято на склад %s',
              p.id_app_doc, p.id_ii, p.colour, p.placed, coalesce(m.made, 0))
  FROM placed p
  LEFT JOIN made m ON m.id_app_doc = p.id_app_doc AND m.id_ii = p.id_ii AND m.colour = p.colour
 WHERE round(p.placed - coalesce(m.made, 0), 4) > 0
ORDER BY 1, 2, 3
$$;

COMMENT ON FUNCTION public.stock_ledger_check() IS
  'Несоответствия склада, резервов, строк заявок и отгрузок; пусто, когда учёт сходится';

DO $$
BEGIN
  -- The default privileges give every function to the working role: this
  -- one is the administrator's.
  REVOKE ALL ON FUNCTION public.stock_ledger_check() FROM PUBLIC;
  EXECUTE format('REVOKE ALL ON FUNCTION public.stock_ledger_check() FROM %I', public.own_role('user'));
  EXECUTE format('GRANT EXECUTE ON FUNCTION public.stock_ledger_check() TO %I', public.own_role('admin'));
END $$;
