-- One stock row per warehouse, item and colour.
--
-- Every screen reads and writes a warehouse's stock of an item and colour as
-- one row. Without a key two workstations creating that row at the same
-- moment made two, and everything after (reservations, shift records taking
-- their material, averaged prices) went wrong on them. This migration
--   * merges the rows a database already holds twice (see merge_stock_rows),
--     logging every removed row in public.stock_merge_log;
--   * adds the key stock_row_key on (id_stock, id_ii, coalesce(id_ral, 0)):
--     no colour is 0 or NULL, both the same row;
--   * journals a change of a row's colour like a change of its item or
--     warehouse (the quantity leaves the old colour and arrives at the new).
--
-- A database being adopted from another installation (setting
-- melvix.adopting = 'on') keeps its rows as they are: duplicate rows are
-- listed in public.schema_problems and the key is left off, until the site
-- decides and runs stk_stocks.merge_stock_rows() as the owner.
SET LOCAL ROLE melvix_owner;

CREATE TABLE IF NOT EXISTS public.schema_problems (
  found_at timestamptz not null default now(),
  check_name text not null,   -- the key or check left off
  details text not null       -- the offending rows, readable
);

-- What a merge removed: each removed row as it was, and the row that took
-- its quantities.
CREATE TABLE public.stock_merge_log (
  id         serial PRIMARY KEY,
  merged_at  timestamptz NOT NULL DEFAULT now(),
  kept_id    integer NOT NULL,
  removed_id integer NOT NULL,
  id_stock   numeric(15,0),
  id_ii      numeric(15,0),
  id_ral     numeric(15,0),
  count      numeric(28,6),
  reserve    numeric(28,6),
  price      numeric(28,6),
  job_price  numeric(15,4),
  gds_price  numeric(15,4),
  ral_price  numeric(15,4)
);

---------------------------------------------------------------- movement journal
-- As before, with the colour as part of a row's place: a change of colour
-- writes the quantity leaving (balance 0) and arriving (balance = count).
-- NULL and 0 are both "no colour", so changing one into the other moves
-- nothing.
CREATE OR REPLACE FUNCTION stk_stocks.stock_log_move() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  moved boolean := TG_OP = 'UPDATE'
    AND (NEW.id_stock, NEW.id_ii, coalesce(NEW.id_ral, 0))
        IS DISTINCT FROM (OLD.id_stock, OLD.id_ii, coalesce(OLD.id_ral, 0));
BEGIN
  IF (TG_OP = 'DELETE' OR moved) AND coalesce(OLD.count, 0) <> 0 THEN
    INSERT INTO stk_stocks.stk_move (id_stock, id_ii, cnt, all_cnt, d_date, s_user)
    VALUES (OLD.id_stock, OLD.id_ii, -OLD.count, 0, clock_timestamp(), session_user);
  END IF;
  IF TG_OP = 'INSERT' OR moved THEN
    IF coalesce(NEW.count, 0) <> 0 THEN
      INSERT INTO stk_stocks.stk_move (id_stock, id_ii, cnt, all_cnt, d_date, s_user)
      VALUES (NEW.id_stock, NEW.id_ii, NEW.count, NEW.count, clock_timestamp(), session_user);
    END IF;
  ELSIF TG_OP = 'UPDATE' AND NEW.count IS DISTINCT FROM OLD.count THEN
    INSERT INTO stk_stocks.stk_move (id_stock, id_ii, cnt, all_cnt, d_date, s_user)
    VALUES (NEW.id_stock, NEW.id_ii, coalesce(NEW.count, 0) - coalesce(OLD.count, 0), NEW.count,
            clock_timestamp(), session_user);
  END IF;
  RETURN NULL;
END $$;
DROP TRIGGER stock_log_move ON stk_stocks.stock;
CREATE TRIGGER stock_log_move AFTER INSERT OR DELETE OR UPDATE OF count, id_stock, id_ii, id_ral
  ON stk_stocks.stock FOR EACH ROW EXECUTE FUNCTION stk_stocks.stock_log_move();

---------------------------------------------------------------- merging
-- The price of merged rows: one price when all rows agree, otherwise the
-- average weighted by the counts above 0 (rows with a count but no price
-- count as 0), rounded to 4 places; NULL when nothing is on hand.
CREATE FUNCTION stk_stocks.weighted_price(prices numeric[], counts numeric[]) RETURNS numeric
LANGUAGE sql IMMUTABLE SET search_path = pg_catalog, pg_temp AS $$
  SELECT CASE
           WHEN count(DISTINCT p) = 1 AND count(p) = count(*) THEN min(p)
           WHEN coalesce(sum(c) FILTER (WHERE c > 0), 0) = 0
             THEN NULL
           ELSE round(sum(coalesce(p, 0) * c) FILTER (WHERE c > 0) / sum(c) FILTER (WHERE c > 0), 4)
         END
    FROM unnest(prices, counts) AS u(p, c)
$$;

