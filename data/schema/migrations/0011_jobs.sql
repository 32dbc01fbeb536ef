-- The factory's jobs are roles of this database: office, planner,
-- storekeeper, shift master, accountant (and the administrator of 0010).
-- Each job writes what its windows write; every working login still reads
-- everything (lists and reports). A login given no job is a member of the
-- role "worker", which writes what every login wrote before: a site moved
-- over from an earlier version, or taken over from the old client, works as
-- it did until its administrator gives jobs.
--   * public.jobs lists the jobs with their names in the windows;
--   * the working role keeps reading, writing goes to "worker" and the jobs;
--   * every login of the database is put in "worker";
--   * public.login_set_jobs gives a login its jobs (administrators only),
--     public.login_jobs and public.my_jobs say which it holds.

SET LOCAL datestyle = 'ISO, DMY';

---------------------------------------------------------------- the roles
-- As in 0010: a role of the derived name that exists already is refused.
DO $$
DECLARE
  k text;
  r name;
BEGIN
  FOREACH k IN ARRAY ARRAY['office', 'planner', 'storekeeper', 'shiftmaster', 'accountant', 'worker'] LOOP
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
END $$;

SELECT set_config('role', public.own_role('owner'), true);

-- The jobs a login may hold, in the order the windows list them.
CREATE TABLE public.jobs (
  kind     text PRIMARY KEY REFERENCES public.own_roles (kind),
  caption  text NOT NULL UNIQUE,
  position integer NOT NULL
);
INSERT INTO public.jobs (kind, caption, position) VALUES
  ('office',      'Офис',          1),
  ('planner',     'Планировщик',   2),
  ('storekeeper', 'Кладовщик',     3),
  ('shiftmaster', 'Мастер смены',  4),
  ('accountant',  'Бухгалтер',     5),
  ('admin',       'Администратор', 6);
GRANT SELECT ON public.jobs TO PUBLIC;

---------------------------------------------------------------- writing
RESET ROLE;
-- What the working role wrote (tables and columns) goes to "worker".
DO $$
DECLARE
  g record;
BEGIN
  FOR g IN SELECT c.oid::regclass AS tbl, e.privilege_type
             FROM pg_class c, LATERAL aclexplode(c.relacl) e
            WHERE c.relkind IN ('r', 'p') AND e.grantee = public.own_role('user')::text::regrole
              AND e.privilege_type IN ('INSERT', 'UPDATE', 'DELETE', 'TRUNCATE') LOOP
    EXECUTE format('GRANT %s ON %s TO %I', g.privilege_type, g.tbl, public.own_role('worker'));
    EXECUTE format('REVOKE %s ON %s FROM %I', g.privilege_type, g.tbl, public.own_role('user'));
  END LOOP;
  FOR g IN SELECT a.attrelid::regclass AS tbl, quote_ident(a.attname) AS col, e.privilege_type
             FROM pg_attribute a, LATERAL aclexplode(a.attacl) e
            WHERE e.grantee = public.own_role('user')::text::regrole
              AND e.privilege_type IN ('INSERT', 'UPDATE') LOOP
    EXECUTE format('GRANT %s (%s) ON %s TO %I', g.privilege_type, g.col, g.tbl, public.own_role('worker'));
    EXECUTE format('REVOKE %s (%s) ON %s FROM %I', g.privilege_type, g.col, g.tbl, public.own_role('user'));
  END LOOP;
END $$;

