-- The roles of this database are its own. PostgreSQL roles belong to the
-- server: the roles melvix_owner, melvix_user, melvix_admin and
-- melvix_logins of the earlier versions were shared by every database of
-- the system on the server, so an administrator of one (or an installation
-- of another, stopped halfway) had rights in all of them. From here on:
--   * public.own_roles records this database's roles, one per kind
--     (owner, user, admin, logins), named by public.own_role_name from the
--     database's name at this migration (docs/database.md);
--   * everything the shared roles owned or were granted in this database
--     goes to its own roles; the shared roles keep nothing here;
--   * the logins of this database (its adm_user.users, and the built-in
--     account) become members of its own roles;
--   * only the working role may connect to the database;
--   * the functions that name roles look them up in public.own_roles.
-- Later migrations name roles through public.own_role(kind) in dynamic SQL
-- and take the owner's role with pg_temp.as_owner() of their own making
-- (set_config('role', public.own_role('owner'), true)).

SET LOCAL datestyle = 'ISO, DMY';

---------------------------------------------------------------- names
-- The role of a kind for a database: "<database>_<kind>" when it fits the
-- 63 bytes of a role name; otherwise the database's name is cut (whole
-- characters) and 8 hex digits of its md5 keep it apart from other
-- databases of the same beginning: "<start>_<md5 8>_<kind>". Kinds contain
-- no "_", so two databases never get the same name.
CREATE FUNCTION public.own_role_name(p_database text, p_kind text) RETURNS name
LANGUAGE plpgsql IMMUTABLE STRICT SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  tag  text := '_' || left(md5(p_database), 8) || '_' || p_kind;
  head text := p_database;
BEGIN
  IF octet_length(p_database || '_' || p_kind) <= 63 THEN
    RETURN p_database || '_' || p_kind;
  END IF;
  WHILE octet_length(head) + octet_length(tag) > 63 LOOP
    head := left(head, -1);
  END LOOP;
  RETURN head || tag;
END $$;

CREATE TABLE public.own_roles (
  kind text PRIMARY KEY,
  role name NOT NULL UNIQUE
);

-- This database's role of a kind (NULL for an unknown kind).
CREATE FUNCTION public.own_role(p_kind text) RETURNS name
LANGUAGE sql STABLE SET search_path = pg_catalog, pg_temp AS $$
  SELECT role FROM public.own_roles WHERE kind = p_kind
$$;

---------------------------------------------------------------- the roles
-- A role of the derived name that exists already is not taken over: it may
-- be a login someone created under that name, or the roles of a dropped
-- database of the same name with their members; either would carry rights
-- into this database that nobody gave here.
DO $$
DECLARE
  k text;
  r name;
BEGIN
  FOREACH k IN ARRAY ARRAY['owner', 'user', 'admin', 'logins'] LOOP
    r := public.own_role_name(current_database(), k);
    IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = r) THEN
      RAISE EXCEPTION USING ERRCODE = 'duplicate_object',
        MESSAGE = format('Роль %s уже есть на сервере: это роль базы %s, а её создаёт только установка этой '
                         'базы. Если это роль удалённой базы с тем же именем или чужой логин, удалите её '
                         '(DROP ROLE) или установите базу под другим именем', r, current_database());
    END IF;
    EXECUTE format('CREATE ROLE %I NOLOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE', r);
    INSERT INTO public.own_roles (kind, role) VALUES (k, r);
  END LOOP;
  -- Owner of the login functions: creating and altering logins needs
  -- CREATEROLE, which no login and no other function gets; ending a
  -- disabled login's sessions needs pg_signal_backend.
  EXECUTE format('ALTER ROLE %I CREATEROLE', public.own_role('logins'));
  EXECUTE format('GRANT pg_signal_backend TO %I', public.own_role('logins'));
  EXECUTE format('ALTER TABLE public.own_roles OWNER TO %I', public.own_role('owner'));
  EXECUTE format('ALTER FUNCTION public.own_role_name(text, text) OWNER TO %I', public.own_role('owner'));
  EXECUTE format('ALTER FUNCTION public.own_role(text) OWNER TO %I', public.own_role('owner'));
END $$;

