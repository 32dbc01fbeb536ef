-- The built-in account cannot take a site down, no login takes every
-- connection, and passwords stay out of the server's log:
--   * public.login_repair gives the built-in account sys back what every
--     program expects of it: the program's password, no role settings
--     (search_path, default_transaction_read_only ... of its own or for this
--     database), no role of this database but the working ones, and its
--     login (administrators only);
--   * public.builtin_login_set switches the password box's code off for this
--     database or on again; public.site_account keeps the site's choice and
--     public.builtin_account_state says how the account stands;
--   * every login has a connection limit: public.login_add gives the
--     default, public.login_set_limit changes it, the built-in account's is
--     sized for the workstations;
--   * public.login_sessions lists who is connected to this database and
--     public.login_end ends a login's sessions here (administrators only);
--   * public.login_add and public.login_password take a SCRAM-SHA-256 hash
--     made by the program, so that a refused call writes no password into
--     the server's log; a plain password from psql is still checked.
-- The built-in account is shared by every database of the system on the
-- server; what is switched off here is its right to connect to this
-- database, never its login elsewhere.

SET LOCAL datestyle = 'ISO, DMY';

---------------------------------------------------------------- the site's choice
SELECT set_config('role', public.own_role('owner'), true);

-- One row: whether the built-in account (the password box's code) may work
-- in this database. It starts as the account stands now.
CREATE TABLE public.site_account (
  one           boolean PRIMARY KEY DEFAULT true CHECK (one),
  builtin_login boolean NOT NULL
);
INSERT INTO public.site_account (builtin_login)
SELECT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'sys')
       AND has_database_privilege('sys', current_database(), 'CONNECT');
GRANT SELECT ON public.site_account TO PUBLIC;

---------------------------------------------------------------- limits
-- The connections a login may hold at once, unless the administrator says
-- otherwise. A running program holds one; the second is for the same
-- person starting it on another workstation, the third for a connection
-- the server has not yet found dead after a network failure (the program
-- has already connected again).
CREATE FUNCTION public.login_default_limit() RETURNS integer
LANGUAGE sql IMMUTABLE SET search_path = pg_catalog, pg_temp AS $$
  SELECT 3
$$;

-- The connections the server gives to logins that are not superusers.
CREATE FUNCTION public.connection_slots() RETURNS integer
LANGUAGE sql STABLE SET search_path = pg_catalog, pg_temp AS $$
  SELECT current_setting('max_connections')::integer
         - current_setting('superuser_reserved_connections')::integer
         - coalesce(nullif(current_setting('reserved_connections', true), '')::integer, 0)
$$;

-- The built-in account's limit when nobody has set one: every workstation
-- may start on it at once, and five connections stay for the
-- administrators (their program or psql) and the backups.
CREATE FUNCTION public.builtin_default_limit() RETURNS integer
LANGUAGE sql STABLE SET search_path = pg_catalog, pg_temp AS $$
  SELECT greatest(1, public.connection_slots() - 5)
$$;

-- A limit one login may have: at least one connection, and never every
-- slot of the server, so that another login (the administrator) still gets
-- in when this one has taken all it may.
CREATE FUNCTION public.login_check_limit(p_limit integer) RETURNS void
LANGUAGE plpgsql STABLE SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  slots integer := public.connection_slots();
BEGIN
  IF p_limit IS NULL OR p_limit < 1 OR p_limit > slots - 1 THEN
    RAISE EXCEPTION USING ERRCODE = 'invalid_parameter_value',
      MESSAGE = format('Лимит подключений %s недопустим: нужно от 1 до %s (сервер даёт логинам %s подключений, '
                       'одно всегда остаётся другим логинам)', coalesce(p_limit::text, 'не задан'),
                       slots - 1, slots);
  END IF;
END $$;

---------------------------------------------------------------- passwords
-- A SCRAM-SHA-256 verifier as libpq's PQencryptPasswordConn makes it: the
-- server stores it as it is and never sees the password.
CREATE FUNCTION public.login_password_is_hash(p_password text) RETURNS boolean
LANGUAGE sql IMMUTABLE SET search_path = pg_catalog, pg_temp AS $$
  SELECT coalesce(p_password ~ '^SCRAM-SHA-256\$[0-9]+:[A-Za-z0-9+/]+=*\$[A-Za-z0-9+/]+=*:[A-Za-z0-9+/]+=*$', false)
$$;

RESET ROLE;

