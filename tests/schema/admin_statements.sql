-- The administrator's statements, with sample values: run after
-- screen_statements.sql on the same copy as the demo administrator "admin".
\set ON_ERROR_STOP 1

-- "Логины": the list, "Добавить", "Пароль", "Отключить"
select r.rolname::text as s_login, coalesce(p.s_caption, '') as s_person, case when r.rolcanlogin then 'разрешён' else 'отключён' end as s_state, case when pg_has_role(r.oid, public.own_role('admin'), 'MEMBER') then 'да' else '' end as s_admin, coalesce(u.id, 0)::integer as id from pg_roles r left join adm_user.users u on u.s_name = r.rolname left join cmn_contractor.person p on p.id = u.id_person where not r.rolsuper and pg_has_role(r.oid, public.own_role('user'), 'MEMBER') and r.rolname not in (select role from public.own_roles) order by r.rolname;
select id, s_caption from cmn_contractor.person where b_employee order by s_caption;
select public.login_add(:'new_login', 'pass one', 4);
select public.login_password(:'new_login', 'pass two');
select public.login_disable(:'new_login');

-- "Очистить базу", then "Очищенные данные" and "Восстановить"
select public.clear_database() as copy_schema
\gset
select copy_schema, to_char(cleared_at, 'DD.MM.YYYY HH24:MI:SS') as s_cleared_at, cleared_by, row_count from public.cleared_copies();
select public.restore_cleared(:'copy_schema') as restored;

-- "Проверка склада"
select kind, table_name, row_id, expected, found, description from public.stock_ledger_check();
