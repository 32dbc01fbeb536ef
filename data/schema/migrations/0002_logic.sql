-- Baseline, part 2: the database side of the client — cascades, triggers,
-- functions, views and the grants of the application accounts.

SET LOCAL datestyle = 'ISO, DMY';
SET LOCAL ROLE melvix_owner;

---------------------------------------------------------------- cascades
-- Deleting a header deletes its lines. Triggers rather than foreign keys: the
-- client writes headers and lines in separate statements and the key types
-- differ (integer against numeric(15,0)).
CREATE FUNCTION mnf_app.app_doc_delete_lines() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
  DELETE FROM mnf_app.app_spec WHERE id_app_doc = OLD.id;
  DELETE FROM mnf_app.app_spec_ship WHERE id_app_doc = OLD.id;
  RETURN OLD;
END $$;
CREATE TRIGGER app_doc_delete_lines AFTER DELETE ON mnf_app.app_doc
  FOR EACH ROW EXECUTE FUNCTION mnf_app.app_doc_delete_lines();

CREATE FUNCTION stk_purchase.purchase_doc_delete_lines() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
  DELETE FROM stk_purchase.purchase_spec WHERE id_purchase_doc = OLD.id;
  RETURN OLD;
END $$;
CREATE TRIGGER purchase_doc_delete_lines AFTER DELETE ON stk_purchase.purchase_doc
  FOR EACH ROW EXECUTE FUNCTION stk_purchase.purchase_doc_delete_lines();

CREATE FUNCTION stk_stocks.stock_in_delete_lines() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
  DELETE FROM stk_stocks.spec_in WHERE id_stock_in = OLD.id;
  RETURN OLD;
END $$;
CREATE TRIGGER stock_in_delete_lines AFTER DELETE ON stk_stocks.stock_in
  FOR EACH ROW EXECUTE FUNCTION stk_stocks.stock_in_delete_lines();

-- A deleted technological process takes its operations with it.
CREATE FUNCTION mnf_proc_tech.proc_tech_delete_operations() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
  DELETE FROM mnf_operation.operation WHERE id_proc_tech = OLD.id;
  RETURN OLD;
END $$;
CREATE TRIGGER proc_tech_delete_operations AFTER DELETE ON mnf_proc_tech.proc_tech
  FOR EACH ROW EXECUTE FUNCTION mnf_proc_tech.proc_tech_delete_operations();

-- Placeholder rows (id 0) stay.
CREATE FUNCTION public.keep_placeholder_row() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
  IF OLD.id = 0 THEN
    RAISE EXCEPTION 'Служебную запись (id 0) в %.% удалить нельзя', TG_TABLE_SCHEMA, TG_TABLE_NAME;
  END IF;
  RETURN OLD;
END $$;
CREATE TRIGGER keep_placeholder_row BEFORE DELETE ON cmn_department.department
  FOR EACH ROW EXECUTE FUNCTION public.keep_placeholder_row();
CREATE TRIGGER keep_placeholder_row BEFORE DELETE ON hrms_staffpos.staffpos
  FOR EACH ROW EXECUTE FUNCTION public.keep_placeholder_row();
CREATE TRIGGER keep_placeholder_row BEFORE DELETE ON cmn_inventory_items.inventory_items
  FOR EACH ROW EXECUTE FUNCTION public.keep_placeholder_row();

---------------------------------------------------------------- derived values
-- s_code of a person is always the person's id as text.
CREATE FUNCTION cmn_contractor.person_set_code() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
  NEW.s_code := NEW.id::text;
  RETURN NEW;
END $$;
CREATE TRIGGER person_set_code BEFORE INSERT OR UPDATE ON cmn_contractor.person
  FOR EACH ROW EXECUTE FUNCTION cmn_contractor.person_set_code();
UPDATE cmn_contractor.person SET s_code = id::text WHERE s_code IS DISTINCT FROM id::text;

