-- Taking over a database of the old client, step 2 of 2 (after 0001_tables
-- has created the first version's tables beside the old ones): every row of
-- every old table is copied into the table of the same name, as it is.
--
--   * A column the new table lacks is added to it with the old type, so no
--     value is lost.
--   * A fixed row of the first version (placeholders, 7777, ver) whose id the
--     old table already has gives way to the old row.
--   * A key (primary or unique) or a NOT NULL that the old rows break is left
--     off and noted in public.schema_left_off with the way to add it later;
--     the installer lists the rows in public.schema_problems when it looks
--     at what is left off at its end (install/recheck.sql, docs/site.md).
--   * Triggers do not fire while copying (session_replication_role), so the
--     movement journal gets no entries for rows that did not move.
--   * An old table without a table of that name here (the old client's
--     report tables, which are views now, and tables of the site's own) is
--     moved, rows and all, into schema melvix_adopted.
-- Finally the old schemas are dropped; their functions and views are
-- replaced by the ones the following versions create.

-- (uses the functions of install/helpers.sql)
SELECT pg_temp.problem_tables();

SET LOCAL session_replication_role = replica;

CREATE FUNCTION pg_temp.copy_table(old regclass, new regclass) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
  a record;
  ix record;
  common text;
  keys text;
  cond text;
  seq text;
  has_id boolean;
  broken boolean;
BEGIN
  -- columns only the old table has
  FOR a IN SELECT oa.attname,
                  format_type(coalesce(nullif(ty.typbasetype, 0), oa.atttypid),
                              CASE WHEN ty.typbasetype <> 0 THEN ty.typtypmod ELSE oa.atttypmod END) AS typ
             FROM pg_attribute oa JOIN pg_type ty ON ty.oid = oa.atttypid
            WHERE oa.attrelid = old AND oa.attnum > 0 AND NOT oa.attisdropped
              AND NOT EXISTS (SELECT 1 FROM pg_attribute na WHERE na.attrelid = new
                                AND na.attname = oa.attname AND NOT na.attisdropped)
            ORDER BY oa.attnum
  LOOP
    EXECUTE format('ALTER TABLE %s ADD COLUMN %I %s', new, a.attname, a.typ);
  END LOOP;

  SELECT string_agg(quote_ident(na.attname), ', ' ORDER BY na.attnum) INTO common
    FROM pg_attribute na
   WHERE na.attrelid = new AND na.attnum > 0 AND NOT na.attisdropped AND na.attgenerated = ''
     AND EXISTS (SELECT 1 FROM pg_attribute oa WHERE oa.attrelid = old
                   AND oa.attname = na.attname AND NOT oa.attisdropped);
  IF common IS NULL THEN
    RETURN;
  END IF;

  -- fixed rows of the new table give way to the old rows of the same id
  has_id := EXISTS (SELECT 1 FROM pg_attribute WHERE attrelid = old AND attname = 'id' AND NOT attisdropped)
        AND EXISTS (SELECT 1 FROM pg_attribute WHERE attrelid = new AND attname = 'id' AND NOT attisdropped);
  IF has_id THEN
    EXECUTE format('DELETE FROM %s WHERE id IN (SELECT id FROM %s)', new, old);
  ELSIF new = 'public.ver'::regclass THEN
    EXECUTE format('DELETE FROM %s WHERE EXISTS (SELECT 1 FROM %s)', new, old);
  END IF;

  -- keys the old rows break are left off
  FOR ix IN SELECT i.indexrelid, i.indisprimary, c.relname AS ixname, con.conname,
                   pg_get_constraintdef(con.oid) AS condef, pg_get_indexdef(i.indexrelid) AS ixdef,
                   (SELECT string_agg(pg_get_indexdef(i.indexrelid, k, true), ', ' ORDER BY k)
                      FROM generate_series(1, i.indnkeyatts) k) AS exprs,
                   (SELECT string_agg(format('%s AS k%s', pg_get_indexdef(i.indexrelid, k, true), k), ', ' ORDER BY k)
                      FROM generate_series(1, i.indnkeyatts) k) AS aliased,
                   (SELECT string_agg('k' || k, ', ' ORDER BY k)
                      FROM generate_series(1, i.indnkeyatts) k) AS knames,
                   (SELECT bool_and(EXISTS (SELECT 1 FROM pg_attribute oa JOIN pg_attribute na
                                              ON na.attrelid = new AND na.attnum = key.attnum
                                             WHERE oa.attrelid = old AND oa.attname = na.attname))
                      FROM unnest(i.indkey::int2[]) AS key(attnum) WHERE key.attnum > 0) AS in_old
              FROM pg_index i
              JOIN pg_class c ON c.oid = i.indexrelid
              LEFT JOIN pg_constraint con ON con.conindid = i.indexrelid AND con.conrelid = new
             WHERE i.indrelid = new AND i.indisunique
  LOOP
    IF ix.in_old IS FALSE THEN
      CONTINUE;   -- the key's columns get their defaults
    END IF;
    keys := ix.exprs;
    -- (the keys may be expressions, even constants: grouped by their aliases)
    cond := format('(%s) IN (SELECT %s FROM (SELECT %s FROM {table}) g GROUP BY %s HAVING count(*) > 1)',
                   keys, ix.knames, ix.aliased, ix.knames);
    IF ix.indisprimary THEN
      cond := cond || ' OR ' || (SELECT string_agg(format('%s IS NULL', e), ' OR ')
                                    FROM regexp_split_to_table(keys, ', ') e);
    END IF;
    EXECUTE format('SELECT EXISTS (SELECT 1 FROM %s t WHERE %s)', old, replace(cond, '{table}', old::text)) INTO broken;
    IF broken THEN
      IF ix.conname IS NOT NULL THEN
        EXECUTE format('ALTER TABLE %s DROP CONSTRAINT %I', new, ix.conname);
        PERFORM pg_temp.left_off(format('%s %s: %s', new, ix.conname, ix.condef), new,
                                       replace(cond, '{table}', new::text),
                                       format('ALTER TABLE %s ADD CONSTRAINT %I %s', new, ix.conname, ix.condef));
      ELSE
        EXECUTE format('DROP INDEX %s', ix.indexrelid::regclass);
        PERFORM pg_temp.left_off(format('%s %s: UNIQUE (%s)', new, ix.ixname, keys), new,
                                       replace(cond, '{table}', new::text), ix.ixdef);
      END IF;
    END IF;
  END LOOP;

  -- NOT NULL the old rows break is left off
  FOR a IN SELECT na.attname FROM pg_attribute na
            WHERE na.attrelid = new AND na.attnum > 0 AND NOT na.attisdropped AND na.attnotnull
              AND EXISTS (SELECT 1 FROM pg_attribute oa WHERE oa.attrelid = old
                            AND oa.attname = na.attname AND NOT oa.attisdropped)
  LOOP
    EXECUTE format('SELECT EXISTS (SELECT 1 FROM %s WHERE %I IS NULL)', old, a.attname) INTO broken;
    IF broken THEN
      EXECUTE format('ALTER TABLE %s ALTER COLUMN %I DROP NOT NULL', new, a.attname);
      PERFORM pg_temp.left_off(format('%s.%I: NOT NULL', new, a.attname), new,
                                     format('%I IS NULL', a.attname),
                                     format('ALTER TABLE %s ALTER COLUMN %I SET NOT NULL', new, a.attname));
    END IF;
  END LOOP;

  EXECUTE format('INSERT INTO %s (%s) SELECT %s FROM %s', new, common, common, old);

  -- the keys go on after the highest id copied
  FOR a IN SELECT na.attname FROM pg_attribute na
            WHERE na.attrelid = new AND na.attnum > 0 AND NOT na.attisdropped
  LOOP
    seq := pg_get_serial_sequence(new::text, a.attname);
    IF seq IS NOT NULL THEN
      EXECUTE format('SELECT setval(%L::regclass, (coalesce((SELECT max(%I) FROM %s), 0) + 1)::bigint, false)',
                     seq, a.attname, new);
    END IF;
  END LOOP;
END $$;

DO $$
DECLARE
  r record;
  new_schema text;
  target regclass;
BEGIN
  FOR r IN SELECT c.oid::regclass AS old, n.nspname, c.relname
             FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
            WHERE c.relkind IN ('r', 'p') AND NOT c.relispartition
              AND (n.nspname LIKE 'melvix\_old\_%' OR n.nspname = 'melvix_adopting')
            ORDER BY n.nspname, c.relname
  LOOP
    new_schema := CASE WHEN r.nspname = 'melvix_adopting' THEN 'public'
                       ELSE substr(r.nspname, length('melvix_old_') + 1) END;
    SELECT c.oid INTO target FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
     WHERE n.nspname = new_schema AND c.relname = r.relname AND c.relkind = 'r';
    IF target IS NOT NULL THEN
      PERFORM pg_temp.copy_table(r.old, target);
    ELSE
      CREATE SCHEMA IF NOT EXISTS melvix_adopted;
      REVOKE ALL ON SCHEMA melvix_adopted FROM PUBLIC;
      EXECUTE format('ALTER TABLE %s RENAME TO %I', r.old, new_schema || '__' || r.relname);
      EXECUTE format('ALTER TABLE %I.%I SET SCHEMA melvix_adopted', r.nspname, new_schema || '__' || r.relname);
    END IF;
  END LOOP;
END $$;

-- The old logins keep working under the new grants.
DO $$
DECLARE
  r record;
BEGIN
  FOR r IN SELECT DISTINCT u.s_name FROM adm_user.users u JOIN pg_roles ro ON ro.rolname = u.s_name
            WHERE ro.rolcanlogin AND NOT ro.rolsuper
  LOOP
    EXECUTE format('GRANT melvix_user TO %I', r.s_name);
  END LOOP;
END $$;

DO $$
DECLARE
  s text;
BEGIN
  FOR s IN SELECT nspname FROM pg_namespace
            WHERE nspname LIKE 'melvix\_old\_%' OR nspname = 'melvix_adopting'
  LOOP
    EXECUTE format('DROP SCHEMA %I CASCADE', s);
  END LOOP;
END $$;

SET LOCAL session_replication_role = origin;
