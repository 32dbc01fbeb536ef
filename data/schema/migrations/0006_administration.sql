-- Administration belongs to the site's own administrator logins, the members
-- of melvix_admin. The built-in account sys, whose password every installed
-- program carries, is an ordinary working login:
--   * sys leaves melvix_admin;
--   * the build stamp moves forward only in an administrator's session, and
--     never beyond the server's clock plus a few minutes;
--   * "Очистить базу" (public.clear_database) keeps a copy of everything it
--     empties in a schema cleared_YYYYMMDD_HHMISS; public.restore_cleared
--     brings it back;
--   * logins are created, disabled and given passwords through functions
--     that only administrators may run;
--   * every login reads the schema version, so that the program knows the
--     database it works on.

SET LOCAL datestyle = 'ISO, DMY';

---------------------------------------------------------------- roles
DO $$
BEGIN
  IF EXISTS (SELECT 1 FROM pg_auth_members
              WHERE roleid = 'melvix_admin'::regrole AND member = 'sys'::regrole) THEN
    REVOKE melvix_admin FROM sys;
  END IF;
  -- Owner of the login functions and nothing else: creating and altering
  -- logins needs CREATEROLE, which no login and no other function gets.
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'melvix_logins') THEN
    CREATE ROLE melvix_logins NOLOGIN;
  END IF;
  ALTER ROLE melvix_logins NOLOGIN CREATEROLE NOSUPERUSER NOCREATEDB;
END $$;

SET LOCAL ROLE melvix_owner;

---------------------------------------------------------------- ver
-- A stamp later than the server's clock was never made by a running build:
-- it only locks the clients out. Back to 0; the administrator's next start
-- stamps the build again.
UPDATE public.ver SET d = 0, t = 0
 WHERE d > to_char(localtimestamp + interval '5 minutes', 'YYYYMMDD')::integer
    OR (d = to_char(localtimestamp + interval '5 minutes', 'YYYYMMDD')::integer
        AND t > extract(epoch FROM (localtimestamp + interval '5 minutes')::time)::integer);

-- The handshake's only way to write ver. An administrator's session stamps
-- its build (date yyyymmdd, seconds since midnight) when it is newer than the
-- stored one, appending the row when the table has lost it; anybody else's
-- newer build runs without stamping (returns false, writes nothing). A stamp
-- that is not a real date and time, or lies more than five minutes beyond
-- the server's clock, is refused. The time zone is the server's at
-- installation, so a session cannot move its clock. Returns whether it wrote.
CREATE OR REPLACE FUNCTION public.ver_stamp(p_d integer, p_t integer) RETURNS boolean
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp SET "TimeZone" FROM CURRENT AS $$
DECLARE
  latest timestamp := localtimestamp(0) + interval '5 minutes';
  stamp  timestamp;
  cur    record;
