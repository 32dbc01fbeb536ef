-- The database protects itself against every login:
--   * ver is written only through public.ver_stamp (the handshake), which
--     raises the build stamp to a newer, plausible one and never touches the
--     decimal separator;
--   * administration (emptying the working tables, the user table) belongs
--     to the role melvix_admin;
--   * references between tables are checked (a missing row is refused, a row
--     still in use cannot be deleted), quantities and hours are checked;
--   * the movement journal records every change of a stock row.
-- Existing data is kept as it is: reference checks apply to rows written from
-- now on, and checks are validated only where the stored data satisfies them
-- (the rest is reported as a warning and stays unvalidated).

SET LOCAL datestyle = 'ISO, DMY';

---------------------------------------------------------------- administration
DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'melvix_admin') THEN
    CREATE ROLE melvix_admin NOLOGIN;
  END IF;
  IF NOT pg_has_role('sys', 'melvix_admin', 'MEMBER') THEN
    GRANT melvix_admin TO sys;
  END IF;
END $$;

SET LOCAL ROLE melvix_owner;

---------------------------------------------------------------- ver
-- A separator other than point or comma would be pasted into statement text;
-- a stamp beyond tomorrow would lock every client out. Both are repaired.
UPDATE public.ver SET delim = '.' WHERE delim IS NULL OR delim NOT IN ('.', ',');
UPDATE public.ver SET d = 0, t = 0
 WHERE d < 0 OR t < 0 OR t >= 86400
    OR d > to_char(current_date + 1, 'YYYYMMDD')::integer;
ALTER TABLE public.ver
  ADD CONSTRAINT ver_delim_point_or_comma CHECK (delim IN ('.', ',')),
  ADD CONSTRAINT ver_stamp_range CHECK (d >= 0 AND t >= 0 AND t < 86400);

-- The handshake's only way to write ver: stamps the build (date yyyymmdd,
-- seconds since midnight) when it is newer than the stored one, appending the
-- row when the table has lost it. Refuses a stamp that is not a real date and
-- time or lies beyond the server's date plus one day. Returns whether it wrote.
CREATE FUNCTION public.ver_stamp(p_d integer, p_t integer) RETURNS boolean
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  latest integer := to_char(current_date + 1, 'YYYYMMDD')::integer;
  cur    record;
BEGIN
  IF p_d IS NULL OR p_t IS NULL OR p_t < 0 OR p_t >= 86400 OR p_d > latest
     OR p_d < 19000101 OR to_char(to_date(p_d::text, 'YYYYMMDD'), 'YYYYMMDD') <> p_d::text THEN
    RAISE EXCEPTION USING ERRCODE = 'invalid_parameter_value',
      MESSAGE = format('Метка сборки %s.%s недопустима: ожидается дата не позже %s и время суток в секундах',
                       p_d, p_t, latest);
  END IF;
  SELECT d, t INTO cur FROM public.ver LIMIT 1 FOR UPDATE;
  IF NOT FOUND THEN
    INSERT INTO public.ver (d, t) VALUES (p_d, p_t) ON CONFLICT DO NOTHING;
    IF FOUND THEN
      RETURN true;
    END IF;
    -- another workstation appended it meanwhile
    SELECT d, t INTO cur FROM public.ver LIMIT 1 FOR UPDATE;
  END IF;
  IF (p_d, p_t) > (cur.d, cur.t) THEN
    UPDATE public.ver SET d = p_d, t = p_t;
    RETURN true;
  END IF;
  RETURN false;
EXCEPTION
  WHEN invalid_datetime_format OR datetime_field_overflow THEN
    RAISE EXCEPTION USING ERRCODE = 'invalid_parameter_value',
      MESSAGE = format('Метка сборки %s.%s недопустима: это не дата', p_d, p_t);
END $$;