-- Replaced as the superuser: each keeps its owner.
-- A hash made by the program is taken as it is (its password was checked
-- before hashing); a plain password (psql) is checked here. A text shaped
-- like an md5 hash would be stored as one, not as the password typed.
CREATE OR REPLACE FUNCTION public.login_check_password(p_password text) RETURNS void
LANGUAGE plpgsql IMMUTABLE SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  IF public.login_password_is_hash(p_password) THEN
    RETURN;
  END IF;
  IF p_password IS NULL OR length(p_password) < 4 THEN
    RAISE EXCEPTION USING ERRCODE = 'invalid_parameter_value',
      MESSAGE = 'Пароль должен быть не короче 4 знаков';
  END IF;
  IF p_password ~ '^md5[0-9a-f]{32}$' THEN
    RAISE EXCEPTION USING ERRCODE = 'invalid_parameter_value',
      MESSAGE = 'Такой пароль сервер принял бы за хеш md5: выберите другой';
  END IF;
END $$;

-- As in 0011, with the default connection limit (a login enabled again
-- without one gets it too).
CREATE OR REPLACE FUNCTION public.login_add(p_login text, p_password text, p_person integer DEFAULT 0)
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
    IF NOT public.login_is_ours(p_login) OR p_login = 'sys' OR public.login_elsewhere(p_login)
       OR (SELECT rolcanlogin FROM pg_roles WHERE rolname = p_login) THEN
      RAISE EXCEPTION USING ERRCODE = 'duplicate_object',
        MESSAGE = format('Логин "%s" уже есть', p_login);
    END IF;
    EXECUTE format('ALTER ROLE %I LOGIN PASSWORD %L', p_login, p_password);
    IF (SELECT rolconnlimit FROM pg_roles WHERE rolname = p_login) < 0 THEN
      EXECUTE format('ALTER ROLE %I CONNECTION LIMIT %s', p_login, public.login_default_limit());
    END IF;
  ELSE
    EXECUTE format('CREATE ROLE %I LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE CONNECTION LIMIT %s PASSWORD %L '
                   'IN ROLE %I, %I', p_login, public.login_default_limit(), p_password,
                   public.own_role('user'), public.own_role('worker'));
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

-- As in 0010. The built-in account's password is the program's: a plain
-- 'wadrelu' from psql is still taken; a hash cannot be checked against it,
-- so the program repairs the account instead (public.login_repair).
CREATE OR REPLACE FUNCTION public.login_password(p_login text, p_password text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp SET password_encryption = 'scram-sha-256' AS $$
BEGIN
  PERFORM public.login_check_ours(p_login);
  PERFORM public.login_check_password(p_password);
  IF p_login = 'sys' AND p_password IS DISTINCT FROM 'wadrelu' THEN
    RAISE EXCEPTION USING ERRCODE = 'invalid_parameter_value',
      MESSAGE = 'Пароль встроенной учётной записи sys задан в программе: его возвращает восстановление '
                'учётной записи ("Администрирование" → "Встроенная учётная запись", melvix-erp --login-repair)';
  END IF;
  IF p_login <> 'sys' AND public.login_elsewhere(p_login) THEN
    RAISE EXCEPTION USING ERRCODE = 'insufficient_privilege',
      MESSAGE = format('Логин "%s" работает и в другой базе этого сервера: его пароль меняет '
                       'администратор сервера', p_login);
  END IF;
  EXECUTE format('ALTER ROLE %I PASSWORD %L', p_login, p_password);
END $$;

-- Sets a login's connection limit. The built-in account's counts on every
-- database of the system on this server, as its connections do; another
-- login that also works in another database is not this database's to
-- limit.
CREATE FUNCTION public.login_set_limit(p_login text, p_limit integer) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  IF p_login IS DISTINCT FROM 'sys' THEN
    PERFORM public.login_check_ours(p_login);
    IF public.login_elsewhere(p_login) THEN
      RAISE EXCEPTION USING ERRCODE = 'insufficient_privilege',
        MESSAGE = format('Логин "%s" работает и в другой базе этого сервера: его лимит подключений меняет '
                         'администратор сервера', p_login);
    END IF;
  ELSIF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'sys' AND NOT rolsuper) THEN
    RAISE EXCEPTION USING ERRCODE = 'undefined_object',
      MESSAGE = 'Встроенной учётной записи sys на сервере нет: сначала восстановите её';
  END IF;
  PERFORM public.login_check_limit(p_limit);
  EXECUTE format('ALTER ROLE %I CONNECTION LIMIT %s', p_login, p_limit);
END $$;