-- Material norm of an operation: the process material per unit of product,
-- unless set explicitly.
CREATE FUNCTION mnf_operation.operation_fill_norm() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
  IF NEW.id_gds_to IS NULL THEN
    NEW.id_gds_to := NEW.id_inventory_items;
  END IF;
  IF NEW.id_gds_from IS NULL THEN
    NEW.id_gds_from := (SELECT pt.id_gds FROM mnf_proc_tech.proc_tech pt
                         WHERE pt.id = NEW.id_proc_tech);
  END IF;
  IF NEW.f_qty_from IS NULL THEN
    NEW.f_qty_from := (SELECT ii.massa FROM cmn_inventory_items.inventory_items ii
                        WHERE ii.id = NEW.id_inventory_items);
  END IF;
  RETURN NEW;
END $$;
CREATE TRIGGER operation_fill_norm BEFORE INSERT OR UPDATE ON mnf_operation.operation
  FOR EACH ROW EXECUTE FUNCTION mnf_operation.operation_fill_norm();

-- Movement journal: every change of a stock row's count.
CREATE FUNCTION stk_stocks.stock_log_move() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  delta numeric;
BEGIN
  IF TG_OP = 'INSERT' THEN
    delta := NEW.count;
  ELSE
    delta := NEW.count - OLD.count;
  END IF;
  IF delta IS NOT NULL AND delta <> 0 THEN
    INSERT INTO stk_stocks.stk_move (id_stock, id_ii, cnt, all_cnt, d_date, s_user)
    VALUES (NEW.id_stock, NEW.id_ii, delta, NEW.count, clock_timestamp(), session_user);
  END IF;
  RETURN NEW;
END $$;
CREATE TRIGGER stock_log_move AFTER INSERT OR UPDATE OF count ON stk_stocks.stock
  FOR EACH ROW EXECUTE FUNCTION stk_stocks.stock_log_move();

