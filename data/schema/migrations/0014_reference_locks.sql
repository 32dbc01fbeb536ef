-- The writing side of every reference the database protects.
--
-- The delete-side checks (ref_check_unused and the others of 0009) look for
-- rows that name the row being deleted. Under READ COMMITTED they cannot
-- see a naming row another transaction has written and not committed yet:
-- both commit and the reference points nowhere. A foreign key closes that
-- gap by locking the named row (FOR KEY SHARE) when a naming row is written;
-- the delete then waits for the writer and, once it has committed, its check
-- sees the new row and refuses. The other way round the writer waits for
-- the delete and, the row being gone, is refused. 0004 does this for the
-- references it declared; here the references 0009 protects get it too:
--   * shift records: the operation, the product;
--   * request routes: the operation and the process;
--   * the time sheet and time-rate work: the worker;
--   * logins: the employee; items: the nomenclature kind;
--   * receipt orders: the supplier (or, for finished goods, the producing
--     department, which the same column holds).
-- A value that names no row is refused ("Ссылка на несуществующую
-- запись: …", SQLSTATE 23503, as 0004's). Only values being written are
-- checked: a row an old database already holds with a value naming a
-- deleted entry keeps working, and saving it again with that value is
-- allowed; --db-install lists such rows (its recheck takes every
-- ref_check_exists trigger).
--
-- Every lookup is one index lookup: the value is compared in the type of
-- the key it is looked up in (an integer key compared with a numeric value
-- is not found through its index), and a directory whose primary key a
-- take-over left off (an id held twice) gets a plain index on id.

SET LOCAL datestyle = 'ISO, DMY';
SELECT set_config('role', public.own_role('owner'), true);

---------------------------------------------------------------- writing side
-- On the naming table: the value written names an existing row (NULL, and 0
-- where 0 means "none", pass), which is locked FOR KEY SHARE until this
-- transaction ends: it can be neither deleted nor given another id in the
-- meantime. Works as a BEFORE trigger (returns the row) and as the AFTER
-- trigger 0004 made it. An id held twice (a database taken over) locks one
-- of its rows, which is enough: the delete-side check lets a row of that id
-- go only while another answers for it, and the locked one stays.
-- Arguments: column, named table, zero means none (true/false), the type of
-- the named table's id (integer or numeric; numeric when left out).
CREATE OR REPLACE FUNCTION public.ref_check_exists() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  col          text := TG_ARGV[0];
  target       text := TG_ARGV[1];
  zero_is_none boolean := TG_ARGV[2]::boolean;
  key_type     text := CASE WHEN TG_NARGS > 3 THEN TG_ARGV[3] ELSE 'numeric' END;
  new_value    numeric;
  old_value    numeric;
  found_it     boolean;
BEGIN
  EXECUTE format('SELECT ($1).%I::numeric', col) INTO new_value USING NEW;
  IF TG_OP = 'UPDATE' THEN
    EXECUTE format('SELECT ($1).%I::numeric', col) INTO old_value USING OLD;
  END IF;
  IF new_value IS NOT NULL AND NOT (zero_is_none AND new_value = 0)
     AND (TG_OP = 'INSERT' OR old_value IS DISTINCT FROM new_value) THEN
    -- a value beyond the key's type names no row (and must not fail the cast)
    IF key_type <> 'integer' OR new_value BETWEEN -2147483648 AND 2147483647 THEN
      EXECUTE format('SELECT true FROM %s WHERE id = $1::%s LIMIT 1 FOR KEY SHARE', target, key_type)
        INTO found_it USING new_value;
    END IF;
    IF found_it IS NULL THEN
      RAISE EXCEPTION USING ERRCODE = 'foreign_key_violation',
        MESSAGE = format('Ссылка на несуществующую запись: %I.%I.%I = %s, в %s такой записи нет',
                         TG_TABLE_SCHEMA, TG_TABLE_NAME, col, new_value, target);
    END IF;
  END IF;
  IF TG_WHEN = 'BEFORE' THEN
    RETURN NEW;
  END IF;
  RETURN NULL;
END $$;

-- The type a column of a table has, for the lookups above.
CREATE FUNCTION pg_temp.key_type(tbl regclass, col text) RETURNS text
LANGUAGE sql AS $$
  SELECT CASE WHEN a.atttypid = 'integer'::regtype THEN 'integer' ELSE 'numeric' END
    FROM pg_attribute a WHERE a.attrelid = tbl AND a.attname = col AND NOT a.attisdropped
$$;

-- A plain index on a directory's id where none leads with it (a take-over
-- leaves a primary key off while an id is held twice).
CREATE FUNCTION pg_temp.index_id(target regclass) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = i.indkey[0]
                  WHERE i.indrelid = target AND a.attname = 'id') THEN
    EXECUTE format('CREATE INDEX %I ON %s (id)',
                   left((SELECT relname FROM pg_class WHERE oid = target) || '_id_lookup', 63), target);
  END IF;