---------------------------------------------------------------- the built-in account
-- How the built-in account stands in this database: whether the site lets
-- it work here, whether it can connect now (login, password aside, and the
-- right to connect here), its connection limit (-1: none), its role
-- settings for every database and for this one ("name=value", "; "
-- between), and its sessions here.
CREATE FUNCTION public.builtin_account_state()
RETURNS TABLE (builtin_login boolean, can_connect boolean, connection_limit integer, settings text, sessions integer)
LANGUAGE sql STABLE SET search_path = pg_catalog, pg_temp AS $$
  SELECT (SELECT s.builtin_login FROM public.site_account s),
         coalesce((SELECT r.rolcanlogin AND has_database_privilege(r.oid, current_database(), 'CONNECT')
                          AND (r.rolvaliduntil IS NULL OR r.rolvaliduntil > now()) AND r.rolconnlimit <> 0
                     FROM pg_roles r WHERE r.rolname = 'sys'), false),
         (SELECT r.rolconnlimit FROM pg_roles r WHERE r.rolname = 'sys'),
         coalesce((SELECT string_agg(c, '; ' ORDER BY s.setdatabase, c)
                     FROM pg_db_role_setting s JOIN pg_roles r ON r.oid = s.setrole AND r.rolname = 'sys',
                          unnest(s.setconfig) c
                    WHERE s.setdatabase IN (0, (SELECT d.oid FROM pg_database d WHERE d.datname = current_database()))),
                  ''),
         (SELECT count(*)::integer FROM pg_stat_activity a
           WHERE a.usename = 'sys' AND a.datname = current_database() AND a.backend_type = 'client backend')
$$;

-- The built-in account in this database's working role and "worker"
-- (what every login holding no job has), where it is not yet.
CREATE FUNCTION public.builtin_grant_working() RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  k text;
BEGIN
  FOREACH k IN ARRAY ARRAY['user', 'worker'] LOOP
    IF NOT EXISTS (SELECT 1 FROM pg_auth_members am
                    WHERE am.roleid = public.own_role(k)::text::regrole AND am.member = 'sys'::regrole) THEN
      EXECUTE format('GRANT %I TO sys', public.own_role(k));
    END IF;
  END LOOP;
END $$;

-- Gives the built-in account back what every program expects of it: the
-- program's password, no role settings (its own, and this database's for
-- it), no role of this database but the working role and "worker", no
-- expiry, a connection limit (p_limit; without one the limit it has, or
-- the default when it has none), and its login, unless the site has
-- switched the password box's code off for this database. A missing
-- account is made again. Returns what it did, in Russian.
CREATE FUNCTION public.login_repair(p_limit integer DEFAULT NULL) RETURNS text
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp SET password_encryption = 'scram-sha-256' AS $$
DECLARE
  site_on  boolean;
  settings text;
  was      record;
  own      record;
  lim      integer;
  done     text[] := '{}';
BEGIN
  -- one repair or switch at a time
  SELECT s.builtin_login INTO site_on FROM public.site_account s FOR UPDATE;
  IF p_limit IS NOT NULL THEN
    PERFORM public.login_check_limit(p_limit);
  END IF;
  SELECT r.rolsuper, r.rolcanlogin, r.rolconnlimit INTO was FROM pg_roles r WHERE r.rolname = 'sys';
  IF NOT FOUND THEN
    EXECUTE 'CREATE ROLE sys NOLOGIN';
    done := done || 'учётная запись создана заново'::text;
  ELSIF was.rolsuper THEN
    RAISE EXCEPTION USING ERRCODE = 'insufficient_privilege',
      MESSAGE = 'Встроенная учётная запись sys стала суперпользователем: её исправляет только администратор '
                'сервера (ALTER ROLE sys NOSUPERUSER)';
  END IF;
  SELECT string_agg(c, ', ' ORDER BY c) INTO settings
    FROM pg_db_role_setting s, unnest(s.setconfig) c
   WHERE s.setrole = 'sys'::regrole
     AND s.setdatabase IN (0, (SELECT d.oid FROM pg_database d WHERE d.datname = current_database()));
  EXECUTE 'ALTER ROLE sys RESET ALL';
  EXECUTE format('ALTER ROLE sys IN DATABASE %I RESET ALL', current_database());
  IF settings IS NOT NULL THEN
    done := done || format('сняты настройки (%s)', settings);
  END IF;
  EXECUTE 'ALTER ROLE sys NOCREATEDB NOCREATEROLE INHERIT VALID UNTIL ''infinity'' PASSWORD ''wadrelu''';
  done := done || 'пароль программы'::text;
  -- Of this database's roles only the working ones: an installation
  -- stopped halfway, or a hand at psql, may have given it more.
  FOR own IN SELECT o.kind, o.role FROM public.own_roles o
               JOIN pg_roles g ON g.rolname = o.role
               JOIN pg_auth_members am ON am.roleid = g.oid AND am.member = 'sys'::regrole
              WHERE o.kind NOT IN ('user', 'worker') LOOP
    EXECUTE format('REVOKE %I FROM sys', own.role);
    done := done || format('снята роль %s', own.role);
  END LOOP;
  lim := coalesce(p_limit, CASE WHEN was.rolconnlimit IS NULL OR was.rolconnlimit < 1
                                THEN public.builtin_default_limit() END);
  IF lim IS NOT NULL THEN
    EXECUTE format('ALTER ROLE sys CONNECTION LIMIT %s', lim);
  END IF;
  done := done || format('подключений не больше %s',
                         (SELECT r.rolconnlimit FROM pg_roles r WHERE r.rolname = 'sys'));
  IF site_on THEN
    EXECUTE 'ALTER ROLE sys LOGIN';
    PERFORM public.builtin_grant_working();
    done := done || 'вход разрешён'::text;
  ELSE
    done := done || 'вход по коду программы в эту базу остаётся выключенным'::text;
  END IF;
  RETURN 'Встроенная учётная запись sys восстановлена: ' || array_to_string(done, '; ') || '.';