---------------------------------------------------------------- moving over
-- Whether a role has a right in, or owns something of, a database other
-- than this one (the shared roles of a database not yet moved over).
CREATE FUNCTION pg_temp.used_elsewhere(p_role oid) RETURNS boolean
LANGUAGE sql STABLE AS $$
  SELECT EXISTS (SELECT 1 FROM pg_shdepend d
                  WHERE d.refclassid = 'pg_authid'::regclass AND d.refobjid = p_role
                    AND (d.dbid NOT IN (0, (SELECT oid FROM pg_database WHERE datname = current_database()))
                         OR (d.classid = 'pg_database'::regclass
                             AND d.objid <> (SELECT oid FROM pg_database WHERE datname = current_database()))))
$$;

-- The shared role of each kind, where the server has it.
CREATE TEMP TABLE moved_roles ON COMMIT DROP AS
  SELECT o.kind, r.oid AS old_oid, r.rolname AS old_name, o.role AS new_name
    FROM public.own_roles o JOIN pg_roles r ON r.rolname = 'melvix_' || o.kind;

-- Ownership: REASSIGN OWNED moves what the shared roles own in this
-- database, and the databases they own anywhere; the other databases are
-- given back to the shared owner at once.
DO $$
DECLARE
  m      record;
  others text[];
  d      text;
BEGIN
  FOR m IN SELECT * FROM moved_roles LOOP
    SELECT array_agg(datname) INTO others FROM pg_database
     WHERE datdba = m.old_oid AND datname <> current_database();
    EXECUTE format('REASSIGN OWNED BY %I TO %I', m.old_name, m.new_name);
    FOREACH d IN ARRAY coalesce(others, '{}') LOOP
      EXECUTE format('ALTER DATABASE %I OWNER TO %I', d, m.old_name);
    END LOOP;
  END LOOP;
  EXECUTE format('ALTER DATABASE %I OWNER TO %I', current_database(), public.own_role('owner'));
END $$;

-- Grants: every right of a shared role on an object of this database is
-- given to the database's own role of that kind and taken from the shared
-- one. One row per object, grantee and privilege.
CREATE TEMP TABLE moved_grants ON COMMIT DROP AS
  WITH acl AS (
    SELECT 'TABLE' AS what, format('%s', c.oid::regclass) AS target, NULL::text AS col, c.relacl AS acl
      FROM pg_class c WHERE c.relkind IN ('r', 'p', 'v', 'm', 'f') AND c.relacl IS NOT NULL
    UNION ALL
    SELECT 'SEQUENCE', format('%s', c.oid::regclass), NULL, c.relacl
      FROM pg_class c WHERE c.relkind = 'S' AND c.relacl IS NOT NULL
    UNION ALL
    SELECT 'TABLE', format('%s', a.attrelid::regclass), quote_ident(a.attname), a.attacl
      FROM pg_attribute a WHERE a.attacl IS NOT NULL AND NOT a.attisdropped
    UNION ALL
    SELECT 'ROUTINE', format('%s', p.oid::regprocedure), NULL, p.proacl
      FROM pg_proc p WHERE p.proacl IS NOT NULL
    UNION ALL
    SELECT 'SCHEMA', quote_ident(n.nspname), NULL, n.nspacl
      FROM pg_namespace n WHERE n.nspacl IS NOT NULL
    UNION ALL
    SELECT 'TYPE', format('%s', t.oid::regtype), NULL, t.typacl
      FROM pg_type t WHERE t.typacl IS NOT NULL AND t.typtype IN ('b', 'd', 'e', 'r', 'm')
  )
  SELECT acl.what, acl.target, acl.col, e.privilege_type, e.is_grantable, m.old_name, m.new_name
    FROM acl, LATERAL aclexplode(acl.acl) e JOIN moved_roles m ON m.old_oid = e.grantee;

DO $$
DECLARE
  g record;