-- Merges every group of rows with the same warehouse, item and colour into
-- its oldest row (lowest id), then adds the key; returns the number of
-- groups merged. The kept row gets the group's count and reserve and its
-- prices weighted by the counts above 0 (rounded to 4 places, as the
-- receipt averages are; a group whose rows all hold one price keeps it, one
-- with nothing on hand keeps the kept row's prices). Shift records naming a
-- removed row as their consignment name the kept row. The count changes go
-- through the journal trigger like any other: the kept row's growth, each
-- removed row's quantity leaving. Stock is locked against writes meanwhile.
CREATE FUNCTION stk_stocks.merge_stock_rows() RETURNS integer
LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  g record;
  keep integer;
  gone integer[];
  merged integer := 0;
BEGIN
  LOCK TABLE stk_stocks.stock IN SHARE ROW EXCLUSIVE MODE;
  FOR g IN SELECT s.id_stock, s.id_ii, coalesce(s.id_ral, 0) AS ral, array_agg(s.id ORDER BY s.id) AS ids
             FROM stk_stocks.stock s
            WHERE s.id_stock IS NOT NULL AND s.id_ii IS NOT NULL
            GROUP BY s.id_stock, s.id_ii, coalesce(s.id_ral, 0)
           HAVING count(*) > 1
            ORDER BY 1, 2, 3 LOOP
    keep := g.ids[1];
    gone := g.ids[2:];
    INSERT INTO public.stock_merge_log (kept_id, removed_id, id_stock, id_ii, id_ral, count, reserve,
                                        price, job_price, gds_price, ral_price)
      SELECT keep, s.id, s.id_stock, s.id_ii, s.id_ral, s.count, s.reserve,
             s.price, s.job_price, s.gds_price, s.ral_price
        FROM stk_stocks.stock s WHERE s.id = ANY (gone) ORDER BY s.id;
    UPDATE stk_stocks.stock k
       SET count = t.count, reserve = t.reserve,
           price = coalesce(t.price, k.price), job_price = coalesce(t.job_price, k.job_price),
           gds_price = coalesce(t.gds_price, k.gds_price), ral_price = coalesce(t.ral_price, k.ral_price)
      FROM (SELECT sum(s.count) AS count, sum(s.reserve) AS reserve,
                   stk_stocks.weighted_price(array_agg(s.price), array_agg(s.count)) AS price,
                   stk_stocks.weighted_price(array_agg(s.job_price), array_agg(s.count)) AS job_price,
                   stk_stocks.weighted_price(array_agg(s.gds_price), array_agg(s.count)) AS gds_price,
                   stk_stocks.weighted_price(array_agg(s.ral_price), array_agg(s.count)) AS ral_price
              FROM stk_stocks.stock s WHERE s.id = ANY (g.ids)) t
     WHERE k.id = keep;
    UPDATE accounts_dep.smena SET id_cons_use = keep WHERE id_cons_use = ANY (gone);
    UPDATE accounts_dep.smena_gds_use SET id_cons_use = keep WHERE id_cons_use = ANY (gone);
    DELETE FROM stk_stocks.stock WHERE id = ANY (gone);
    RAISE WARNING 'stock rows % of warehouse %, item %, colour % merged into row %',
      array_to_string(gone, ', '), g.id_stock, g.id_ii, g.ral, keep;
    merged := merged + 1;
  END LOOP;
  CREATE UNIQUE INDEX IF NOT EXISTS stock_row_key ON stk_stocks.stock (id_stock, id_ii, (coalesce(id_ral, 0)));
  RETURN merged;
END $$;


REVOKE ALL ON FUNCTION stk_stocks.merge_stock_rows() FROM PUBLIC, melvix_user;
REVOKE ALL ON FUNCTION stk_stocks.weighted_price(numeric[], numeric[]) FROM PUBLIC, melvix_user;
GRANT SELECT ON public.schema_problems, public.stock_merge_log TO melvix_admin;

DO $$
DECLARE
  problems integer;
BEGIN
  IF coalesce(current_setting('melvix.adopting', true), '') = 'on' THEN
    INSERT INTO public.schema_problems (check_name, details)
      SELECT 'stk_stocks.stock_row_key',
             format('склад %s, изделие %s, цвет %s: %s', s.id_stock, s.id_ii, coalesce(s.id_ral, 0),
                    string_agg(format('строка %s (количество %s, резерв %s, цена %s)',
                                      s.id, s.count, s.reserve, coalesce(s.price::text, '—')), '; ' ORDER BY s.id))
        FROM stk_stocks.stock s
       WHERE s.id_stock IS NOT NULL AND s.id_ii IS NOT NULL
       GROUP BY s.id_stock, s.id_ii, coalesce(s.id_ral, 0)
      HAVING count(*) > 1;
    GET DIAGNOSTICS problems = ROW_COUNT;
    IF problems > 0 THEN
      RAISE WARNING 'групп строк остатков с одним складом, изделием и цветом: %; ключ stock_row_key не поставлен '
                    '(строки — в public.schema_problems; stk_stocks.merge_stock_rows() сливает их)', problems;
      RETURN;
    END IF;
  END IF;
  PERFORM stk_stocks.merge_stock_rows();
END $$;