BEGIN
  IF NOT pg_has_role(session_user, 'melvix_admin', 'MEMBER') THEN
    RETURN false;
  END IF;
  IF p_d IS NULL OR p_t IS NULL OR p_t < 0 OR p_t >= 86400 OR p_d < 19000101 OR p_d > 99991231
     OR to_char(to_date(p_d::text, 'YYYYMMDD'), 'YYYYMMDD') <> p_d::text THEN
    RAISE EXCEPTION USING ERRCODE = 'invalid_parameter_value',
      MESSAGE = format('Метка сборки %s.%s недопустима: ожидаются дата ГГГГММДД и время суток в секундах', p_d, p_t);
  END IF;
  stamp := to_date(p_d::text, 'YYYYMMDD') + make_interval(secs => p_t);
  IF stamp > latest THEN
    RAISE EXCEPTION USING ERRCODE = 'invalid_parameter_value',
      MESSAGE = format('Метка сборки %s.%s (%s) позже времени сервера (%s): сборка не записана',
                       p_d, p_t, to_char(stamp, 'DD.MM.YYYY HH24:MI:SS'),
                       to_char(localtimestamp(0), 'DD.MM.YYYY HH24:MI:SS'));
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
-- What "Очистить базу" empties, in the order a restore writes it back:
-- every table of mnf_app, stk_stocks (but the movement journal) and
-- stk_purchase, the route operations, shift records, time sheet and shift
-- crews. Cost prices are reset as well (kept in the copy's cost_prices).
CREATE FUNCTION public.cleared_tables() RETURNS TABLE (source_schema text, source_table text)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
  SELECT n.nspname::text, c.relname::text
    FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
   WHERE c.relkind IN ('r', 'p')
     AND ((n.nspname IN ('mnf_app', 'stk_stocks', 'stk_purchase')
           AND (n.nspname, c.relname) <> ('stk_stocks', 'stk_move'))
          OR (n.nspname, c.relname) IN (('mnf_proc_tech', 'tp_operation'), ('accounts_dep', 'smena'),
                                        ('accounts_dep', 'h_tabel'), ('accounts_dep', 'person_temp')))
   ORDER BY 1, 2
$$;

-- Empties the working tables as "Очистить базу" always did, after copying
-- everything it empties or resets into a new schema cleared_YYYYMMDD_HHMISS
-- (owner's rights; administrators only). One transaction: the copy exists
-- exactly when the tables were emptied. Returns the copy's schema name.
CREATE FUNCTION public.clear_database() RETURNS text
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  copy_schema text := 'cleared_' || to_char(clock_timestamp(), 'YYYYMMDD_HH24MISS');
  base        text := copy_schema;
  suffix      integer := 1;
  src         record;
  ord         integer := 0;
  copied      bigint;
BEGIN
  WHILE EXISTS (SELECT 1 FROM pg_namespace WHERE nspname = copy_schema) LOOP
    suffix := suffix + 1;
    copy_schema := base || '_' || suffix;
  END LOOP;
  EXECUTE format('CREATE SCHEMA %I', copy_schema);
  EXECUTE format('CREATE TABLE %I.cleared_info AS SELECT localtimestamp(0) AS cleared_at, session_user::text AS cleared_by',
                 copy_schema);
  EXECUTE format('CREATE TABLE %I.cleared_tables (ord integer, source_schema text, source_table text,
                  copy_table text, row_count bigint)', copy_schema);
  FOR src IN SELECT * FROM public.cleared_tables() LOOP
    ord := ord + 1;
    -- the rows are locked against writers until the emptying commits
    EXECUTE format('LOCK TABLE %I.%I IN ACCESS EXCLUSIVE MODE', src.source_schema, src.source_table);
    EXECUTE format('CREATE TABLE %I.%I AS TABLE %I.%I', copy_schema, src.source_schema || '__' || src.source_table,
                   src.source_schema, src.source_table);
    GET DIAGNOSTICS copied = ROW_COUNT;
    EXECUTE format('INSERT INTO %I.cleared_tables VALUES ($1, $2, $3, $4, $5)', copy_schema)
      USING ord, src.source_schema, src.source_table, src.source_schema || '__' || src.source_table, copied;
  END LOOP;
  EXECUTE format('CREATE TABLE %I.cost_prices AS SELECT id, cost_price FROM cmn_inventory_items.inventory_items
                  WHERE cost_price <> 0', copy_schema);
  EXECUTE format('GRANT USAGE ON SCHEMA %I TO melvix_admin', copy_schema);
  EXECUTE format('GRANT SELECT ON ALL TABLES IN SCHEMA %I TO melvix_admin', copy_schema);

  PERFORM public.truncate_tables('mnf_app');
  TRUNCATE TABLE mnf_proc_tech.tp_operation, accounts_dep.smena, accounts_dep.h_tabel, accounts_dep.person_temp;
  PERFORM public.truncate_tables('stk_stocks');
  PERFORM public.truncate_tables('stk_purchase');
  UPDATE cmn_inventory_items.inventory_items SET cost_price = 0 WHERE cost_price <> 0;
  RETURN copy_schema;
END $$;

-- The copies kept by "Очистить базу", newest first.
CREATE FUNCTION public.cleared_copies()
RETURNS TABLE (copy_schema text, cleared_at timestamp, cleared_by text, row_count bigint)
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  s text;
BEGIN
  FOR s IN SELECT n.nspname FROM pg_namespace n
            WHERE n.nspname ~ '^cleared_[0-9]{8}_[0-9]{6}(_[0-9]+)?$'
              AND n.nspowner = 'melvix_owner'::regrole
              AND to_regclass(format('%I.cleared_info', n.nspname)) IS NOT NULL
              AND to_regclass(format('%I.cleared_tables', n.nspname)) IS NOT NULL
            ORDER BY n.nspname DESC
  LOOP
    RETURN QUERY EXECUTE format('SELECT %L::text, i.cleared_at, i.cleared_by,
                                   (SELECT coalesce(sum(row_count), 0)::bigint FROM %I.cleared_tables)
                                   FROM %I.cleared_info i', s, s, s);
  END LOOP;
END $$;

-- Writes a copy of "Очистить базу" back: its rows are added to the working
-- tables (work entered since stays; a row that collides with one entered
-- since refuses the whole restore), cost prices still 0 get their saved
-- value, and the copy is dropped. The reference checks are not run on the
-- rows brought back: they are the rows that were there. Returns the number
-- of rows brought back. Administrators only.
CREATE FUNCTION public.restore_cleared(p_schema text) RETURNS bigint
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp SET client_min_messages = warning AS $$
DECLARE
  tab      record;
  trig     record;
  cols     text;
  restored bigint := 0;
  n        bigint;
BEGIN
  IF p_schema IS NULL OR NOT EXISTS (SELECT 1 FROM public.cleared_copies() c WHERE c.copy_schema = p_schema) THEN
    RAISE EXCEPTION USING ERRCODE = 'invalid_parameter_value',
      MESSAGE = format('Копии очищенных данных "%s" нет', p_schema);
  END IF;
  FOR tab IN EXECUTE format('SELECT source_schema, source_table, copy_table FROM %I.cleared_tables ORDER BY ord',
                            p_schema) LOOP
    SELECT string_agg(quote_ident(a.attname), ', ' ORDER BY a.attnum) INTO cols
      FROM pg_attribute a
     WHERE a.attrelid = format('%I.%I', tab.source_schema, tab.source_table)::regclass
       AND a.attnum > 0 AND NOT a.attisdropped AND a.attgenerated = ''
       AND EXISTS (SELECT 1 FROM pg_attribute b
                    WHERE b.attrelid = format('%I.%I', p_schema, tab.copy_table)::regclass
                      AND b.attname = a.attname AND NOT b.attisdropped);
    FOR trig IN SELECT tgname FROM pg_trigger
                 WHERE tgrelid = format('%I.%I', tab.source_schema, tab.source_table)::regclass
                   AND tgname LIKE 'ref\_%' AND NOT tgisinternal LOOP
      EXECUTE format('ALTER TABLE %I.%I DISABLE TRIGGER %I', tab.source_schema, tab.source_table, trig.tgname);
    END LOOP;
    EXECUTE format('INSERT INTO %I.%I (%s) SELECT %s FROM %I.%I', tab.source_schema, tab.source_table, cols, cols,
                   p_schema, tab.copy_table);
    GET DIAGNOSTICS n = ROW_COUNT;
    restored := restored + n;
    FOR trig IN SELECT tgname FROM pg_trigger
                 WHERE tgrelid = format('%I.%I', tab.source_schema, tab.source_table)::regclass
                   AND tgname LIKE 'ref\_%' AND NOT tgisinternal LOOP
      EXECUTE format('ALTER TABLE %I.%I ENABLE TRIGGER %I', tab.source_schema, tab.source_table, trig.tgname);
    END LOOP;
  END LOOP;
  EXECUTE format('UPDATE cmn_inventory_items.inventory_items i SET cost_price = c.cost_price
                    FROM %I.cost_prices c WHERE i.id = c.id AND i.cost_price = 0', p_schema);
  EXECUTE format('DROP SCHEMA %I CASCADE', p_schema);
  RETURN restored;
EXCEPTION
  WHEN unique_violation THEN
    RAISE EXCEPTION USING ERRCODE = 'unique_violation',
      MESSAGE = format('Восстановление "%s" не выполнено: строка копии совпадает с введённой после очистки (%s)',
                       p_schema, SQLERRM);
END $$;

---------------------------------------------------------------- logins
-- A login of this system: a plain login role in melvix_user (not a
-- superuser, not one of the system's own roles).
CREATE FUNCTION public.login_is_ours(p_login text) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
  SELECT EXISTS (SELECT 1 FROM pg_roles r
                  WHERE r.rolname = p_login AND NOT r.rolsuper
                    AND r.rolname NOT IN ('melvix_owner', 'melvix_user', 'melvix_admin', 'melvix_logins')
                    AND pg_has_role(r.oid, 'melvix_user', 'MEMBER'))
$$;

-- Names a login may have: a plain lower-case identifier that fits
-- adm_user.users.s_name, not one of the server's own (pg_...).
CREATE FUNCTION public.login_check_name(p_login text) RETURNS void
LANGUAGE plpgsql IMMUTABLE SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  IF p_login IS NULL OR p_login !~ '^[a-z_][a-z0-9_]{0,29}$' OR p_login LIKE 'pg\_%' THEN
    RAISE EXCEPTION USING ERRCODE = 'invalid_parameter_value',
      MESSAGE = format('Логин "%s" недопустим: латинские строчные буквы, цифры и "_", не длиннее 30 знаков, '
                       'начинается с буквы', p_login);
  END IF;
END $$;

CREATE FUNCTION public.login_check_password(p_password text) RETURNS void
LANGUAGE plpgsql IMMUTABLE SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  IF p_password IS NULL OR length(p_password) < 4 THEN
    RAISE EXCEPTION USING ERRCODE = 'invalid_parameter_value',
      MESSAGE = 'Пароль должен быть не короче 4 знаков';
  END IF;
END $$;

-- Creates a login for a person: the login role in melvix_user and its row
-- in adm_user.users (person 0: none). A disabled login of this system is
-- enabled again with the new password. Returns the user row's id.
CREATE FUNCTION public.login_add(p_login text, p_password text, p_person integer DEFAULT 0)
RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp SET password_encryption = 'scram-sha-256' AS $$
DECLARE
  person_caption text;
  user_id        integer;
BEGIN
  PERFORM public.login_check_name(p_login);
  PERFORM public.login_check_password(p_password);
  IF coalesce(p_person, 0) <> 0 THEN
    SELECT s_caption INTO person_caption FROM cmn_contractor.person WHERE id = p_person;
    IF NOT FOUND THEN
      RAISE EXCEPTION USING ERRCODE = 'invalid_parameter_value',
        MESSAGE = format('Сотрудника с кодом %s нет', p_person);
    END IF;
  END IF;
  IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = p_login) THEN
    IF NOT public.login_is_ours(p_login) OR p_login = 'sys'
       OR (SELECT rolcanlogin FROM pg_roles WHERE rolname = p_login) THEN
      RAISE EXCEPTION USING ERRCODE = 'duplicate_object',
        MESSAGE = format('Логин "%s" уже есть', p_login);
    END IF;
    EXECUTE format('ALTER ROLE %I LOGIN PASSWORD %L', p_login, p_password);
  ELSE
    EXECUTE format('CREATE ROLE %I LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE PASSWORD %L IN ROLE melvix_user',
                   p_login, p_password);
  END IF;
  INSERT INTO adm_user.users (s_name, s_caption, id_person, b_active, d_registered, d_closed)
  VALUES (p_login, coalesce(person_caption, p_login), coalesce(p_person, 0), true, current_date, NULL)
  ON CONFLICT (s_name) DO UPDATE
    SET id_person = CASE WHEN coalesce(p_person, 0) <> 0 THEN EXCLUDED.id_person ELSE adm_user.users.id_person END,
        s_caption = coalesce(adm_user.users.s_caption, EXCLUDED.s_caption),
        b_active = true, d_closed = NULL
  RETURNING id INTO user_id;
  RETURN user_id;
END $$;

-- A login of this system that may be disabled or given a password.
CREATE FUNCTION public.login_check_ours(p_login text) RETURNS void
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  PERFORM public.login_check_name(p_login);
  IF NOT public.login_is_ours(p_login) THEN
    RAISE EXCEPTION USING ERRCODE = 'undefined_object',
      MESSAGE = format('Логина "%s" в системе нет', p_login);
  END IF;
END $$;

-- Disables a login: it can no longer connect (sessions already open run
-- until they end); its user row is closed. The built-in account and the last
-- enabled administrator are refused: every workstation, or all
-- administration, would be locked out.
CREATE FUNCTION public.login_disable(p_login text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  PERFORM public.login_check_ours(p_login);
  IF p_login = 'sys' THEN
    RAISE EXCEPTION USING ERRCODE = 'invalid_parameter_value',
      MESSAGE = 'Встроенную учётную запись sys отключить нельзя: без неё не запускается ни одно рабочее место';
  END IF;
  IF pg_has_role(p_login, 'melvix_admin', 'MEMBER')
     AND NOT EXISTS (SELECT 1 FROM pg_roles r
                      WHERE r.rolcanlogin AND r.rolname <> p_login AND NOT r.rolsuper
                        AND pg_has_role(r.oid, 'melvix_admin', 'MEMBER')) THEN
    RAISE EXCEPTION USING ERRCODE = 'invalid_parameter_value',
      MESSAGE = format('"%s" — последний администратор; сначала назначьте другого', p_login);
  END IF;
  EXECUTE format('ALTER ROLE %I NOLOGIN', p_login);
  UPDATE adm_user.users SET b_active = false, d_closed = current_date WHERE s_name = p_login;
END $$;

-- Sets a login's password. The built-in account keeps the password the
-- programs carry: it can only be set back to it (after someone changed it).
CREATE FUNCTION public.login_password(p_login text, p_password text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp SET password_encryption = 'scram-sha-256' AS $$
BEGIN
  PERFORM public.login_check_ours(p_login);
  PERFORM public.login_check_password(p_password);
  IF p_login = 'sys' AND p_password IS DISTINCT FROM 'wadrelu' THEN
    RAISE EXCEPTION USING ERRCODE = 'invalid_parameter_value',
      MESSAGE = 'Пароль встроенной учётной записи sys задан в программе: ему можно вернуть только этот пароль';
  END IF;
  EXECUTE format('ALTER ROLE %I PASSWORD %L', p_login, p_password);
END $$;

---------------------------------------------------------------- grants
RESET ROLE;
ALTER FUNCTION public.login_add(text, text, integer) OWNER TO melvix_logins;
ALTER FUNCTION public.login_disable(text) OWNER TO melvix_logins;
ALTER FUNCTION public.login_password(text, text) OWNER TO melvix_logins;
ALTER FUNCTION public.login_is_ours(text) OWNER TO melvix_logins;
ALTER FUNCTION public.login_check_ours(text) OWNER TO melvix_logins;
GRANT USAGE ON SCHEMA adm_user, cmn_contractor TO melvix_logins;
GRANT SELECT, INSERT, UPDATE ON adm_user.users TO melvix_logins;
GRANT USAGE ON SEQUENCE adm_user.users_id_seq TO melvix_logins;
GRANT SELECT ON cmn_contractor.person TO melvix_logins;

REVOKE ALL ON FUNCTION public.cleared_tables(), public.clear_database(), public.cleared_copies(),
  public.restore_cleared(text), public.login_is_ours(text), public.login_check_name(text),
  public.login_check_password(text), public.login_add(text, text, integer), public.login_check_ours(text),
  public.login_disable(text), public.login_password(text, text)
  FROM PUBLIC, melvix_user;
GRANT EXECUTE ON FUNCTION public.login_check_name(text), public.login_check_password(text),
  public.login_is_ours(text) TO melvix_logins;
GRANT EXECUTE ON FUNCTION public.clear_database(), public.cleared_copies(), public.restore_cleared(text),
  public.login_add(text, text, integer), public.login_disable(text), public.login_password(text, text)
  TO melvix_admin;
-- The program reads the version of the schema it was given at start.
GRANT SELECT ON public.schema_version TO melvix_user;