END $$;

-- Switches the password box's code on or off for this database. Off: the
-- built-in account loses this database's roles and its right to connect
-- here, and its sessions here end; its login stays for the other databases
-- of the server. On: it gets the working roles back and may log in.
-- Returns what it did, in Russian.
CREATE FUNCTION public.builtin_login_set(p_on boolean) RETURNS text
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  own   record;
  ended integer := 0;
BEGIN
  IF p_on IS NULL THEN
    RAISE EXCEPTION USING ERRCODE = 'invalid_parameter_value', MESSAGE = 'Не сказано: включить или выключить';
  END IF;
  PERFORM 1 FROM public.site_account FOR UPDATE;
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'sys' AND NOT rolsuper) THEN
    IF p_on THEN
      RAISE EXCEPTION USING ERRCODE = 'undefined_object',
        MESSAGE = 'Встроенной учётной записи sys на сервере нет: её создаёт восстановление учётной записи';
    END IF;
  ELSIF p_on THEN
    PERFORM public.builtin_grant_working();
    EXECUTE 'ALTER ROLE sys LOGIN';
  ELSE
    FOR own IN SELECT o.role FROM public.own_roles o
                 JOIN pg_roles g ON g.rolname = o.role
                 JOIN pg_auth_members am ON am.roleid = g.oid AND am.member = 'sys'::regrole LOOP
      EXECUTE format('REVOKE %I FROM sys', own.role);
    END LOOP;
    -- Only this database's working role was given the right to connect
    -- (0010); a right given to the account some other way is not this
    -- function's to take (only the database's owner can), so it says so.
    IF has_database_privilege('sys', current_database(), 'CONNECT') THEN
      RAISE EXCEPTION USING ERRCODE = 'insufficient_privilege',
        MESSAGE = format('Встроенная учётная запись sys подключается к базе %1$s не через её рабочую роль: '
                         'это право снимает администратор сервера (REVOKE CONNECT ON DATABASE %1$s FROM PUBLIC, sys; '
                         'или членство sys в роли, которой оно дано)', current_database());
    END IF;
    ended := public.login_end('sys');
  END IF;
  UPDATE public.site_account SET builtin_login = p_on;
  IF p_on THEN
    RETURN 'Вход по коду программы в эту базу включён: встроенная учётная запись sys снова может работать.';
  END IF;
  RETURN format('Вход по коду программы в эту базу выключен: встроенная учётная запись sys больше не подключается '
                'к ней (завершено сеансов: %s); логины сотрудников работают как прежде.', ended);
END $$;

---------------------------------------------------------------- sessions
-- Who is connected to this database: one row per session, the calling one
-- marked.
CREATE FUNCTION public.login_sessions()
RETURNS TABLE (pid integer, login text, address text, since timestamptz, state text, this_session boolean)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
  SELECT a.pid, a.usename::text,
         CASE WHEN a.client_addr IS NOT NULL THEN host(a.client_addr)
              WHEN a.client_port = -1 THEN 'сокет сервера'
              ELSE '' END,
         date_trunc('second', a.backend_start),
         CASE a.state WHEN 'active' THEN 'выполняет запрос'
                      WHEN 'idle' THEN 'ждёт'
                      WHEN 'idle in transaction' THEN 'в транзакции'
                      WHEN 'idle in transaction (aborted)' THEN 'в прерванной транзакции'
                      ELSE coalesce(a.state, '') END,
         a.pid = pg_backend_pid()
    FROM pg_stat_activity a
   WHERE a.datname = current_database() AND a.backend_type = 'client backend'
   ORDER BY a.usename, a.backend_start, a.pid
