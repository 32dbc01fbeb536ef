#!/usr/bin/env bash
# Administration belongs to the site's administrator logins: the built-in
# account (whose password every program carries) is an ordinary login;
# "Очистить базу" keeps a copy that the administrator restores; logins are
# created, disabled and given passwords through the administrator's functions.
. "$(dirname "$0")/lib.sh"
use_copy
# Logins are the cluster's, shared with the tests running alongside: this
# test makes its own and leaves the demo ones as they are.
iv="t_iv_$$" adm1="t_adm_$$" adm2="t_adm2_$$"
trap 'dropdb --if-exists "$COPY_DB"; for r in $iv $adm1 $adm2; do psql -X -q -c "drop role if exists $r" 2>/dev/null; done' EXIT

# SQLSTATE of the first error of SQL run as LOGIN (empty when it succeeds).
state_as() { # LOGIN PASSWORD SQL
  PGUSER="$1" PGPASSWORD="$2" psql -X -q -At -v ON_ERROR_STOP=1 -v VERBOSITY=verbose -c "$3" 2>&1 \
    | sed -n 's/^ERROR:  \([0-9A-Z]\{5\}\): .*/\1/p' | head -1
}
admin() { state_as admin admin1 "$1"; }
USER_ROLE=$(own_role user) ADMIN_ROLE=$(own_role admin)
can_login() { PGUSER="$1" PGPASSWORD="$2" psql -X -q -At -c "select current_user" 2>/dev/null || echo "refused"; }

echo "# the built-in account is no administrator"
check "sys may not take the administrator role" "42501" "$(state_as sys wadrelu "set role $ADMIN_ROLE")"
check "sys administers nothing: in no administrator role of any database" "" \
  "$(q "select string_agg(b.rolname, ',') from pg_auth_members m join pg_roles b on b.oid = m.roleid where m.member = 'sys'::regrole and b.rolname like '%admin'")"
for f in "clear_database()" "restore_cleared('cleared_20260101_000000')" "login_add('x1', 'pass1')" \
         "login_disable('master')" "login_password('master', 'pass1')"; do
  check "sys may not run $f" "42501" "$(state_as sys wadrelu "select public.$f")"
  check "guest may not run $f" "42501" "$(state_as guest guest1 "select public.$f")"
done

