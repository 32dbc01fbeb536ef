-- Demo logins for the jobs of the user guide that the base logins cannot
-- do: `master` is a privileged journal login (it sees and accepts shift
-- records but has no "Добавить"), so the shift master who records the
-- output signs in as `smena`; the storekeeper signs in as `store`. Both are
-- ordinary logins with a user row and a person of their own, so the
-- screens that need the person (the master's requests) work too.
SET password_encryption = 'scram-sha-256';
DO $$
DECLARE
  acc text[];
BEGIN
  FOREACH acc SLICE 1 IN ARRAY ARRAY[['smena', 'smena1'], ['store', 'store1']] LOOP
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = acc[1]) THEN
      EXECUTE format('CREATE ROLE %I LOGIN', acc[1]);
    END IF;
    EXECUTE format('ALTER ROLE %I LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE PASSWORD %L',
                   acc[1], acc[2]);
    PERFORM pg_temp.demo_working_login(acc[1]);
  END LOOP;
END $$;

SELECT set_config('role', pg_temp.demo_role('owner'), false);  -- this database's owner

-- The shift master is the workshop's master (Сидоров А.Н.), the storekeeper
-- Соколова Е.С.
-- Ids come from the table's sequence (the base data set it past its rows).
INSERT INTO adm_user.users (s_name, s_caption, id_person, b_active, d_registered) VALUES
  ('smena', 'Сменный мастер', 3,  true, current_date - 300),
  ('store', 'Кладовщик',      12, true, current_date - 300);

RESET ROLE;

-- The jobs of the guide's logins (where the schema has jobs): planner does
-- the office's and the planner's work, store the storekeeper's, smena the
-- shift master's, econom the accountant's, admin administers. The other
-- demo logins hold no job and work as every login did before the jobs.
DO $$
DECLARE
  acc text[];
BEGIN
  IF to_regprocedure('public.login_set_jobs(text, text[])') IS NULL THEN
    RETURN;
  END IF;
  FOREACH acc SLICE 1 IN ARRAY ARRAY[['planner', 'office,planner'], ['store', 'storekeeper'],
                                     ['smena', 'shiftmaster'], ['econom', 'accountant'], ['admin', 'admin']] LOOP
    PERFORM public.login_set_jobs(acc[1], string_to_array(acc[2], ','));
  END LOOP;
END $$;