---------------------------------------------------------------- "Очистить базу"
-- The movement journal is an audit record and survives; the stock that the
-- emptying removes is written to it as issues down to 0, with the user.
CREATE OR REPLACE FUNCTION public.truncate_tables(p_schema text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  names text;
BEGIN
  IF p_schema IS NULL OR p_schema NOT IN ('mnf_app', 'stk_stocks', 'stk_purchase') THEN
    RAISE EXCEPTION 'Очистка схемы "%" не разрешена', p_schema;
  END IF;
  IF p_schema = 'stk_stocks' THEN
    LOCK TABLE stk_stocks.stock IN ACCESS EXCLUSIVE MODE;
    INSERT INTO stk_stocks.stk_move (id_stock, id_ii, cnt, all_cnt, d_date, s_user)
      SELECT s.id_stock, s.id_ii, -s.count, 0, clock_timestamp(), session_user
        FROM stk_stocks.stock s WHERE s.count <> 0;
  END IF;
  SELECT string_agg(format('%I.%I', n.nspname, c.relname), ', ')
    INTO names
    FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
   WHERE n.nspname = p_schema AND c.relkind IN ('r', 'p')
     AND (n.nspname, c.relname) <> ('stk_stocks', 'stk_move');
  IF names IS NOT NULL THEN
    EXECUTE 'TRUNCATE TABLE ' || names;
  END IF;
END $$;

---------------------------------------------------------------- movement journal
-- Every change of a stock row: insert, change of count, delete, and a change
-- of item or warehouse (the quantity leaves the old place and arrives at the
-- new one). all_cnt is the row's count after the movement.
CREATE OR REPLACE FUNCTION stk_stocks.stock_log_move() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  IF TG_OP IN ('UPDATE', 'DELETE')
     AND (TG_OP = 'DELETE' OR (NEW.id_stock, NEW.id_ii) IS DISTINCT FROM (OLD.id_stock, OLD.id_ii))
     AND coalesce(OLD.count, 0) <> 0 THEN
    INSERT INTO stk_stocks.stk_move (id_stock, id_ii, cnt, all_cnt, d_date, s_user)
    VALUES (OLD.id_stock, OLD.id_ii, -OLD.count, 0, clock_timestamp(), session_user);
  END IF;
  IF TG_OP = 'INSERT'
     OR (TG_OP = 'UPDATE' AND (NEW.id_stock, NEW.id_ii) IS DISTINCT FROM (OLD.id_stock, OLD.id_ii)) THEN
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
CREATE TRIGGER stock_log_move AFTER INSERT OR DELETE OR UPDATE OF count, id_stock, id_ii
  ON stk_stocks.stock FOR EACH ROW EXECUTE FUNCTION stk_stocks.stock_log_move();

---------------------------------------------------------------- references
-- Reference checks with the meaning of foreign keys (ON DELETE RESTRICT).
-- Triggers rather than declared keys: many references are numeric(15,0)
-- columns naming integer keys, which PostgreSQL cannot declare, and a site's
-- existing rows may name rows long deleted; the checks refuse new damage
-- without refusing the upgrade. Both refusals carry SQLSTATE 23503.

-- On the referencing table: the value names an existing row (NULL, and 0
-- where 0 means "none", pass). The row found is share-locked so that it
-- cannot be deleted before this transaction ends.
-- Arguments: column, referenced table, zero means none (true/false).
CREATE FUNCTION public.ref_check_exists() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  col          text := TG_ARGV[0];
  target       text := TG_ARGV[1];
  zero_is_none boolean := TG_ARGV[2]::boolean;
  new_value    numeric;
  old_value    numeric;
  found_it     boolean;
BEGIN
  EXECUTE format('SELECT ($1).%I::numeric', col) INTO new_value USING NEW;
  IF new_value IS NULL OR (zero_is_none AND new_value = 0) THEN
    RETURN NULL;
  END IF;
  IF TG_OP = 'UPDATE' THEN
    EXECUTE format('SELECT ($1).%I::numeric', col) INTO old_value USING OLD;
    IF old_value = new_value THEN
      RETURN NULL;
    END IF;
  END IF;
  EXECUTE format('SELECT true FROM %s WHERE id = $1 FOR KEY SHARE', target)
    INTO found_it USING new_value;
  IF found_it IS NULL THEN
    RAISE EXCEPTION USING ERRCODE = 'foreign_key_violation',
      MESSAGE = format('Ссылка на несуществующую запись: %I.%I.%I = %s, в %s такой записи нет',
                       TG_TABLE_SCHEMA, TG_TABLE_NAME, col, new_value, target);
  END IF;
  RETURN NULL;
END $$;

-- On the referenced table: a row still named by the referencing column can
-- neither be deleted nor get another id.
-- Arguments: referencing table, its column.
CREATE FUNCTION public.ref_check_unused() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  source  text := TG_ARGV[0];
  col     text := TG_ARGV[1];
  used    boolean;
BEGIN
  IF TG_OP = 'UPDATE' AND NEW.id = OLD.id THEN
    RETURN NULL;
  END IF;
  EXECUTE format('SELECT true FROM %s WHERE %I = $1 LIMIT 1', source, col) INTO used USING OLD.id;
  IF used THEN
    RAISE EXCEPTION USING ERRCODE = 'foreign_key_violation',
      MESSAGE = format('Запись используется: %I.%I id = %s указана в %s.%I',
                       TG_TABLE_SCHEMA, TG_TABLE_NAME, OLD.id, source, col);
  END IF;
  RETURN NULL;
END $$;
REVOKE ALL ON FUNCTION public.ref_check_exists(), public.ref_check_unused() FROM PUBLIC, melvix_user;

-- Declares one reference: source.col names target.id. restrict_target false
-- where deleting the target deletes the referencing rows (request lines,
-- purchase lines, receipt lines, process operations).
CREATE FUNCTION pg_temp.add_reference(source regclass, col text, target regclass,
                                      zero_is_none boolean, restrict_target boolean)
RETURNS void LANGUAGE plpgsql AS $$
DECLARE
  src_table text := (SELECT relname FROM pg_class WHERE oid = source);
  src_schema text := (SELECT n.nspname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
                       WHERE c.oid = source);
BEGIN
  EXECUTE format('CREATE TRIGGER %I AFTER INSERT OR UPDATE OF %I ON %s FOR EACH ROW
                  EXECUTE FUNCTION public.ref_check_exists(%L, %L, %L)',
                 'ref_' || col, col, source, col, target::text, zero_is_none::text);
  IF restrict_target THEN
    EXECUTE format('CREATE TRIGGER %I AFTER DELETE OR UPDATE OF id ON %s FOR EACH ROW
                    EXECUTE FUNCTION public.ref_check_unused(%L, %L)',
                   left('ref_used_by_' || src_schema || '_' || src_table || '_' || col, 63),
                   target, source::text, col);
  END IF;
END $$;

SELECT pg_temp.add_reference(source, col, target, zero_is_none, restrict_target)
  FROM (VALUES
    -- organisation and personnel
    ('cmn_contractor.person'::regclass,      'id_department', 'cmn_department.department'::regclass, false, true),
    ('cmn_contractor.person',                'id_staffpos',   'hrms_staffpos.staffpos',    false, true),
    ('cmn_contractor.person',                'id_role',       'adm_role.roles',            false, true),
    ('cmn_department.department',            'id_parent',     'cmn_department.department', false, true),
    ('hrms_staffpos.staffpos',               'id_department', 'cmn_department.department', false, true),
    ('cmn_inventory_items.nomenclature',     'id_department', 'cmn_department.department', false, true),
    -- items and processes
    ('cmn_inventory_items.inventory_items',  'id_type',       'cmn_inventory_items.ii_type', false, true),
    ('cmn_inventory_items.inventory_items',  'id_msm',        'cmn_msm.msm',               false, true),
    ('mnf_proc_tech.proc_tech',              'id_inventory_items', 'cmn_inventory_items.inventory_items', false, true),
    ('mnf_proc_tech.proc_tech',              'id_gds',        'cmn_inventory_items.inventory_items', false, true),
    ('mnf_operation.operation',              'id_proc_tech',  'mnf_proc_tech.proc_tech',   false, false),
    ('mnf_operation.operation',              'id_type',       'mnf_operation.operation_type', true, true),
    ('mnf_operation.operation',              'id_inventory_items', 'cmn_inventory_items.inventory_items', false, true),
    -- stock
    ('stk_stocks.stock',                     'id_stock',      'cmn_department.department', false, true),
    ('stk_stocks.stock',                     'id_ii',         'cmn_inventory_items.inventory_items', false, true),
    ('stk_stocks.stock',                     'id_ral',        'cmn_inventory_items.inventory_items', false, true),
    ('stk_stocks.stock_in',                  'id_department', 'cmn_department.department', false, true),
    ('stk_stocks.spec_in',                   'id_stock_in',   'stk_stocks.stock_in',       false, false),
    ('stk_stocks.spec_in',                   'id_gds',        'cmn_inventory_items.inventory_items', false, true),
    ('stk_stocks.spec_out',                  'id_gds',        'cmn_inventory_items.inventory_items', false, true),
    ('stk_stocks.spec_out',                  'id_stock',      'cmn_department.department', false, true),
    ('stk_stocks.stock_out',                 'id_person',     'cmn_contractor.person',     false, true),
    ('stk_stocks.stock_out',                 'id_jur_pers',   'cmn_contractor.jur_person', false, true),
    -- requests
    ('mnf_app.app_doc',                      'id_jur_person', 'cmn_contractor.jur_person', false, true),
    ('mnf_app.app_doc',                      'id_person',     'cmn_contractor.person',     false, true),
    ('mnf_app.app_spec',                     'id_app_doc',    'mnf_app.app_doc',           false, false),
    ('mnf_app.app_spec',                     'id_ii',         'cmn_inventory_items.inventory_items', false, true),
    ('mnf_app.app_spec',                     'id_ral',        'cmn_inventory_items.inventory_items', false, true),
    ('mnf_app.app_spec',                     'id_gds',        'cmn_inventory_items.inventory_items', false, true),
    -- purchasing
    ('stk_purchase.purchase_doc',            'id_person',     'cmn_contractor.person',     true,  true),
    ('stk_purchase.purchase_doc',            'id_jur_person', 'cmn_contractor.jur_person', true,  true),
    ('stk_purchase.purchase_spec',           'id_purchase_doc', 'stk_purchase.purchase_doc', false, false),
    ('stk_purchase.purchase_spec',           'id_gds',        'cmn_inventory_items.inventory_items', false, true),
    -- shift work
    ('accounts_dep.smena',                   'w_id',          'cmn_contractor.person',     false, true),
    ('accounts_dep.person_temp',             'id_person',     'cmn_contractor.person',     false, true)
  ) AS r(source, col, target, zero_is_none, restrict_target);

-- Lookups of the delete checks.
CREATE INDEX person_id_department ON cmn_contractor.person (id_department);
CREATE INDEX person_id_staffpos ON cmn_contractor.person (id_staffpos);
CREATE INDEX stock_id_stock ON stk_stocks.stock (id_stock);
CREATE INDEX smena_w_id ON accounts_dep.smena (w_id);
CREATE INDEX spec_out_id_gds ON stk_stocks.spec_out (id_gds);

---------------------------------------------------------------- checks
-- Quantities that no path makes negative, hours within a day, known states.
-- Stock count and reserve are left free: a shift record takes material
-- without looking at the balance, and a reserve above the count is shown as
-- a negative free balance. A line's done count is left free too: deleting a
-- shift record subtracts its quantity even after done went back to 0.
ALTER TABLE accounts_dep.smena
  ADD CONSTRAINT smena_kol_vo_not_negative CHECK (kol_vo >= 0) NOT VALID,
  ADD CONSTRAINT smena_brak_not_negative CHECK (brak >= 0) NOT VALID,
  ADD CONSTRAINT smena_time_within_day CHECK (time BETWEEN 0 AND 24) NOT VALID;
ALTER TABLE accounts_dep.fatigue
  ADD CONSTRAINT fatigue_cnt_within_day CHECK (cnt BETWEEN 0 AND 24) NOT VALID;
ALTER TABLE mnf_app.app_spec
  ADD CONSTRAINT app_spec_cnt_not_negative CHECK (cnt >= 0) NOT VALID,
  ADD CONSTRAINT app_spec_state_known CHECK (state BETWEEN 0 AND 5) NOT VALID,
  ADD CONSTRAINT app_spec_accept_stock_known CHECK (accept_stock BETWEEN 0 AND 2) NOT VALID;
ALTER TABLE stk_stocks.spec_in
  ADD CONSTRAINT spec_in_cnt_gds_not_negative CHECK (cnt_gds >= 0) NOT VALID;
ALTER TABLE cmn_inventory_items.inventory_items
  ADD CONSTRAINT inventory_items_massa_not_negative CHECK (massa >= 0) NOT VALID,
  ADD CONSTRAINT inventory_items_ral_cons_not_negative CHECK (ral_cons >= 0) NOT VALID;

-- Validate what the stored data satisfies; report the rest.
DO $$
DECLARE
  c record;
BEGIN
  FOR c IN SELECT con.conname, con.conrelid::regclass AS rel
             FROM pg_constraint con JOIN pg_namespace n ON n.oid = con.connamespace
            WHERE con.contype = 'c' AND NOT con.convalidated
              AND n.nspname IN ('accounts_dep', 'mnf_app', 'stk_stocks', 'cmn_inventory_items')
  LOOP
    BEGIN
      EXECUTE format('ALTER TABLE %s VALIDATE CONSTRAINT %I', c.rel, c.conname);
    EXCEPTION WHEN check_violation THEN
      RAISE WARNING 'строки таблицы % нарушают проверку %; она действует для новых строк', c.rel, c.conname;
    END;
  END LOOP;
END $$;

---------------------------------------------------------------- grants
RESET ROLE;
-- ver: read by everybody, written only through ver_stamp.
REVOKE INSERT, UPDATE, DELETE, TRUNCATE ON public.ver FROM melvix_user;
REVOKE ALL ON FUNCTION public.ver_stamp(integer, integer) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION public.ver_stamp(integer, integer) TO melvix_user;
-- "Очистить базу" and the user table belong to the administrators.
REVOKE ALL ON FUNCTION public.truncate_tables(text) FROM PUBLIC, melvix_user;
GRANT EXECUTE ON FUNCTION public.truncate_tables(text) TO melvix_admin;
REVOKE TRUNCATE ON mnf_proc_tech.tp_operation, accounts_dep.smena, accounts_dep.h_tabel,
  accounts_dep.person_temp FROM melvix_user;
GRANT TRUNCATE ON mnf_proc_tech.tp_operation, accounts_dep.smena, accounts_dep.h_tabel,
  accounts_dep.person_temp TO melvix_admin;
REVOKE INSERT, UPDATE, DELETE, TRUNCATE ON adm_user.users FROM melvix_user;
GRANT SELECT, INSERT, UPDATE, DELETE ON adm_user.users TO melvix_admin;
-- The movement journal: read only for everybody.
REVOKE INSERT, UPDATE, DELETE, TRUNCATE ON stk_stocks.stk_move FROM melvix_user;
REVOKE ALL ON FUNCTION stk_stocks.stock_log_move() FROM PUBLIC, melvix_user;
