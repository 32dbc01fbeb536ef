-- Session functions of the installer (melvix-erp --db-install) for keys and
-- checks that stored rows break. Loaded once per installer session, before
-- taking over an old database and before looking at what is left off.
--
-- public.schema_problems lists, readably, the rows that keep a key or check
-- off; public.schema_left_off says how to find those rows (probe: a query
-- giving them as text, NULL when there are none) and how to add the key once
-- they are mended (restore; NULL where there is nothing to add, as for a
-- reference that is checked for new rows already). A key that a migration
-- itself left off while taking over an old database (melvix.adopting) is
-- added by running that migration again (retry_version).

-- The role of a kind (owner, admin) the schema's objects go to: this
-- database's own, else the shared one of the earlier versions; NULL when
-- neither exists. The current user (the installer's superuser) for an owner
-- that does not exist yet.
CREATE OR REPLACE FUNCTION pg_temp.role_of(p_kind text) RETURNS name
LANGUAGE plpgsql STABLE AS $$
DECLARE
  r name;
BEGIN
  IF to_regclass('public.own_roles') IS NOT NULL THEN
    EXECUTE 'SELECT role FROM public.own_roles WHERE kind = $1' INTO r USING p_kind;
  END IF;
  IF r IS NULL AND EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'melvix_' || p_kind) THEN
    r := 'melvix_' || p_kind;
  END IF;
  IF r IS NULL AND p_kind = 'owner' THEN
    r := current_user;
  END IF;
  RETURN r;
END $$;

CREATE OR REPLACE FUNCTION pg_temp.problem_tables() RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  create table if not exists public.schema_problems (
    found_at timestamptz not null default now(),
    check_name text not null,   -- the key or check left off
    details text not null       -- the offending rows, readable
  );
  CREATE TABLE IF NOT EXISTS public.schema_left_off (
    check_name    text PRIMARY KEY,
    probe         text NOT NULL,
    restore       text,
    retry_version integer   -- left off by this migration: run it again instead
  );
  -- Owned like every other object of the schema: a migration (running as
  -- the owner) lists what it leaves off here too. The database's own roles
  -- once it has them; before (taking over, the first versions) the shared
  -- ones, which a later migration hands over to its own.
  EXECUTE format('ALTER TABLE public.schema_problems OWNER TO %I', pg_temp.role_of('owner'));
  EXECUTE format('ALTER TABLE public.schema_left_off OWNER TO %I', pg_temp.role_of('owner'));
  IF pg_temp.role_of('admin') IS NOT NULL THEN
    EXECUTE format('GRANT SELECT ON public.schema_problems, public.schema_left_off TO %I', pg_temp.role_of('admin'));
  END IF;
END $$;