---------------------------------------------------------------- "Очистить базу"
-- Empties every table of one of the working schemas. Runs with the owner's
-- rights so that application users need no TRUNCATE grant on those schemas;
-- other schemas (reference data, accounts) are refused.
CREATE FUNCTION public.truncate_tables(p_schema text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  names text;
BEGIN
  IF p_schema IS NULL OR p_schema NOT IN ('mnf_app', 'stk_stocks', 'stk_purchase') THEN
    RAISE EXCEPTION 'Очистка схемы "%" не разрешена', p_schema;
  END IF;
  SELECT string_agg(format('%I.%I', n.nspname, c.relname), ', ')
    INTO names
    FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
   WHERE n.nspname = p_schema AND c.relkind IN ('r', 'p');
  IF names IS NOT NULL THEN
    EXECUTE 'TRUNCATE TABLE ' || names;
  END IF;
END $$;

---------------------------------------------------------------- time sheet helper
-- Writes a worker's hours of one shift and day into the shift time sheet
-- (the sum of his shift records), creating the month row when missing.
CREATE FUNCTION accounts_dep.h_tabel_refresh_day(p_w_id integer, p_smena integer, p_date date)
RETURNS void LANGUAGE plpgsql AS $$
DECLARE
  hours integer;
  col   text := 'd' || extract(day FROM p_date)::int;
  m     integer := extract(month FROM p_date)::int;
  y     integer := extract(year FROM p_date)::int;
  found_rows integer;
BEGIN
  SELECT coalesce(sum(time), 0) INTO hours FROM accounts_dep.smena
   WHERE w_id = p_w_id AND smena = p_smena AND data = p_date;
  EXECUTE format('UPDATE accounts_dep.h_tabel SET %I = $1 WHERE w_id = $2 AND smena = $3
                   AND month = $4 AND year = $5 AND i_type = 0', col)
    USING hours, p_w_id, p_smena, m, y;
  GET DIAGNOSTICS found_rows = ROW_COUNT;
  IF found_rows = 0 AND hours <> 0 THEN
    EXECUTE format('INSERT INTO accounts_dep.h_tabel (smena, w_id, month, year, %I)
                    VALUES ($1, $2, $3, $4, $5)', col)
      USING p_smena, p_w_id, m, y, hours;
  END IF;
END $$;

---------------------------------------------------------------- shift records
-- Column marking the shares a crew division created from a record. A
-- database of ours that lost its version table has it already (taking it
-- over keeps every column the old tables hold): its values are kept.
ALTER TABLE accounts_dep.smena ADD COLUMN IF NOT EXISTS id_smena_main integer;
-- Found there with another type, it is not converted (its values stay as
-- they are): listed until the site converts it (public.schema_left_off's
-- probe looks again at every installation).
DO $$
BEGIN
  IF coalesce(current_setting('melvix.adopting', true), '') = 'on'
     AND to_regclass('public.schema_left_off') IS NOT NULL THEN
    INSERT INTO public.schema_left_off (check_name, probe, restore)
    VALUES ('accounts_dep.smena.id_smena_main: integer',
            $q$SELECT 'столбец есть, но его тип ' || format_type(a.atttypid, a.atttypmod)
                      || ', а нужен integer; значения не менялись'
                 FROM pg_attribute a
                WHERE a.attrelid = 'accounts_dep.smena'::regclass AND a.attname = 'id_smena_main'
                  AND NOT a.attisdropped AND a.atttypid <> 'integer'::regtype$q$,
            NULL)
    ON CONFLICT (check_name) DO UPDATE SET probe = EXCLUDED.probe, restore = EXCLUDED.restore;
  END IF;
END $$;

-- Shares a shift record's output among its worker and crew
-- (accounts_dep.person_temp). Everybody gets an equal share of the quantity
-- (6 decimals, rounded down) and of the defects (whole pieces, rounded down);
-- the record's own worker keeps what the rounding leaves, so the totals stay
-- exact. Each crew member gets a record of his own with the same product,
-- operation, price, date, shift and hours, and his time sheet day is updated.
-- Calling it again re-divides the whole output among the current crew.
-- Returns the number of people the output was shared among.
CREATE FUNCTION accounts_dep.divide_between_person(p_id integer) RETURNS integer
LANGUAGE plpgsql AS $$
DECLARE
  rec        accounts_dep.smena%ROWTYPE;
  total_qty  numeric;
  total_brak integer;
  n          integer;
  share_qty  numeric;
  share_brak integer;
  crew       integer[];
  before     integer[];
  w          integer;
BEGIN
  SELECT * INTO rec FROM accounts_dep.smena WHERE id = p_id FOR UPDATE;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Запись смены % не найдена', p_id;
  END IF;
  IF rec.id_smena_main IS NOT NULL THEN
    RAISE EXCEPTION 'Запись смены % является долей записи %', p_id, rec.id_smena_main;
  END IF;

  -- Fold back the shares of an earlier division.
  SELECT rec.kol_vo + coalesce(sum(kol_vo), 0), coalesce(rec.brak, 0) + coalesce(sum(brak), 0),
         coalesce(array_agg(DISTINCT w_id), '{}')
    INTO total_qty, total_brak, before
    FROM accounts_dep.smena WHERE id_smena_main = p_id;
  DELETE FROM accounts_dep.smena WHERE id_smena_main = p_id;

  SELECT coalesce(array_agg(DISTINCT pt.id_person), '{}') INTO crew
    FROM accounts_dep.person_temp pt
   WHERE pt.id_smena = p_id AND pt.id_person IS NOT NULL
     AND pt.id_person IS DISTINCT FROM rec.w_id;
  n := 1 + cardinality(crew);

  share_qty  := trunc(total_qty / n, 6);
  share_brak := total_brak / n;

  UPDATE accounts_dep.smena
     SET kol_vo = total_qty - share_qty * (n - 1),
         brak   = total_brak - share_brak * (n - 1)
   WHERE id = p_id;

  FOREACH w IN ARRAY crew LOOP
    INSERT INTO accounts_dep.smena (w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color,
        time, vvod, ok, prize, id_doc, id_doc_item, f_gds_qty_use, id_gds_use, id_cons_use,
        id_smena_main)
    VALUES (w, rec.i_id, rec.o_id, rec.cena, share_qty, share_brak, rec.data, rec.smena,
        rec.color, rec.time, now(), rec.ok, rec.prize, rec.id_doc, rec.id_doc_item, 0,
        rec.id_gds_use, 0, p_id);
  END LOOP;

  -- Time sheet days of everybody who gained or lost a share.
  IF rec.smena IS NOT NULL AND rec.data IS NOT NULL THEN
    FOR w IN SELECT DISTINCT x FROM unnest(crew || before) x WHERE x IS NOT NULL LOOP
      PERFORM accounts_dep.h_tabel_refresh_day(w, rec.smena, rec.data);
    END LOOP;
  END IF;
  RETURN n;
END $$;

-- Accepts a shift record: the material use entered for it is written into
-- the record (quantity of the record's material, or of all materials when
-- the record names none). Returns the quantity written.
CREATE FUNCTION accounts_dep.smena__accept_row_hwo(p_id integer) RETURNS numeric
LANGUAGE plpgsql AS $$
DECLARE
  rec accounts_dep.smena%ROWTYPE;
  qty numeric;
BEGIN
  SELECT * INTO rec FROM accounts_dep.smena WHERE id = p_id;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Запись смены % не найдена', p_id;
  END IF;
  SELECT coalesce(sum(f_qty_use), 0) INTO qty FROM accounts_dep.smena_gds_use
   WHERE id_smena = p_id
     AND (rec.id_gds_use IS NULL OR rec.id_gds_use = 0 OR id_gds_use = rec.id_gds_use);
  UPDATE accounts_dep.smena SET f_gds_qty_use = round(qty, 6) WHERE id = p_id;
  RETURN qty;
END $$;

-- Materials a shift record may use: the material of its product's process
-- and, for a painted line, the line's colour.
CREATE FUNCTION accounts_dep.get_gds_from_by_smena(p_id integer)
RETURNS TABLE (id numeric(15,0), s_caption varchar(254), b_is_color boolean)
LANGUAGE sql STABLE AS $$
  SELECT DISTINCT ii.id, ii.marka, false
    FROM accounts_dep.smena s
    JOIN mnf_proc_tech.proc_tech pt ON pt.id_inventory_items = s.i_id
    JOIN cmn_inventory_items.inventory_items ii ON ii.id = pt.id_gds
   WHERE s.id = p_id
  UNION
  SELECT ii.id, ii.marka, true
    FROM accounts_dep.smena s
    JOIN mnf_app.app_spec a ON a.id = s.id_doc_item
    JOIN cmn_inventory_items.inventory_items ii ON ii.id = a.id_ral
   WHERE s.id = p_id AND a.id_ral <> 0
  ORDER BY 3, 2
$$;

-- Remaining quantity of a material for a shift record, one row:
-- 'free'     — free stock (count − reserve) over all warehouses;
-- 'reserved' — what was issued for the record's request line and is not yet
--              recorded as used by the line's shift records.
-- The caption names the quantity per warehouse (consignment).
CREATE FUNCTION accounts_dep.get_reminder_qty_by_smena(p_id integer, p_gds numeric, p_kind text)
RETURNS TABLE (s_full_caption text, f_qty numeric)
LANGUAGE plpgsql STABLE AS $$
DECLARE
  line   numeric;
  unit   text;
  issued numeric;
  used   numeric;
  parts  text;
BEGIN
  SELECT coalesce(m.s_identification, '') INTO unit
    FROM cmn_inventory_items.inventory_items ii LEFT JOIN cmn_msm.msm m ON m.id = ii.id_msm
   WHERE ii.id = p_gds;
  unit := coalesce(unit, '');
  IF p_kind = 'free' THEN
    SELECT coalesce(sum(s.count - s.reserve), 0),
           string_agg(format('%s: %s', d.s_caption, to_char(s.count - s.reserve, 'FM999999990.000')),
                      '; ' ORDER BY d.s_caption)
      INTO f_qty, parts
      FROM stk_stocks.stock s LEFT JOIN cmn_department.department d ON d.id = s.id_stock
     WHERE s.id_ii = p_gds AND s.count - s.reserve > 0;
    s_full_caption := format('Свободно %s %s', to_char(f_qty, 'FM999999990.000'), unit)
                      || coalesce(' (' || parts || ')', '');
  ELSIF p_kind = 'reserved' THEN
    SELECT s.id_doc_item INTO line FROM accounts_dep.smena s WHERE s.id = p_id;
    SELECT coalesce(sum(so.cnt_gds), 0),
           string_agg(format('%s: %s', d.s_caption, to_char(so.cnt_gds, 'FM999999990.000')),
                      '; ' ORDER BY d.s_caption)
      INTO issued, parts
      FROM stk_stocks.spec_out so LEFT JOIN cmn_department.department d ON d.id = so.id_stock
     WHERE so.id_app_spec = line AND so.id_gds = p_gds AND so.id_stock_out = 0;
    SELECT coalesce(sum(u.f_qty_use), 0) INTO used
      FROM accounts_dep.smena_gds_use u JOIN accounts_dep.smena s ON s.id = u.id_smena
     WHERE s.id_doc_item = line AND u.id_gds_use = p_gds;
    f_qty := greatest(issued - used, 0);
    s_full_caption := format('В резерве %s %s', to_char(f_qty, 'FM999999990.000'), unit)
                      || coalesce(' (' || parts || ')', '');
  ELSE
    RAISE EXCEPTION 'Неизвестный вид остатка "%" (ожидается free или reserved)', p_kind;
  END IF;
  RETURN NEXT;
END $$;

-- Consignments of a material: its stock rows with warehouse and free quantity.
CREATE FUNCTION accounts_dep.show_consignment(p_gds numeric)
RETURNS TABLE (id integer, s_full_caption text)
LANGUAGE sql STABLE AS $$
  SELECT s.id,
         format('%s - %s - свободно %s %s', d.s_caption, ii.marka,
                to_char(s.count - s.reserve, 'FM999999990.00'), coalesce(m.s_identification, ''))
    FROM stk_stocks.stock s
    JOIN cmn_inventory_items.inventory_items ii ON ii.id = s.id_ii
    LEFT JOIN cmn_department.department d ON d.id = s.id_stock
    LEFT JOIN cmn_msm.msm m ON m.id = ii.id_msm
   WHERE s.id_ii = p_gds
   ORDER BY d.s_caption, s.id
$$;

-- Caption of a shift record's request line.
CREATE FUNCTION accounts_dep.get_doc_item_caption_by_smena(p_id integer)
RETURNS TABLE (id integer, s_caption text)
LANGUAGE sql STABLE AS $$
  SELECT a.id,
         format('Заявка № %s от %s: %s%s, %s %s', ad.id, to_char(ad.d_date, 'dd.mm.yyyy'),
                ii.marka, CASE WHEN a.id_ral <> 0 THEN ' (' || r.marka || ')' ELSE '' END,
                to_char(a.cnt, 'FM999999990.##'), coalesce(m.s_identification, ''))
    FROM accounts_dep.smena s
    JOIN mnf_app.app_spec a ON a.id = s.id_doc_item
    LEFT JOIN mnf_app.app_doc ad ON ad.id = a.id_app_doc
    LEFT JOIN cmn_inventory_items.inventory_items ii ON ii.id = a.id_ii
    LEFT JOIN cmn_inventory_items.inventory_items r ON r.id = a.id_ral
    LEFT JOIN cmn_msm.msm m ON m.id = ii.id_msm
   WHERE s.id = p_id
$$;

---------------------------------------------------------------- requests
-- Inserts a request line and returns its id. The eighth argument 1 marks a
-- line for output beyond the order (surplus).
CREATE FUNCTION mnf_app.ins_app_spec(p_id_ii numeric, p_cnt numeric, p_id_app_doc numeric,
    p_id_ral numeric, p_id_gds numeric, p_price numeric, p_cost_price numeric,
    p_surplus integer DEFAULT 0)
RETURNS integer LANGUAGE plpgsql AS $$
DECLARE
  new_id integer;
BEGIN
  IF p_cnt IS NULL OR p_cnt <= 0 THEN
    RAISE EXCEPTION 'Количество строки заявки должно быть больше 0';
  END IF;
  IF NOT EXISTS (SELECT 1 FROM mnf_app.app_doc WHERE id = p_id_app_doc) THEN
    RAISE EXCEPTION 'Заявка № % не найдена', p_id_app_doc;
  END IF;
  INSERT INTO mnf_app.app_spec (id_ii, cnt, id_app_doc, id_ral, id_gds, price, cost_price,
                                master_id, is_surplus)
  VALUES (p_id_ii, p_cnt, p_id_app_doc, coalesce(p_id_ral, 0), p_id_gds, coalesce(p_price, 0),
          coalesce(p_cost_price, 0), 0, CASE WHEN p_surplus = 1 THEN 1 ELSE 0 END)
  RETURNING id INTO new_id;
  RETURN new_id;
END $$;

-- Creates an open automatic purchase request and returns its id.
CREATE FUNCTION stk_purchase.ins_purch_doc(p_id_person numeric, p_d_in date)
RETURNS integer LANGUAGE plpgsql AS $$
DECLARE
  new_id integer;
BEGIN
  INSERT INTO stk_purchase.purchase_doc (id_person, id_jur_person, d_in, state, is_ai)
  VALUES (p_id_person, 0, p_d_in, 0, 1)
  RETURNING id INTO new_id;
  RETURN new_id;
END $$;

---------------------------------------------------------------- views
CREATE VIEW cmn_department.v_department AS
  SELECT d.id, d.s_caption FROM cmn_department.department d
  UNION ALL
  SELECT 0, ''::varchar(254)
   WHERE NOT EXISTS (SELECT 1 FROM cmn_department.department WHERE id = 0);

-- Request lines with names and need and stock figures.
CREATE VIEW mnf_app.v_app_spec55 AS
  SELECT a.id, a.cnt, a.done, (a.cnt - a.done) AS cnt_done,
         a.id_ii, ii.marka AS ii_s_caption, m.s_identification AS msm_s_caption,
         a.id_ral, r.marka AS ral_s_caption, ii.ral_cons,
         (ii.ral_cons * a.cnt)::t_money AS ral_need,
         (SELECT coalesce(sum(s.count - s.reserve), 0) FROM stk_stocks.stock s
           WHERE s.id_ii = a.id_ral AND a.id_ral <> 0)::t_money AS stk_ral,
         a.id_gds, g.marka AS gds_s_caption, g.id_type AS id_type_gds,
         (ii.massa * a.cnt)::t_money AS gds_need,
         (SELECT coalesce(sum(s.count - s.reserve), 0) FROM stk_stocks.stock s
           WHERE s.id_ii = a.id_gds)::t_money AS stk_gds,
         (ii.massa * a.cnt)::t_money AS massa_gds,
         a.accept, CASE WHEN a.accept THEN 'Да' ELSE 'Нет' END AS yesno,
         a.accept_stock, CASE WHEN a.accept_stock = 2 THEN 'Да' ELSE 'Нет' END AS yesno_stk,
         a.job_price, a.gds_price, a.price, a.cost_price, a.state,
         a.id_app_doc,
         CASE WHEN ad.id_app_doc = 0 THEN NULL ELSE ad.id_app_doc END AS ad_id_app_doc,
         ad.d_mnf, ad.d_out, ad.id_jur_person, ad.id_person, ad.id_app_spec
    FROM mnf_app.app_spec a
    LEFT JOIN mnf_app.app_doc ad ON ad.id = a.id_app_doc
    LEFT JOIN cmn_inventory_items.inventory_items ii ON ii.id = a.id_ii
    LEFT JOIN cmn_msm.msm m ON m.id = ii.id_msm
    LEFT JOIN cmn_inventory_items.inventory_items r ON r.id = a.id_ral
    LEFT JOIN cmn_inventory_items.inventory_items g ON g.id = a.id_gds;

CREATE VIEW mnf_app.v_app_spec AS
  SELECT v.id, v.id_app_doc, v.id_ii, v.ii_s_caption, v.msm_s_caption,
         v.id_gds, v.gds_s_caption, v.id_ral, v.ral_s_caption,
         v.cnt AS sum_all, v.cnt, v.done, v.cnt_done,
         v.gds_need, v.stk_gds, v.ral_need, v.stk_ral,
         v.state, v.accept, v.accept_stock, v.price, v.cost_price,
         v.d_mnf, v.d_out, v.id_jur_person, v.id_person,
         (v.cnt * v.price)::t_money AS sum_price
    FROM mnf_app.v_app_spec55 v;

-- Items used as material: process materials and paints.
CREATE VIEW accounts_dep.v_cmn_gds_in AS
  SELECT ii.id, ii.marka AS s_caption
    FROM cmn_inventory_items.inventory_items ii
   WHERE ii.id <> 0
     AND (ii.id_type = 3 OR ii.id IN (SELECT pt.id_gds FROM mnf_proc_tech.proc_tech pt));

CREATE VIEW accounts_dep.v_mnf_requisition AS
  SELECT ad.id, format('Заявка № %s от %s', ad.id, to_char(ad.d_date, 'dd.mm.yyyy')) AS s_caption
    FROM mnf_app.app_doc ad;

CREATE VIEW accounts_dep.v_mnf_requisition_item AS
  SELECT a.id, a.id_app_doc AS id_doc,
         format('%s - %s %s', ii.marka, to_char(a.cnt - a.done, 'FM999999990.##'),
                coalesce(m.s_identification, '')) AS s_caption,
         a.id_gds, (a.cnt - a.done) AS f_qty, g.marka AS s_gds_mc
    FROM mnf_app.app_spec a
    LEFT JOIN cmn_inventory_items.inventory_items ii ON ii.id = a.id_ii
    LEFT JOIN cmn_msm.msm m ON m.id = ii.id_msm
    LEFT JOIN cmn_inventory_items.inventory_items g ON g.id = a.id_gds;

-- Report-side names of the reference data.
CREATE VIEW accounts_dep.vid_oper AS
  SELECT ot.id, ot.s_caption::varchar(50) AS vid FROM mnf_operation.operation_type ot
  UNION ALL SELECT 7777, 'хоз. работы'::varchar(50)
  UNION ALL SELECT 7778, 'ср. сдельная'::varchar(50);

CREATE VIEW accounts_dep.oper AS
  SELECT o.id, o.id_inventory_items AS i_id, o.id_type AS vid,
         o.id_state::smallint AS naimen
    FROM mnf_operation.operation o
  UNION ALL SELECT 7777, 7777, 7777, 0::smallint
  UNION ALL SELECT 7778, 7778, 7778, 0::smallint;

CREATE VIEW accounts_dep.inventory_items AS
  SELECT ii.id::integer AS id, left(coalesce(ii.s_code, ii.marka), 50)::varchar(50) AS marka,
         ii.marka::varchar(100) AS nom, ii.massa_kg::numeric AS massa
    FROM cmn_inventory_items.inventory_items ii;

-- Workers as the time-rate screens know them. A table with its own key (the
-- average piece-rate statement groups by the id and sorts by the name), kept
-- equal to the employees of cmn_contractor.person by a trigger.
CREATE TABLE accounts_dep.person (
  id  integer PRIMARY KEY,
  fio varchar(254)
);
CREATE FUNCTION cmn_contractor.person_sync_accounts() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  IF TG_OP IN ('UPDATE', 'DELETE') THEN
    DELETE FROM accounts_dep.person WHERE id = OLD.id;
  END IF;
  IF TG_OP IN ('INSERT', 'UPDATE') AND NEW.b_employee THEN
    INSERT INTO accounts_dep.person (id, fio) VALUES (NEW.id, NEW.s_caption);
  END IF;
  RETURN NULL;
END $$;
CREATE TRIGGER person_sync_accounts AFTER INSERT OR UPDATE OR DELETE ON cmn_contractor.person
  FOR EACH ROW EXECUTE FUNCTION cmn_contractor.person_sync_accounts();
INSERT INTO accounts_dep.person (id, fio)
  SELECT id, s_caption FROM cmn_contractor.person WHERE b_employee;

-- Nomenclature classes of level 2 are the nomenclature kinds.
CREATE VIEW cmn_classifier.item AS
  SELECT n.id, n.s_caption, 2 AS id_level FROM cmn_inventory_items.nomenclature n;

CREATE VIEW accounts_dep.izdel AS
  SELECT ii.id::integer AS id, ii.id_nom AS id_class_item
    FROM cmn_inventory_items.inventory_items ii WHERE ii.id <> 0;

CREATE VIEW cmn_gds_and_srv.gds_attr AS
  SELECT ii.id, ii.ral_cons AS f_color_qty FROM cmn_inventory_items.inventory_items ii;

CREATE VIEW mnf_doc.doc AS
  SELECT ad.id, ad.id::text AS s_number FROM mnf_app.app_doc ad;

---------------------------------------------------------------- grants
RESET ROLE;
DO $$
DECLARE
  s text;
  v record;
BEGIN
  FOREACH s IN ARRAY ARRAY['public', 'accounts_dep', 'adm_role', 'adm_user', 'cmn_contractor',
      'cmn_department', 'hrms_staffpos', 'cmn_inventory_items', 'cmn_msm', 'cmn_classifier',
      'cmn_gds_and_srv', 'mnf_app', 'mnf_operation', 'mnf_proc_tech', 'mnf_doc', 'stk_stocks',
      'stk_purchase']
  LOOP
    EXECUTE format('GRANT USAGE ON SCHEMA %I TO melvix_user', s);
    IF s <> 'public' THEN
      EXECUTE format('GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA %I TO melvix_user', s);
    END IF;
    EXECUTE format('GRANT USAGE, SELECT ON ALL SEQUENCES IN SCHEMA %I TO melvix_user', s);
    EXECUTE format('GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA %I TO melvix_user', s);
    EXECUTE format('ALTER DEFAULT PRIVILEGES FOR ROLE melvix_owner IN SCHEMA %I
                    GRANT USAGE, SELECT ON SEQUENCES TO melvix_user', s);
    EXECUTE format('ALTER DEFAULT PRIVILEGES FOR ROLE melvix_owner IN SCHEMA %I
                    GRANT EXECUTE ON FUNCTIONS TO melvix_user', s);
  END LOOP;
  -- Views are read only for the application.
  FOR v IN SELECT table_schema, table_name FROM information_schema.views
            WHERE table_schema NOT IN ('pg_catalog', 'information_schema') LOOP
    EXECUTE format('REVOKE INSERT, UPDATE, DELETE ON %I.%I FROM melvix_user',
                   v.table_schema, v.table_name);
  END LOOP;
END $$;
GRANT SELECT, UPDATE ON public.ver TO melvix_user;
-- The movement journal is written by the database only.
REVOKE INSERT, UPDATE, DELETE ON stk_stocks.stk_move FROM melvix_user;
-- "Очистить базу" truncates these directly.
GRANT TRUNCATE ON mnf_proc_tech.tp_operation, accounts_dep.smena, accounts_dep.h_tabel,
  accounts_dep.person_temp TO melvix_user;
REVOKE ALL ON FUNCTION public.truncate_tables(text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION public.truncate_tables(text) TO melvix_user;
REVOKE ALL ON FUNCTION stk_stocks.stock_log_move() FROM PUBLIC;
-- accounts_dep.person follows cmn_contractor.person; read only for the application.
REVOKE INSERT, UPDATE, DELETE ON accounts_dep.person FROM melvix_user;