$$;

-- Ends the sessions of a login on this database (what they had open is
-- rolled back) and waits up to 5 seconds for each to be gone, so that its
-- connections are free when this returns. The calling session is kept
-- unless p_this_session. A superuser's sessions are the server
-- administrator's to end. Returns how many ended.
CREATE FUNCTION public.login_end(p_login text, p_this_session boolean DEFAULT false) RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  s     record;
  ended integer := 0;
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = p_login) THEN
    RAISE EXCEPTION USING ERRCODE = 'undefined_object', MESSAGE = format('Логина "%s" нет', p_login);
  END IF;
  IF (SELECT rolsuper FROM pg_roles WHERE rolname = p_login) THEN
    RAISE EXCEPTION USING ERRCODE = 'insufficient_privilege',
      MESSAGE = format('"%s" — суперпользователь сервера: его сеансы завершает администратор сервера', p_login);
  END IF;
  FOR s IN SELECT a.pid FROM pg_stat_activity a
            WHERE a.usename = p_login AND a.datname = current_database() AND a.backend_type = 'client backend'
              AND a.pid <> pg_backend_pid() LOOP
    IF pg_terminate_backend(s.pid, 5000) THEN
      ended := ended + 1;
    END IF;
  END LOOP;
  IF p_this_session AND session_user = p_login THEN
    PERFORM pg_terminate_backend(pg_backend_pid());
    ended := ended + 1;
  END IF;
  -- The sessions' list is read once per transaction; a list read again in
  -- this one shows them gone.
  PERFORM pg_stat_clear_snapshot();
  RETURN ended;
END $$;

---------------------------------------------------------------- owners and rights
DO $$
DECLARE
  f text;
BEGIN
  EXECUTE format('ALTER TABLE public.site_account OWNER TO %I', public.own_role('owner'));
  EXECUTE format('GRANT SELECT, UPDATE ON public.site_account TO %I', public.own_role('logins'));
  -- Reading every session's address and state, and ending them.
  EXECUTE format('GRANT pg_read_all_stats TO %I', public.own_role('logins'));
  EXECUTE format('ALTER FUNCTION public.builtin_grant_working() OWNER TO %I', public.own_role('logins'));
  REVOKE ALL ON FUNCTION public.builtin_grant_working() FROM PUBLIC;
  FOREACH f IN ARRAY ARRAY['public.login_set_limit(text, integer)', 'public.login_repair(integer)',
                           'public.builtin_login_set(boolean)', 'public.login_sessions()',
                           'public.login_end(text, boolean)'] LOOP
    EXECUTE format('ALTER FUNCTION %s OWNER TO %I', f, public.own_role('logins'));
    EXECUTE format('REVOKE ALL ON FUNCTION %s FROM PUBLIC', f);
    EXECUTE format('GRANT EXECUTE ON FUNCTION %s TO %I', f, public.own_role('admin'));
  END LOOP;
  FOREACH f IN ARRAY ARRAY['public.login_default_limit()', 'public.connection_slots()',
                           'public.builtin_default_limit()', 'public.login_check_limit(integer)',
                           'public.login_password_is_hash(text)', 'public.builtin_account_state()'] LOOP
    EXECUTE format('ALTER FUNCTION %s OWNER TO %I', f, public.own_role('owner'));
  END LOOP;
END $$;

---------------------------------------------------------------- the logins' limits
-- Every login of this database without a limit gets the default; the
-- built-in account, without one, the workstations' default. A login that
-- also works in another database keeps what it has.
DO $$
DECLARE
  login record;
BEGIN
  FOR login IN SELECT r.rolname FROM pg_roles r
                WHERE r.rolcanlogin AND NOT r.rolsuper AND r.rolconnlimit < 0 AND r.rolname <> 'sys'
                  AND r.rolname NOT IN (SELECT role FROM public.own_roles)
                  AND pg_has_role(r.oid, public.own_role('user'), 'MEMBER')
                  AND NOT public.login_elsewhere(r.rolname) LOOP
    EXECUTE format('ALTER ROLE %I CONNECTION LIMIT %s', login.rolname, public.login_default_limit());
  END LOOP;
  IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'sys' AND NOT rolsuper AND rolconnlimit < 0) THEN
    EXECUTE format('ALTER ROLE sys CONNECTION LIMIT %s', public.builtin_default_limit());
  END IF;
END $$;