BEGIN
  FOR g IN SELECT * FROM moved_grants LOOP
    EXECUTE format('GRANT %s%s ON %s %s TO %I%s', g.privilege_type,
                   CASE WHEN g.col IS NULL THEN '' ELSE ' (' || g.col || ')' END,
                   g.what, g.target, g.new_name,
                   CASE WHEN g.is_grantable THEN ' WITH GRANT OPTION' ELSE '' END);
    EXECUTE format('REVOKE %s%s ON %s %s FROM %I CASCADE', g.privilege_type,
                   CASE WHEN g.col IS NULL THEN '' ELSE ' (' || g.col || ')' END,
                   g.what, g.target, g.old_name);
  END LOOP;
END $$;

-- Default privileges of the shared owner (objects it creates later) become
-- the own owner's, for the own roles.
DO $$
DECLARE
  d     record;
  kinds CONSTANT jsonb := '{"r": "TABLES", "S": "SEQUENCES", "f": "FUNCTIONS", "T": "TYPES", "n": "SCHEMAS"}';
  scope text;
BEGIN
  FOR d IN SELECT a.defaclnamespace, a.defaclobjtype, e.privilege_type, e.is_grantable,
                  owner_role.old_name AS old_owner, owner_role.new_name AS new_owner,
                  grantee.old_name AS old_grantee, grantee.new_name AS new_grantee
             FROM pg_default_acl a
             JOIN moved_roles owner_role ON owner_role.old_oid = a.defaclrole,
                  LATERAL aclexplode(a.defaclacl) e
             JOIN moved_roles grantee ON grantee.old_oid = e.grantee
            WHERE grantee.kind <> 'owner' LOOP
    scope := CASE WHEN d.defaclnamespace = 0 THEN ''
                  ELSE format(' IN SCHEMA %I', (SELECT nspname FROM pg_namespace WHERE oid = d.defaclnamespace)) END;
    EXECUTE format('ALTER DEFAULT PRIVILEGES FOR ROLE %I%s GRANT %s ON %s TO %I%s', d.new_owner, scope,
                   d.privilege_type, kinds ->> d.defaclobjtype::text, d.new_grantee,
                   CASE WHEN d.is_grantable THEN ' WITH GRANT OPTION' ELSE '' END);
    EXECUTE format('ALTER DEFAULT PRIVILEGES FOR ROLE %I%s REVOKE %s ON %s FROM %I', d.old_owner, scope,
                   d.privilege_type, kinds ->> d.defaclobjtype::text, d.old_grantee);
  END LOOP;
END $$;

-- Members: the logins of this database, its adm_user.users and the
-- built-in account, get the own working role; those among them who
-- administered it, the own administrator role (never the built-in account:
-- an installation of another database stopped halfway may have left it in
-- the shared administrator role). A shared role that has no right left in
-- any other database loses these members; otherwise they keep it for the
-- databases not yet moved over.
DO $$
DECLARE
  m     record;
  login record;
BEGIN
  FOR m IN SELECT * FROM moved_roles WHERE kind IN ('user', 'admin') LOOP
    FOR login IN SELECT r.rolname FROM pg_auth_members am JOIN pg_roles r ON r.oid = am.member
                  WHERE am.roleid = m.old_oid AND NOT r.rolsuper
                    AND (r.rolname = 'sys' OR EXISTS (SELECT 1 FROM adm_user.users u WHERE u.s_name = r.rolname))
                    AND NOT (m.kind = 'admin' AND r.rolname = 'sys') LOOP
      EXECUTE format('GRANT %I TO %I', m.new_name, login.rolname);
      IF NOT pg_temp.used_elsewhere(m.old_oid) THEN
        EXECUTE format('REVOKE %I FROM %I', m.old_name, login.rolname);
      END IF;
    END LOOP;
  END LOOP;
  IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'sys') THEN
    EXECUTE format('GRANT %I TO sys', public.own_role('user'));
  END IF;
END $$;

-- Only this database's working role connects (superusers always may).
DO $$
BEGIN
  EXECUTE format('REVOKE ALL ON DATABASE %I FROM PUBLIC', current_database());
  EXECUTE format('GRANT CONNECT, TEMPORARY ON DATABASE %I TO %I', current_database(), public.own_role('user'));
END $$;

SELECT set_config('role', public.own_role('owner'), true);

-- Every login reads which roles are this database's (the program asks
-- whether its login administers it).
GRANT SELECT ON public.own_roles TO PUBLIC;