-- A query giving up to 20 rows of tbl (alias t) that satisfy cond, as text,
-- after their number; NULL when there are none.
CREATE OR REPLACE FUNCTION pg_temp.rows_probe(tbl regclass, cond text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
  SELECT format($q$SELECT CASE WHEN c.n > 0 THEN c.n || ' строк(и): ' || r.rows || CASE WHEN c.n > 20 THEN '; …' ELSE '' END END
    FROM (SELECT count(*) AS n FROM %1$s t WHERE %2$s) c,
         (SELECT string_agg(x::text, '; ') AS rows FROM (SELECT t.* FROM %1$s t WHERE %2$s LIMIT 20) x) r$q$,
    tbl, cond)
$$;

-- Notes a key left off: the rows of tbl matching cond break it, restore adds it.
CREATE OR REPLACE FUNCTION pg_temp.left_off(name text, tbl regclass, cond text, restore text) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM pg_temp.problem_tables();
  INSERT INTO public.schema_left_off (check_name, probe, restore)
    VALUES (name, pg_temp.rows_probe(tbl, cond), restore)
    ON CONFLICT (check_name) DO UPDATE SET probe = EXCLUDED.probe, restore = EXCLUDED.restore;
END $$;

-- Looks at every key or check that stored rows may break: what was left off
-- before, checks not yet validated (NOT VALID), and references (the
-- ref_check_exists triggers) naming rows that do not exist. What the rows no
-- longer break is added and stops being listed; the rest is listed again with
-- the rows as they are now. Returns the names still listed.
CREATE OR REPLACE FUNCTION pg_temp.recheck() RETURNS SETOF text
LANGUAGE plpgsql AS $$
DECLARE
  c record;
  details text;
BEGIN
  CREATE TEMP TABLE IF NOT EXISTS recheck_candidates (
    name text PRIMARY KEY, probe text NOT NULL, restore text) ON COMMIT DROP;
  TRUNCATE recheck_candidates;
  IF to_regclass('public.schema_left_off') IS NOT NULL THEN
    INSERT INTO recheck_candidates SELECT check_name, probe, restore FROM public.schema_left_off
      WHERE retry_version IS NULL;
  END IF;
  INSERT INTO recheck_candidates
  SELECT format('%s %s: CHECK (%s)', con.conrelid::regclass, con.conname, pg_get_expr(con.conbin, con.conrelid)),
         pg_temp.rows_probe(con.conrelid::regclass, format('NOT (%s)', pg_get_expr(con.conbin, con.conrelid))),
         format('ALTER TABLE %s VALIDATE CONSTRAINT %I', con.conrelid::regclass, con.conname)
    FROM pg_constraint con JOIN pg_class rel ON rel.oid = con.conrelid
   WHERE con.contype = 'c' AND NOT con.convalidated AND rel.relkind IN ('r', 'p')
  ON CONFLICT DO NOTHING;
  IF to_regproc('public.ref_check_exists') IS NOT NULL THEN
    INSERT INTO recheck_candidates
    SELECT format('%s.%s → %s', tg.tgrelid::regclass, a[1], a[2]),
           pg_temp.rows_probe(tg.tgrelid::regclass,
             format('t.%I IS NOT NULL%s AND NOT EXISTS (SELECT 1 FROM %s x WHERE x.id = t.%I)'
                    -- the placeholder rows (id 0) name no row on purpose
                    ' AND to_jsonb(t) ->> ''id'' IS DISTINCT FROM ''0''',
                    a[1], CASE WHEN a[3]::boolean THEN format(' AND t.%I <> 0', a[1]) ELSE '' END,
                    a[2], a[1])),
           NULL
      FROM pg_trigger tg,
           LATERAL (SELECT string_to_array(encode(tg.tgargs, 'escape'), '\000')) AS x(a)
     WHERE tg.tgfoid = 'public.ref_check_exists'::regproc
    ON CONFLICT DO NOTHING;
  END IF;

  FOR c IN SELECT * FROM recheck_candidates ORDER BY name LOOP
    EXECUTE c.probe INTO details;
    IF details IS NULL AND c.restore IS NOT NULL THEN
      BEGIN
        EXECUTE c.restore;
      EXCEPTION WHEN OTHERS THEN
        details := 'не удалось добавить: ' || SQLERRM;
      END;
    END IF;
    IF details IS NULL THEN
      IF to_regclass('public.schema_left_off') IS NOT NULL THEN
        DELETE FROM public.schema_left_off WHERE check_name = c.name;
        DELETE FROM public.schema_problems WHERE check_name = c.name;
      END IF;
    ELSE
      PERFORM pg_temp.problem_tables();
      INSERT INTO public.schema_left_off (check_name, probe, restore) VALUES (c.name, c.probe, c.restore)
        ON CONFLICT (check_name) DO UPDATE SET probe = EXCLUDED.probe, restore = EXCLUDED.restore;
      DELETE FROM public.schema_problems WHERE check_name = c.name;
      INSERT INTO public.schema_problems (check_name, details) VALUES (c.name, details);
      RETURN NEXT c.name;
    END IF;
  END LOOP;
END $$;
