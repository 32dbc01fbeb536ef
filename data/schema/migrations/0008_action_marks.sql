-- Marks of the program's saves, and logins that stop working when disabled.
--
-- Every writing action of the program writes, inside its own transaction, a
-- mark it made for it (a random id). When the answer to its COMMIT is lost
-- (the server went, the person gave up a server that did not answer), the
-- program looks for the mark on the server it reaches next: there, the
-- action is done; missing on a server that has everything it confirmed (the
-- same server, or a synchronous standby promoted in its place), it is not.
-- Transaction ids cannot tell this: a promoted standby gives an id that
-- never reached it to another session's transaction.
--
-- The marks are reached only through the functions below, so no login can
-- remove another's or read who saved what. Marks older than two weeks go,
-- a few with every new one.
SET LOCAL ROLE melvix_owner;

CREATE TABLE public.action_mark (
  id      uuid PRIMARY KEY,
  login   name NOT NULL,
  made_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX action_mark_made_at ON public.action_mark (made_at);

-- Writes the mark of the transaction it runs in, and removes two of the
-- oldest expired marks (rows another session is removing are passed over,
-- so saves never wait on each other here).
CREATE FUNCTION public.action_mark_put(p_id uuid) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  DELETE FROM public.action_mark
   WHERE id IN (SELECT id FROM public.action_mark
                 WHERE made_at < now() - interval '14 days'
                 ORDER BY made_at LIMIT 2 FOR UPDATE SKIP LOCKED);
  INSERT INTO public.action_mark (id, login, made_at) VALUES (p_id, session_user, now());
END $$;

-- Whether the transaction that wrote mark p_id has committed here.
CREATE FUNCTION public.action_mark_found(p_id uuid) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
  SELECT EXISTS (SELECT 1 FROM public.action_mark WHERE id = p_id)
$$;

REVOKE ALL ON public.action_mark FROM PUBLIC;
REVOKE ALL ON FUNCTION public.action_mark_put(uuid), public.action_mark_found(uuid) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION public.action_mark_put(uuid), public.action_mark_found(uuid) TO melvix_user;

---------------------------------------------------------------- disabling a login
-- A disabled login's open sessions end with it: a program left logged in
-- cannot go on writing (its next action cannot connect again).
-- (The function belongs to melvix_logins and is replaced as it stands.)
RESET ROLE;
GRANT pg_signal_backend TO melvix_logins;

CREATE OR REPLACE FUNCTION public.login_disable(p_login text) RETURNS void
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
  -- Its sessions on this database end now: what they had open is rolled
  -- back and nothing more is written under this login.
  PERFORM pg_terminate_backend(a.pid)
     FROM pg_stat_activity a
    WHERE a.usename = p_login AND a.datname = current_database() AND a.pid <> pg_backend_pid();
END $$;

ALTER FUNCTION public.login_disable(text) OWNER TO melvix_logins;
REVOKE ALL ON FUNCTION public.login_disable(text) FROM PUBLIC, melvix_user;
GRANT EXECUTE ON FUNCTION public.login_disable(text) TO melvix_admin;