---------------------------------------------------------------- handshake
-- As in 0006, with the administrator role looked up.
CREATE OR REPLACE FUNCTION public.ver_stamp(p_d integer, p_t integer) RETURNS boolean
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp SET "TimeZone" FROM CURRENT AS $$
DECLARE
  latest timestamp := localtimestamp(0) + interval '5 minutes';
  stamp  timestamp;
  cur    record;
BEGIN
  IF NOT pg_has_role(session_user, public.own_role('admin'), 'MEMBER') THEN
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
-- As in 0006; the copy is read by this database's administrators.
CREATE OR REPLACE FUNCTION public.clear_database() RETURNS text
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
  EXECUTE format('GRANT USAGE ON SCHEMA %I TO %I', copy_schema, public.own_role('admin'));
  EXECUTE format('GRANT SELECT ON ALL TABLES IN SCHEMA %I TO %I', copy_schema, public.own_role('admin'));

  PERFORM public.truncate_tables('mnf_app');
  TRUNCATE TABLE mnf_proc_tech.tp_operation, accounts_dep.smena, accounts_dep.h_tabel, accounts_dep.person_temp;
  PERFORM public.truncate_tables('stk_stocks');
  PERFORM public.truncate_tables('stk_purchase');
  UPDATE cmn_inventory_items.inventory_items SET cost_price = 0 WHERE cost_price <> 0;
  RETURN copy_schema;
END $$;