echo "# \"Очистить базу\" keeps a copy, and the copy brings everything back"
# md5 of every table of the database (the copies aside); the movement journal
# aside too, as it records the stock leaving and coming back.
q "create function public.t_all_md5() returns text language plpgsql as \$\$
declare r record; h text; acc text := ''; begin
  for r in select n.nspname, c.relname from pg_class c join pg_namespace n on n.oid = c.relnamespace
            where c.relkind = 'r' and n.nspname not in ('pg_catalog', 'information_schema', 'pg_toast')
              and n.nspname not like 'cleared\_%' and (n.nspname, c.relname) <> ('stk_stocks', 'stk_move')
              and c.relname <> 'schema_version'
            order by 1, 2 loop
    execute format('select md5(coalesce(string_agg(t::text, E''\n'' order by t::text), '''')) from %I.%I t',
                   r.nspname, r.relname) into h;
    acc := acc || r.nspname || '.' || r.relname || ':' || h || E'\n';
  end loop;
  return acc;
end \$\$" >/dev/null
before=$(q "select public.t_all_md5()")
working="select (select count(*) from mnf_app.app_spec) || '|' || (select count(*) from accounts_dep.smena) || '|' || (select count(*) from stk_stocks.stock) || '|' || (select count(*) from stk_purchase.purchase_spec) || '|' || (select count(*) from mnf_proc_tech.tp_operation) || '|' || (select count(*) from cmn_inventory_items.inventory_items where cost_price <> 0)"
full=$(q "$working")
copy=$(q_as admin admin1 "select public.clear_database()")
check "the copy is named by date and time" "1" "$(echo "$copy" | grep -c '^cleared_[0-9]\{8\}_[0-9]\{6\}$')"
check "the working tables are empty, cost prices 0" "0|0|0|0|0|0" "$(q "$working")"
check "the copy is listed, with who cleared and how many rows" "$copy|admin|1" \
  "$(q_as admin admin1 "select copy_schema || '|' || cleared_by || '|' || (row_count > 100)::int from public.cleared_copies()")"
check "guest may not read the copy" "42501" "$(state_as guest guest1 "select count(*) from $copy.mnf_app__app_doc")"
check "the administrator restores it" "" "$(admin "select public.restore_cleared('$copy')")"
check "every table is as before" "$before" "$(q "select public.t_all_md5()")"
check "the copy is gone once restored" "0" "$(q "select count(*) from pg_namespace where nspname = '$copy'")"

echo "# a restore after work entered since keeps that work"
copy=$(q_as admin admin1 "select public.clear_database()")
q "insert into mnf_app.app_doc (id_jur_person, id_person) values (1, 1)" >/dev/null
new_doc=$(q "select max(id) from mnf_app.app_doc")
check "restored" "" "$(admin "select public.restore_cleared('$copy')")"
check "old and new work are both there" "$full|1" \
  "$(q "$working")|$(q "select count(*) from mnf_app.app_doc where id = $new_doc")"
two=$(q_as admin admin1 "select public.clear_database(); select public.clear_database()" | paste -sd' ')
check "two clearings in one second get two copies" "2" "$(q "select count(distinct copy_schema) from public.cleared_copies()")"
check "an unknown copy is refused" "22023|22023" \
  "$(admin "select public.restore_cleared('cleared_19990101_000000')")|$(admin "select public.restore_cleared('public')")"

echo "# logins"
# function call | refusal
while IFS='|' read -r name sql refusal; do
  check "$name" "$refusal" "$(admin "select public.$sql")"
done <<EOF
a name with capitals is refused|login_add('Ivanov', 'pass1')|22023
a name with a blank is refused|login_add('iv anov', 'pass1')|22023
a name that is a statement is refused|login_add('x"; drop role admin; --', 'pass1')|22023
a name of the server's own is refused|login_add('pg_monitor', 'pass1')|22023
a name longer than the user table's column is refused|login_add('abcdefghijklmnopqrstuvwxyz12345', 'pass1')|22023
an existing login is refused|login_add('master', 'pass1')|42710
the built-in account cannot be added again|login_add('sys', 'pass1')|42710
the database's own roles are refused|login_add('$USER_ROLE', 'pass1')|42710
the old shared roles are refused|login_add('melvix_user', 'pass1')|42710
a short password is refused|login_add('$iv', 'abc')|22023
an unknown person is refused|login_add('$iv', 'pass1', 999)|22023
an unknown login cannot be disabled|login_disable('nobody')|42704
the server's superuser is not ours to disable|login_disable('postgres')|42704
the built-in account cannot be disabled|login_disable('sys')|22023
the built-in account keeps its program's password|login_password('sys', 'other1')|22023
EOF
check "nothing was created" "0" "$(q "select count(*) from pg_roles where rolname in ('$iv', 'iv anov')")"

check "a login is created for a person" "" "$(admin "select public.login_add('$iv', \$\$pa'ss; 1\$\$, 4)")"
check "it logs in with its password" "$iv" "$(can_login $iv "pa'ss; 1")"
check "its user row names the person" "$iv|4|1" \
  "$(q "select u.s_name || '|' || u.id_person || '|' || u.b_active::int from adm_user.users u where s_name = '$iv'")"
check "it works, and administers nothing" "t|f|f" \
  "$(q "select pg_has_role('$iv', '$USER_ROLE', 'MEMBER'), pg_has_role('$iv', '$ADMIN_ROLE', 'MEMBER'), rolcreaterole from pg_roles where rolname = '$iv'" | tr -d ' ')"
check "the password is stored as SCRAM" "1" "$(q "select count(*) from pg_authid where rolname = '$iv' and rolpassword like 'SCRAM-SHA-256\$%'")"
check "the administrator sets a new password" "" "$(admin "select public.login_password('$iv', 'new-pass')")"
check "the old one no longer works, the new one does" "refused|$iv" "$(can_login $iv "pa'ss; 1")|$(can_login $iv new-pass)"
check "the administrator disables the login" "" "$(admin "select public.login_disable('$iv')")"
check "it cannot log in, its user row is closed" "refused|0|1" \
  "$(can_login $iv new-pass)|$(q "select b_active::int || '|' || (d_closed = current_date)::int from adm_user.users where s_name = '$iv'")"
check "adding it again enables it with a new password" "$iv|t" \
  "$(admin "select public.login_add('$iv', 'third1')")$(can_login $iv third1)|$(q "select b_active from adm_user.users where s_name = '$iv'")"
check "the built-in account's password can be set back" "" "$(admin "select public.login_password('sys', 'wadrelu')")"
q "create role $adm1 login password 'admin1' in role $USER_ROLE, $ADMIN_ROLE; create role $adm2 login password 'admin2' in role $USER_ROLE, $ADMIN_ROLE" >/dev/null
check "an administrator disables another" "" "$(state_as $adm1 admin1 "select public.login_disable('$adm2')")"
# every other administrator disabled for the length of one transaction
last_admin() {
  psql -X -q -At -v VERBOSITY=verbose 2>&1 <<SQL | sed -n 's/^ERROR:  \([0-9A-Z]\{5\}\): .*/\1/p'
begin;
select format('alter role %I nologin', rolname) from pg_roles
 where rolcanlogin and not rolsuper and rolname <> '$adm1' and pg_has_role(oid, '$ADMIN_ROLE', 'MEMBER') \\gexec
select public.login_disable('$adm1');
rollback;
SQL
}
check "the last enabled administrator cannot be disabled" "22023" "$(last_admin)"
check "and the other administrators are still enabled" "t" "$(q "select rolcanlogin from pg_roles where rolname = 'admin'")"

check "guest still may not add logins" "42501" "$(state_as guest guest1 "select public.login_add('guest2', 'pass1')")"
finish