-- What each job's windows write. Deleting a header deletes its lines under
-- the deleting login's rights (0002), so the header's job deletes both.
-- job | privileges | table (columns in the privileges where only some)
CREATE TEMP TABLE job_grants (kind text, privileges text, tbl text) ON COMMIT DROP;
INSERT INTO job_grants VALUES
  -- office: production requests, shipment requests (reserving at once), the
  -- organisation's directories and the customers
  ('office', 'INSERT, UPDATE, DELETE', 'mnf_app.app_doc'),
  ('office', 'INSERT, UPDATE, DELETE', 'mnf_app.app_spec'),
  ('office', 'INSERT, UPDATE, DELETE', 'mnf_app.app_spec_ship'),
  ('office', 'INSERT, UPDATE',         'stk_stocks.stock_out'),
  ('office', 'INSERT, UPDATE, DELETE', 'stk_stocks.spec_out'),
  ('office', 'UPDATE',                 'stk_stocks.stock'),
  ('office', 'INSERT, UPDATE, DELETE', 'cmn_contractor.jur_person'),
  ('office', 'INSERT, UPDATE, DELETE', 'cmn_contractor.person'),
  ('office', 'INSERT, UPDATE, DELETE', 'cmn_department.department'),
  ('office', 'INSERT, UPDATE, DELETE', 'hrms_staffpos.staffpos'),
  ('office', 'INSERT, UPDATE, DELETE', 'adm_role.roles'),
  -- planner: reserving and issuing material, supply requests for blanks,
  -- purchase requests, the item and route directories
  ('planner', 'INSERT, UPDATE',         'mnf_app.app_doc'),
  ('planner', 'INSERT, UPDATE',         'mnf_app.app_spec'),
  ('planner', 'INSERT, UPDATE',         'mnf_proc_tech.tp_operation'),
  ('planner', 'INSERT, UPDATE',         'stk_stocks.spec_out'),
  ('planner', 'UPDATE',                 'stk_stocks.stock'),
  ('planner', 'INSERT',                 'stk_stocks.spec_in'),
  ('planner', 'INSERT, UPDATE, DELETE', 'stk_purchase.purchase_doc'),
  ('planner', 'INSERT, UPDATE, DELETE', 'stk_purchase.purchase_spec'),
  ('planner', 'INSERT, UPDATE, DELETE', 'cmn_inventory_items.nomenclature'),
  ('planner', 'INSERT, UPDATE, DELETE', 'cmn_inventory_items.inventory_items'),
  ('planner', 'INSERT, UPDATE, DELETE', 'cmn_msm.msm'),
  ('planner', 'INSERT, UPDATE, DELETE', 'mnf_operation.operation'),
  ('planner', 'INSERT, UPDATE, DELETE', 'mnf_operation.operation_type'),
  ('planner', 'INSERT, UPDATE, DELETE', 'mnf_proc_tech.proc_tech'),
  -- storekeeper: stock rows, moves, receipt orders and their acceptance,
  -- issue to production, finished goods received, shipping
  ('storekeeper', 'INSERT, UPDATE',         'stk_stocks.stock'),
  ('storekeeper', 'INSERT, UPDATE, DELETE', 'stk_stocks.stock_in'),
  ('storekeeper', 'INSERT, UPDATE, DELETE', 'stk_stocks.spec_in'),
  ('storekeeper', 'INSERT, UPDATE, DELETE', 'stk_stocks.spec_out'),
  ('storekeeper', 'UPDATE',                 'stk_stocks.stock_out'),
  ('storekeeper', 'UPDATE',                 'mnf_app.app_doc'),
  ('storekeeper', 'UPDATE',                 'mnf_app.app_spec'),
  ('storekeeper', 'UPDATE',                 'mnf_app.app_spec_ship'),
  ('storekeeper', 'INSERT',                 'mnf_proc_tech.tp_operation'),
  ('storekeeper', 'UPDATE (state)',         'stk_purchase.purchase_doc'),
  ('storekeeper', 'UPDATE (accept, state)', 'stk_purchase.purchase_spec'),
  ('storekeeper', 'UPDATE (cost_price)',    'cmn_inventory_items.inventory_items'),
  ('storekeeper', 'UPDATE (ok)',            'accounts_dep.smena'),
  -- shift master: shift records with their crews and material use, the
  -- counters of lines and route operations, the material they take, the
  -- time sheet; the master's requests
  ('shiftmaster', 'INSERT, UPDATE, DELETE', 'accounts_dep.smena'),
  ('shiftmaster', 'INSERT, DELETE',         'accounts_dep.smena_gds_use'),
  ('shiftmaster', 'INSERT, DELETE',         'accounts_dep.person_temp'),
  ('shiftmaster', 'INSERT, UPDATE, DELETE', 'accounts_dep.h_tabel'),
  ('shiftmaster', 'INSERT, UPDATE, DELETE', 'accounts_dep.fatigue'),
  ('shiftmaster', 'INSERT, UPDATE',         'mnf_proc_tech.tp_operation'),
  ('shiftmaster', 'INSERT, UPDATE',         'mnf_app.app_doc'),
  ('shiftmaster', 'INSERT, UPDATE',         'mnf_app.app_spec'),
  ('shiftmaster', 'INSERT, UPDATE',         'stk_stocks.spec_out'),
  ('shiftmaster', 'UPDATE',                 'stk_stocks.stock'),
  ('shiftmaster', 'INSERT',                 'stk_purchase.purchase_doc'),
  ('shiftmaster', 'INSERT',                 'stk_purchase.purchase_spec'),
  -- accountant: the time sheets and time-rate work
  ('accountant', 'INSERT, UPDATE, DELETE', 'accounts_dep.h_tabel'),
  ('accountant', 'INSERT, UPDATE, DELETE', 'accounts_dep.fatigue');

DO $$
DECLARE
  g record;
BEGIN
  FOR g IN SELECT * FROM job_grants LOOP
    EXECUTE format('GRANT %s ON %s TO %I', g.privileges, g.tbl, public.own_role(g.kind));
  END LOOP;
END $$;

---------------------------------------------------------------- members
-- Every login of the database holds no job yet: it writes as before.
DO $$
DECLARE
  login record;
BEGIN
  FOR login IN SELECT r.rolname FROM pg_auth_members am JOIN pg_roles r ON r.oid = am.member
                WHERE am.roleid = public.own_role('user')::text::regrole
                  AND r.rolname NOT IN (SELECT role FROM public.own_roles) LOOP
    EXECUTE format('GRANT %I TO %I', public.own_role('worker'), login.rolname);
  END LOOP;
END $$;