-- As in 0006: the copies are the schemas of this database's owner.
CREATE OR REPLACE FUNCTION public.cleared_copies()
RETURNS TABLE (copy_schema text, cleared_at timestamp, cleared_by text, row_count bigint)
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  s text;
BEGIN
  FOR s IN SELECT n.nspname FROM pg_namespace n
            WHERE n.nspname ~ '^cleared_[0-9]{8}_[0-9]{6}(_[0-9]+)?$'
              AND n.nspowner = public.own_role('owner')::regrole
              AND to_regclass(format('%I.cleared_info', n.nspname)) IS NOT NULL
              AND to_regclass(format('%I.cleared_tables', n.nspname)) IS NOT NULL
            ORDER BY n.nspname DESC
  LOOP
    RETURN QUERY EXECUTE format('SELECT %L::text, i.cleared_at, i.cleared_by,
                                   (SELECT coalesce(sum(row_count), 0)::bigint FROM %I.cleared_tables)
                                   FROM %I.cleared_info i', s, s, s);
  END LOOP;
END $$;

RESET ROLE;

---------------------------------------------------------------- logins
-- Replaced as the superuser: each keeps its owner, the logins role.
-- A login of this database: a plain login role in its working role, not
-- one of its own roles.
CREATE OR REPLACE FUNCTION public.login_is_ours(p_login text) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
  SELECT EXISTS (SELECT 1 FROM pg_roles r
                  WHERE r.rolname = p_login AND NOT r.rolsuper
                    AND r.rolname NOT IN (SELECT role FROM public.own_roles)
                    AND r.rolname NOT IN ('melvix_owner', 'melvix_user', 'melvix_admin', 'melvix_logins')
                    AND pg_has_role(r.oid, public.own_role('user'), 'MEMBER'))
$$;

-- Whether a login also works in another database of the server: it, or a
-- role it is a member of that is not this database's, has a right or owns
-- something there. Such a login's password and its being able to log in
-- at all are not this database's to change.
CREATE FUNCTION public.login_elsewhere(p_login text) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
  WITH here AS (SELECT oid FROM pg_database WHERE datname = current_database()),
       holders AS (
         SELECT r.oid FROM pg_roles r WHERE r.rolname = p_login
         UNION
         SELECT am.roleid FROM pg_auth_members am JOIN pg_roles r ON r.oid = am.member
          WHERE r.rolname = p_login
            AND am.roleid NOT IN (SELECT o.oid FROM pg_roles o WHERE o.rolname IN (SELECT role FROM public.own_roles)))
  SELECT EXISTS (SELECT 1 FROM pg_shdepend d, here
                  WHERE d.refclassid = 'pg_authid'::regclass AND d.refobjid IN (SELECT oid FROM holders)
                    AND (d.dbid NOT IN (0, here.oid)
                         OR (d.classid = 'pg_database'::regclass AND d.objid <> here.oid)))
$$;

-- As in 0006, the new login in this database's working role.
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
  ELSE
    EXECUTE format('CREATE ROLE %I LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE PASSWORD %L IN ROLE %I',
                   p_login, p_password, public.own_role('user'));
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

-- Disables a login of this database: it can no longer work here and its
-- sessions here end; its user row is closed. A login that also works in
-- another database of the server only loses this database's roles (it
-- cannot connect here any more); anyone else can no longer log in at all.
-- The built-in account and the last enabled administrator of this
-- database are refused: every workstation, or all administration, would be
-- locked out. Administrators of other databases are not counted.
CREATE OR REPLACE FUNCTION public.login_disable(p_login text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  own record;
BEGIN
  PERFORM public.login_check_ours(p_login);
  IF p_login = 'sys' THEN
    RAISE EXCEPTION USING ERRCODE = 'invalid_parameter_value',
      MESSAGE = 'Встроенную учётную запись sys отключить нельзя: без неё не запускается ни одно рабочее место';
  END IF;
  IF pg_has_role(p_login, public.own_role('admin'), 'MEMBER')
     AND NOT EXISTS (SELECT 1 FROM pg_roles r
                      WHERE r.rolcanlogin AND r.rolname <> p_login AND NOT r.rolsuper
                        AND public.login_is_ours(r.rolname)
                        AND pg_has_role(r.oid, public.own_role('admin'), 'MEMBER')) THEN
    RAISE EXCEPTION USING ERRCODE = 'invalid_parameter_value',
      MESSAGE = format('"%s" — последний администратор; сначала назначьте другого', p_login);
  END IF;
  IF public.login_elsewhere(p_login) THEN
    FOR own IN SELECT o.role FROM public.own_roles o
                 JOIN pg_roles g ON g.rolname = o.role
                 JOIN pg_auth_members am ON am.roleid = g.oid
                 JOIN pg_roles m ON m.oid = am.member AND m.rolname = p_login LOOP
      EXECUTE format('REVOKE %I FROM %I', own.role, p_login);
    END LOOP;
  ELSE
    EXECUTE format('ALTER ROLE %I NOLOGIN', p_login);
  END IF;
  UPDATE adm_user.users SET b_active = false, d_closed = current_date WHERE s_name = p_login;
  -- Its sessions on this database end now: what they had open is rolled
  -- back and nothing more is written under this login.
  PERFORM pg_terminate_backend(a.pid)
     FROM pg_stat_activity a
    WHERE a.usename = p_login AND a.datname = current_database() AND a.pid <> pg_backend_pid();
END $$;

-- As in 0006; the password of a login that also works in another database
-- is not this database's to change.
CREATE OR REPLACE FUNCTION public.login_password(p_login text, p_password text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp SET password_encryption = 'scram-sha-256' AS $$
BEGIN
  PERFORM public.login_check_ours(p_login);
  PERFORM public.login_check_password(p_password);
  IF p_login = 'sys' AND p_password IS DISTINCT FROM 'wadrelu' THEN
    RAISE EXCEPTION USING ERRCODE = 'invalid_parameter_value',
      MESSAGE = 'Пароль встроенной учётной записи sys задан в программе: ему можно вернуть только этот пароль';
  END IF;
  IF p_login <> 'sys' AND public.login_elsewhere(p_login) THEN
    RAISE EXCEPTION USING ERRCODE = 'insufficient_privilege',
      MESSAGE = format('Логин "%s" работает и в другой базе этого сервера: его пароль меняет '
                       'администратор сервера', p_login);
  END IF;
  EXECUTE format('ALTER ROLE %I PASSWORD %L', p_login, p_password);
END $$;

RESET ROLE;
DO $$
BEGIN
  EXECUTE format('ALTER FUNCTION public.login_elsewhere(text) OWNER TO %I', public.own_role('logins'));
  REVOKE ALL ON FUNCTION public.login_elsewhere(text) FROM PUBLIC;
  REVOKE ALL ON FUNCTION public.own_role_name(text, text) FROM PUBLIC;
END $$;