END $$;

-- 0004's references look their rows up in the key's own type from now on.
DO $$
DECLARE
  t record;
BEGIN
  FOR t IN SELECT tg.tgrelid::regclass AS source, tg.tgname, a[1] AS col, a[2] AS target, a[3] AS zero_is_none
             FROM pg_trigger tg,
                  LATERAL (SELECT string_to_array(encode(tg.tgargs, 'escape'), '\000')) AS x(a)
            WHERE tg.tgfoid = 'public.ref_check_exists'::regproc AND tg.tgnargs = 3 LOOP
    PERFORM pg_temp.index_id(t.target::regclass);
    EXECUTE format('DROP TRIGGER %I ON %s', t.tgname, t.source);
    EXECUTE format('CREATE TRIGGER %I AFTER INSERT OR UPDATE OF %I ON %s FOR EACH ROW
                    EXECUTE FUNCTION public.ref_check_exists(%L, %L, %L, %L)',
                   t.tgname, t.col, t.source, t.col, t.target, t.zero_is_none,
                   pg_temp.key_type(t.target::regclass, 'id'));
  END LOOP;
END $$;

-- The references 0009 guards on the delete side: source.col names target.id.
-- All but a shift record's paint (color): the printed reports read it as a
-- code (1 primer, a RAL number above), which the records of a database
-- taken over hold and a crew's shares copy; the program itself writes 0.
CREATE FUNCTION pg_temp.lock_named(source regclass, col text, target regclass, zero_is_none boolean)
RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  PERFORM pg_temp.index_id(target);
  EXECUTE format('CREATE TRIGGER %I BEFORE INSERT OR UPDATE OF %I ON %s FOR EACH ROW
                  EXECUTE FUNCTION public.ref_check_exists(%L, %L, %L, %L)',
                 'ref_' || col, col, source, col, target::text, zero_is_none::text,
                 pg_temp.key_type(target, 'id'));
END $$;

SELECT pg_temp.lock_named(source, col, target, zero_is_none)
  FROM (VALUES
    -- shift records: the operation, the product (0: none)
    ('accounts_dep.smena'::regclass,          'o_id',         'mnf_operation.operation'::regclass,          true),
    ('accounts_dep.smena',                    'i_id',         'cmn_inventory_items.inventory_items',        true),
    -- request routes: the operation and the process
    ('mnf_proc_tech.tp_operation',            'operation_id', 'mnf_operation.operation',                    false),
    ('mnf_proc_tech.tp_operation',            'tp_id',        'mnf_proc_tech.proc_tech',                    false),
    -- the time sheet and time-rate work
    ('accounts_dep.h_tabel',                  'w_id',         'cmn_contractor.person',                      false),
    ('accounts_dep.fatigue',                  'id_p',         'cmn_contractor.person',                      false),
    -- logins (0: a login of no employee)
    ('adm_user.users',                        'id_person',    'cmn_contractor.person',                      true),
    -- items' nomenclature kind (0: none)
    ('cmn_inventory_items.inventory_items',   'id_nom',       'cmn_inventory_items.nomenclature',           true)
  ) AS r(source, col, target, zero_is_none);