---------------------------------------------------------------- functions
-- The jobs a login holds, in the windows' order ("worker" is no job: it is
-- what a login without one does).
CREATE FUNCTION public.login_jobs(p_login text) RETURNS text[]
LANGUAGE sql STABLE SET search_path = pg_catalog, pg_temp AS $$
  SELECT coalesce(array_agg(j.kind ORDER BY j.position), '{}')
    FROM public.jobs j JOIN public.own_roles o ON o.kind = j.kind
   WHERE EXISTS (SELECT 1 FROM pg_roles r WHERE r.rolname = p_login)
     AND pg_has_role(p_login, o.role, 'MEMBER')
$$;

-- What the current login does: its jobs, and "worker" when it holds no job
-- of the factory's (so the program keeps its earlier rules for it).
CREATE FUNCTION public.my_jobs() RETURNS text[]
LANGUAGE sql STABLE SET search_path = pg_catalog, pg_temp AS $$
  SELECT public.login_jobs(current_user::text)
         || CASE WHEN pg_has_role(current_user, public.own_role('worker'), 'MEMBER')
                 THEN ARRAY['worker'] ELSE '{}'::text[] END
$$;

-- New logins hold no job: "worker", as every login before the jobs.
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
    EXECUTE format('CREATE ROLE %I LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE PASSWORD %L IN ROLE %I, %I',
                   p_login, p_password, public.own_role('user'), public.own_role('worker'));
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

-- Gives a login of this database exactly the jobs named (kinds of
-- public.jobs); a login given none of the factory's jobs writes as
-- "worker". The built-in account keeps working as it always did, and the
-- last enabled administrator keeps the administrator's job.
CREATE FUNCTION public.login_set_jobs(p_login text, p_jobs text[]) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  unknown text;
  j       record;
  working boolean;
BEGIN
  PERFORM public.login_check_ours(p_login);
  IF p_login = 'sys' THEN
    RAISE EXCEPTION USING ERRCODE = 'invalid_parameter_value',
      MESSAGE = 'Встроенная учётная запись sys работает без работ: ей их не дают';
  END IF;
  SELECT string_agg(k, ', ') INTO unknown
    FROM unnest(coalesce(p_jobs, '{}')) k WHERE k IS NULL OR k NOT IN (SELECT kind FROM public.jobs);
  IF unknown IS NOT NULL THEN
    RAISE EXCEPTION USING ERRCODE = 'invalid_parameter_value',
      MESSAGE = format('Работы "%s" нет; есть: %s', unknown,
                       (SELECT string_agg(kind || ' (' || caption || ')', ', ' ORDER BY position) FROM public.jobs));
  END IF;
  IF NOT 'admin' = ANY (coalesce(p_jobs, '{}')) AND pg_has_role(p_login, public.own_role('admin'), 'MEMBER')
     AND (SELECT rolcanlogin FROM pg_roles WHERE rolname = p_login)
     AND NOT EXISTS (SELECT 1 FROM pg_roles r
                      WHERE r.rolcanlogin AND r.rolname <> p_login AND NOT r.rolsuper
                        AND public.login_is_ours(r.rolname)
                        AND pg_has_role(r.oid, public.own_role('admin'), 'MEMBER')) THEN
    RAISE EXCEPTION USING ERRCODE = 'invalid_parameter_value',
      MESSAGE = format('"%s" — последний администратор; сначала назначьте другого', p_login);
  END IF;
  FOR j IN SELECT jb.kind, o.role, jb.kind = ANY (coalesce(p_jobs, '{}')) AS wanted
             FROM public.jobs jb JOIN public.own_roles o ON o.kind = jb.kind LOOP
    IF j.wanted THEN
      EXECUTE format('GRANT %I TO %I', j.role, p_login);
    ELSIF EXISTS (SELECT 1 FROM pg_auth_members am
                   WHERE am.roleid = j.role::text::regrole AND am.member = p_login::regrole) THEN
      EXECUTE format('REVOKE %I FROM %I', j.role, p_login);
    END IF;
  END LOOP;
  working := EXISTS (SELECT 1 FROM unnest(coalesce(p_jobs, '{}')) k WHERE k <> 'admin');
  IF working AND EXISTS (SELECT 1 FROM pg_auth_members am
                          WHERE am.roleid = public.own_role('worker')::text::regrole
                            AND am.member = p_login::regrole) THEN
    EXECUTE format('REVOKE %I FROM %I', public.own_role('worker'), p_login);
  ELSIF NOT working THEN
    EXECUTE format('GRANT %I TO %I', public.own_role('worker'), p_login);
  END IF;
END $$;

DO $$
BEGIN
  EXECUTE format('ALTER FUNCTION public.login_set_jobs(text, text[]) OWNER TO %I', public.own_role('logins'));
  EXECUTE format('ALTER FUNCTION public.login_jobs(text) OWNER TO %I', public.own_role('owner'));
  EXECUTE format('ALTER FUNCTION public.my_jobs() OWNER TO %I', public.own_role('owner'));
  REVOKE ALL ON FUNCTION public.login_set_jobs(text, text[]) FROM PUBLIC;
  EXECUTE format('GRANT EXECUTE ON FUNCTION public.login_set_jobs(text, text[]) TO %I', public.own_role('admin'));
  EXECUTE format('GRANT SELECT ON public.jobs TO %I', public.own_role('logins'));
END $$;
