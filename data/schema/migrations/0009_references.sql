-- Every directory row that working rows name is kept while they name it.
--
-- Deleting a row that shift records, routes, time-rate work, the time sheet,
-- receipt orders, logins or items name made those rows drop out of the
-- windows that join them, while their quantities and money still counted
-- elsewhere. The database now refuses such a delete (and a change of the
-- row's id) with "Запись используется: …", naming where it is used; the
-- rows the system itself relies on (the placeholders for "none", the
-- customer that releases reserve) cannot be deleted at all.
--
-- Only the delete side is checked here: the values stored in the working
-- rows are left as they are, so a database that already holds rows naming
-- deleted entries keeps working (--db-install lists them, see below).
SET LOCAL ROLE melvix_owner;

-- The delete-side check of every reference: a row still named by the
-- referencing column can neither be deleted nor get another id, unless
-- another row of the same id still answers for it (a database taken over
-- may hold an id twice, and mending that renumbers one of them).
-- Arguments: referencing table, its column.
CREATE OR REPLACE FUNCTION public.ref_check_unused() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  source text := TG_ARGV[0];
  col    text := TG_ARGV[1];
  found  boolean;
BEGIN
  IF TG_OP = 'UPDATE' AND NEW.id = OLD.id THEN
    RETURN NULL;
  END IF;
  EXECUTE format('SELECT true FROM %I.%I WHERE id = $1 LIMIT 1', TG_TABLE_SCHEMA, TG_TABLE_NAME)
    INTO found USING OLD.id;
  IF found THEN
    RETURN NULL;
  END IF;
  EXECUTE format('SELECT true FROM %s WHERE %I = $1 LIMIT 1', source, col) INTO found USING OLD.id;
  IF found THEN
    RAISE EXCEPTION USING ERRCODE = 'foreign_key_violation',
      MESSAGE = format('Запись используется: %I.%I id = %s указана в %s.%I',
                       TG_TABLE_SCHEMA, TG_TABLE_NAME, OLD.id, source, col);
  END IF;
  RETURN NULL;
END $$;

-- Refuses deleting (or re-keying) a row that a column of another table
-- still names. Arguments: referencing table, its column.
CREATE FUNCTION pg_temp.add_use_check(target regclass, source regclass, col text) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
  src_table  text := (SELECT relname FROM pg_class WHERE oid = source);
  src_schema text := (SELECT n.nspname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
                       WHERE c.oid = source);
BEGIN
  EXECUTE format('CREATE TRIGGER %I AFTER DELETE OR UPDATE OF id ON %s FOR EACH ROW
                  EXECUTE FUNCTION public.ref_check_unused(%L, %L)',
                 left('ref_used_by_' || src_schema || '_' || src_table || '_' || col, 63),
                 target, source::text, col);
  -- The check looks the value up on every delete.
  IF NOT EXISTS (SELECT 1 FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = i.indkey[0]
                  WHERE i.indrelid = source AND a.attname = col) THEN
    EXECUTE format('CREATE INDEX %I ON %s (%I)', left(src_table || '_' || col || '_used', 63), source, col);
  END IF;
END $$;

SELECT pg_temp.add_use_check(target, source, col)
  FROM (VALUES
    -- shift records: the operation, the product, the paint
    ('mnf_operation.operation'::regclass,             'accounts_dep.smena'::regclass,         'o_id'),
    ('cmn_inventory_items.inventory_items',           'accounts_dep.smena',                   'i_id'),
    ('cmn_inventory_items.inventory_items',           'accounts_dep.smena',                   'color'),
    -- request routes: the operation and the process
    ('mnf_operation.operation',                       'mnf_proc_tech.tp_operation',           'operation_id'),
    ('mnf_proc_tech.proc_tech',                       'mnf_proc_tech.tp_operation',           'tp_id'),
    -- the time sheet and time-rate work
    ('cmn_contractor.person',                         'accounts_dep.h_tabel',                 'w_id'),
    ('cmn_contractor.person',                         'accounts_dep.fatigue',                 'id_p'),
    -- logins
    ('cmn_contractor.person',                         'adm_user.users',                       'id_person'),
    -- items' nomenclature kind
    ('cmn_inventory_items.nomenclature',              'cmn_inventory_items.inventory_items',  'id_nom')
  ) AS r(target, source, col);

-- A receipt order names its supplier in id_jur_pers; a finished-goods
-- receipt (its lines come from request lines) keeps the producing
-- department there instead, which is no contractor.
CREATE FUNCTION cmn_contractor.supplier_unused() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  receipt integer;
BEGIN
  IF TG_OP = 'UPDATE' AND NEW.id = OLD.id THEN
    RETURN NULL;
  END IF;
  SELECT si.id INTO receipt
    FROM stk_stocks.stock_in si
   WHERE si.id_jur_pers = OLD.id
     AND NOT EXISTS (SELECT 1 FROM stk_stocks.spec_in sp WHERE sp.id_stock_in = si.id AND sp.id_app_spec IS NOT NULL)
   LIMIT 1;
  IF FOUND THEN
    RAISE EXCEPTION USING ERRCODE = 'foreign_key_violation',
      MESSAGE = format('Запись используется: cmn_contractor.jur_person id = %s указана в stk_stocks.stock_in.id_jur_pers '
                       '(приходный ордер № %s)', OLD.id, receipt);
  END IF;
  RETURN NULL;
END $$;
CREATE TRIGGER ref_used_by_stk_stocks_stock_in_id_jur_pers AFTER DELETE OR UPDATE OF id
  ON cmn_contractor.jur_person FOR EACH ROW EXECUTE FUNCTION cmn_contractor.supplier_unused();
CREATE INDEX IF NOT EXISTS stock_in_id_jur_pers_used ON stk_stocks.stock_in (id_jur_pers);

-- The rows the system relies on besides the placeholders for "none" (kept
-- since the schema's start): the customer 7777 whose shipments only release
-- reserve, the item types and operation results the screens name by number.
-- Arguments: the fixed ids of the table.
CREATE FUNCTION public.fixed_row_kept() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  IF TG_OP = 'UPDATE' AND NEW.id = OLD.id THEN
    RETURN NULL;
  END IF;
  IF OLD.id::text = ANY (TG_ARGV) THEN
    RAISE EXCEPTION USING ERRCODE = 'foreign_key_violation',
      MESSAGE = format('Запись используется: %I.%I id = %s — служебная запись системы, её нельзя удалить '
                       'или изменить её код', TG_TABLE_SCHEMA, TG_TABLE_NAME, OLD.id);
  END IF;
  RETURN NULL;
END $$;
CREATE TRIGGER fixed_row_kept AFTER DELETE OR UPDATE OF id ON cmn_contractor.jur_person
  FOR EACH ROW EXECUTE FUNCTION public.fixed_row_kept('7777');
CREATE TRIGGER fixed_row_kept AFTER DELETE OR UPDATE OF id ON cmn_inventory_items.ii_type
  FOR EACH ROW EXECUTE FUNCTION public.fixed_row_kept('0', '1', '2', '3');
CREATE TRIGGER fixed_row_kept AFTER DELETE OR UPDATE OF id ON mnf_operation.operation_state
  FOR EACH ROW EXECUTE FUNCTION public.fixed_row_kept('0', '1');

REVOKE ALL ON FUNCTION cmn_contractor.supplier_unused(), public.fixed_row_kept() FROM PUBLIC;

-- Rows a database already holds that name entries deleted before this
-- check: listed for the site (nothing is changed).
CREATE TABLE IF NOT EXISTS public.schema_problems (
  found_at timestamptz not null default now(),
  check_name text not null,
  details text not null
);
INSERT INTO public.schema_problems (check_name, details)
SELECT 'ref_' || p.what, p.details
  FROM (
    SELECT 'smena_o_id' AS what, 'записи смены ' || string_agg(s.id::text, ', ' ORDER BY s.id)
           || ' указывают несуществующие операции' AS details
      FROM accounts_dep.smena s
     WHERE s.o_id IS NOT NULL AND s.o_id <> 0
       AND NOT EXISTS (SELECT 1 FROM mnf_operation.operation o WHERE o.id = s.o_id)
    HAVING count(*) > 0
    UNION ALL
    SELECT 'tp_operation_operation_id', 'строки маршрутов ' || string_agg(t.id::text, ', ' ORDER BY t.id)
           || ' указывают несуществующие операции'
      FROM mnf_proc_tech.tp_operation t
     WHERE t.operation_id IS NOT NULL
       AND NOT EXISTS (SELECT 1 FROM mnf_operation.operation o WHERE o.id = t.operation_id)
    HAVING count(*) > 0
    UNION ALL
    SELECT 'inventory_items_id_nom', 'ТМЦ ' || string_agg(i.id::text, ', ' ORDER BY i.id)
           || ' указывают несуществующий вид номенклатуры'
      FROM cmn_inventory_items.inventory_items i
     WHERE i.id_nom IS NOT NULL AND i.id_nom <> 0
       AND NOT EXISTS (SELECT 1 FROM cmn_inventory_items.nomenclature n WHERE n.id = i.id_nom)
    HAVING count(*) > 0
  ) p;
