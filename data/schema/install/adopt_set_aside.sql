-- Taking over a database of the old client, step 1 of 2: its objects are
-- set aside so that the first version's tables (0001_tables) can be created
-- beside them. Runs in the same transaction as 0001_tables and step 2, which
-- copies every row across and drops what was set aside.
--
-- Each schema of ours that exists is renamed melvix_old_<name>; in public the
-- table ver, the domain types and the functions and tables of the same names
-- as ours move into melvix_adopting. The installer names ours in the setting
-- melvix.adopt_public (read from its migrations, so a later step's function
-- or table is found too): a database of ours that lost its version table
-- holds them already. A table of these moves on to melvix_adopted with its
-- rows; the functions are replaced by the migrations' own.

CREATE SCHEMA melvix_adopting;

DO $$
DECLARE
  s text;
  r record;
BEGIN
  FOREACH s IN ARRAY ARRAY['accounts_dep', 'adm_role', 'adm_user', 'cmn_contractor',
      'cmn_department', 'hrms_staffpos', 'cmn_inventory_items', 'cmn_msm', 'cmn_classifier',
      'cmn_gds_and_srv', 'mnf_app', 'mnf_operation', 'mnf_proc_tech', 'mnf_doc', 'stk_stocks',
      'stk_purchase']
  LOOP
    IF EXISTS (SELECT 1 FROM pg_namespace WHERE nspname = s) THEN
      EXECUTE format('ALTER SCHEMA %I RENAME TO %I', s, 'melvix_old_' || s);
    END IF;
  END LOOP;

  IF to_regclass('public.ver') IS NOT NULL THEN
    ALTER TABLE public.ver SET SCHEMA melvix_adopting;
  END IF;
  -- Old columns may be of these types; they keep them until step 2 drops
  -- the old tables.
  FOR r IN SELECT t.typname FROM pg_type t JOIN pg_namespace n ON n.oid = t.typnamespace
            WHERE n.nspname = 'public' AND t.typtype = 'd'
              AND t.typname IN ('t_id', 't_integer', 't_float', 't_code', 't_money',
                                't_date', 't_datetime', 't_boolean')
  LOOP
    EXECUTE format('ALTER DOMAIN public.%I SET SCHEMA melvix_adopting', r.typname);
  END LOOP;
  FOR r IN SELECT p.oid::regprocedure AS f, p.prokind FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace
            WHERE n.nspname = 'public'
              AND NOT EXISTS (SELECT 1 FROM pg_depend d WHERE d.classid = 'pg_proc'::regclass
                                AND d.objid = p.oid AND d.deptype = 'e')
              AND (p.proname IN ('truncate_tables', 'keep_placeholder_row', 'ver_stamp',
                                 'ref_check_exists', 'ref_check_unused')
                   OR p.proname = ANY (string_to_array(current_setting('melvix.adopt_public', true), ',')))
  LOOP
    IF r.prokind = 'p' THEN
      EXECUTE format('ALTER PROCEDURE %s SET SCHEMA melvix_adopting', r.f);
    ELSE
      EXECUTE format('ALTER FUNCTION %s SET SCHEMA melvix_adopting', r.f);
    END IF;
  END LOOP;
  FOR r IN SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
            WHERE n.nspname = 'public' AND c.relkind IN ('r', 'p')
              AND c.relname = ANY (string_to_array(current_setting('melvix.adopt_public', true), ','))
              AND c.relname NOT IN ('schema_version', 'schema_problems', 'schema_left_off')
  LOOP
    EXECUTE format('ALTER TABLE public.%I SET SCHEMA melvix_adopting', r.relname);
  END LOOP;
END $$;