-- A receipt order names its supplier in id_jur_pers; a finished-goods
-- receipt keeps the producing department there instead (its lines, which
-- tell the two apart, come after the header). The value written must name
-- a supplier or a department; the supplier found (else the department) is
-- locked as above, so that the supplier's delete waits for the order.
CREATE FUNCTION stk_stocks.stock_in_supplier_locked() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  IF NEW.id_jur_pers IS NULL OR (TG_OP = 'UPDATE' AND NEW.id_jur_pers = OLD.id_jur_pers) THEN
    RETURN NEW;
  END IF;
  IF NEW.id_jur_pers BETWEEN -2147483648 AND 2147483647 THEN
    PERFORM FROM cmn_contractor.jur_person WHERE id = NEW.id_jur_pers::integer LIMIT 1 FOR KEY SHARE;
    IF FOUND THEN
      RETURN NEW;
    END IF;
    PERFORM FROM cmn_department.department WHERE id = NEW.id_jur_pers::integer LIMIT 1 FOR KEY SHARE;
    IF FOUND THEN
      RETURN NEW;
    END IF;
  END IF;
  RAISE EXCEPTION USING ERRCODE = 'foreign_key_violation',
    MESSAGE = format('Ссылка на несуществующую запись: stk_stocks.stock_in.id_jur_pers = %s, '
                     'в cmn_contractor.jur_person (поставщик) и cmn_department.department (цех) такой записи нет',
                     NEW.id_jur_pers);
END $$;
SELECT pg_temp.index_id('cmn_contractor.jur_person'), pg_temp.index_id('cmn_department.department');
CREATE TRIGGER ref_id_jur_pers BEFORE INSERT OR UPDATE OF id_jur_pers ON stk_stocks.stock_in
  FOR EACH ROW EXECUTE FUNCTION stk_stocks.stock_in_supplier_locked();

---------------------------------------------------------------- delete side
-- As 0009's, with two changes. The row of the same id that lets a
-- renumbered duplicate go is locked FOR KEY SHARE: two transactions deleting
-- the two rows of one id at once each saw the other still there, and both
-- committed; now the second waits for the first and, the row being gone,
-- is refused while the id is named (or, having locked its own row first,
-- one of the two is ended by the server as a deadlock — nothing is lost).
-- And the naming rows are looked up in their column's own type, so that the
-- index on it is used (a numeric id compared with an integer column is not).
-- Arguments: referencing table, its column.
CREATE OR REPLACE FUNCTION public.ref_check_unused() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  source   text := TG_ARGV[0];
  col      text := TG_ARGV[1];
  col_type text;
  found    boolean;
BEGIN
  IF TG_OP = 'UPDATE' AND NEW.id = OLD.id THEN
    RETURN NULL;
  END IF;
  EXECUTE format('SELECT true FROM %I.%I WHERE id = $1 LIMIT 1 FOR KEY SHARE', TG_TABLE_SCHEMA, TG_TABLE_NAME)
    INTO found USING OLD.id;
  IF found THEN
    RETURN NULL;
  END IF;
  SELECT CASE WHEN a.atttypid = 'integer'::regtype THEN 'integer' ELSE 'numeric' END INTO col_type
    FROM pg_attribute a WHERE a.attrelid = source::regclass AND a.attname = col AND NOT a.attisdropped;
  IF col_type = 'integer' AND OLD.id::numeric NOT BETWEEN -2147483648 AND 2147483647 THEN
    RETURN NULL;   -- no integer names it
  END IF;
  EXECUTE format('SELECT true FROM %s WHERE %I = $1::%s LIMIT 1', source, col, col_type) INTO found USING OLD.id;
  IF found THEN
    RAISE EXCEPTION USING ERRCODE = 'foreign_key_violation',
      MESSAGE = format('Запись используется: %I.%I id = %s указана в %s.%I',
                       TG_TABLE_SCHEMA, TG_TABLE_NAME, OLD.id, source, col);
  END IF;
  RETURN NULL;
END $$;

REVOKE ALL ON FUNCTION stk_stocks.stock_in_supplier_locked() FROM PUBLIC;
