#!/usr/bin/env bash
# Upgrading a database of an earlier schema version (3, before the database
# protected itself) keeps its data and ends with the same schema as a fresh
# installation; a second run changes nothing.
. "$(dirname "$0")/lib.sh"
. "$TESTS_DIR/../../scripts/lib/db.sh"
DB_DIR="$MELVIX_TEST_DB_DIR" DB_PORT="$PGPORT"
DB=t_upgrade_$$
trap 'dropdb --if-exists "$DB"' EXIT
createdb "$DB"

last_file=$(ls "$MELVIX_SCHEMA_DIR"/migrations/[0-9]*.sql | tail -1)
last=$((10#$(basename "$last_file" | cut -c1-4)))
from=3
db_migrate "$DB" $from >/dev/null
check "version $from installed" "$from" "$(PGDATABASE=$DB q "select max(version) from public.schema_version")"

# data entered under that version
export PGDATABASE=$DB
q "insert into cmn_contractor.person (id, s_caption, id_staffpos, id_department, id_role) values (1, 'Старый А.А.', 0, 0, 0)" >/dev/null
q "insert into mnf_app.app_doc (id, id_jur_person, id_person) values (1, 7777, 1)" >/dev/null
q "insert into mnf_app.app_spec (id_app_doc, id_ii, cnt) values (1, 0, 3), (1, 0, 4)" >/dev/null
q "insert into stk_stocks.stock (id_stock, id_ii, count) values (0, 0, 5)" >/dev/null
# rows naming rows that do not exist (person 1 has role 0, which has no row)
q "insert into stk_stocks.stock (id_stock, id_ii, count) values (0, 999, 2)" >/dev/null
# what any login could do to ver before: a separator that is a statement,
# a stamp that locks every client out
q 'update ver set delim = $$.5 WHERE false; UPDATE stk_stocks.stock SET count=0; --$$, d = 99991231, t = 0' >/dev/null

# Up to the version before the administration, where the built-in account
# was the administrator, and a login stamped the end of tomorrow: every build
# older than that would be locked out.
db_migrate "$DB" 5 >/dev/null
check "before: sys administers" "t" "$(q "select pg_has_role('sys', 'melvix_admin', 'MEMBER')")"
q "update ver set d = to_char(current_date + 1, 'YYYYMMDD')::int, t = 86399" >/dev/null

# The site's logins of the shared roles: one with a user row of this
# database, an administrator, and a login of the shared roles that this
# database's users do not list (another database's).
S=$$
trap 'dropdb --if-exists "$DB"; dropdb --if-exists "${DB2:-}"; for r in up_login_$S up_admin_$S up_other_$S; do psql -X -q -c "drop role if exists $r" 2>/dev/null; done' EXIT
q "create role up_login_$S login password 'pass1' in role melvix_user;
   create role up_admin_$S login password 'pass1' in role melvix_user, melvix_admin;
   create role up_other_$S login password 'pass1' in role melvix_user, melvix_admin;
   insert into adm_user.users (s_name, s_caption, id_person) values ('up_login_$S', 'Работник', 0), ('up_admin_$S', 'Админ', 0)" >/dev/null

db_migrate "$DB" >/dev/null
check "upgraded to the last version" "$last" "$(q "select max(version) from public.schema_version")"
check "the database has roles of its own, named after it" "${DB}_owner|${DB}_user|${DB}_admin|${DB}_logins" \
  "$(q "select string_agg(role, '|' order by array_position(array['owner','user','admin','logins'], kind)) from public.own_roles where kind in ('owner', 'user', 'admin', 'logins')")"
check "it and everything in it belong to its own owner" "${DB}_owner|0" \
  "$(q "select datdba::regrole from pg_database where datname = current_database()")|$(q "select count(*) from pg_class c join pg_namespace n on n.oid = c.relnamespace where n.nspname not like 'pg\_%' and n.nspname <> 'information_schema' and c.relowner::regrole::text like 'melvix\_%'")"
check "the shared roles keep no right and own nothing here" "0|f|f" \
  "$(q "select count(*) from pg_shdepend d join pg_database b on b.oid = d.dbid where b.datname = current_database() and d.refobjid in (select oid from pg_roles where rolname in ('melvix_owner', 'melvix_user', 'melvix_admin', 'melvix_logins'))")|$(q "select has_database_privilege('melvix_user', current_database(), 'CONNECT')")|$(q "select has_database_privilege('public', current_database(), 'CONNECT')")"
check "sys is no administrator any more" "f" "$(q "select pg_has_role('sys', public.own_role('admin'), 'MEMBER')")"
# login | its own working role | its own administrator role
while IFS='|' read -r name login expected; do
  check "$name" "$expected" "$(q "select pg_has_role('$login', public.own_role('user'), 'MEMBER') || '|' || pg_has_role('$login', public.own_role('admin'), 'MEMBER')")"
done <<EOF
a login listed in the users works here|up_login_$S|true|false
an administrator listed in the users administers here|up_admin_$S|true|true
a login of the shared roles the users do not list gets nothing here|up_other_$S|false|false
EOF
check "the moved logins log in, the administrator as one" "up_login_$S|t" \
  "$(q_as up_login_$S pass1 "select current_user")|$(q_as up_admin_$S pass1 "select pg_has_role(public.own_role('admin'), 'MEMBER')")"
check_fails "the other one cannot connect" q_as up_other_$S pass1 "select 1"
check "the working logins read the schema version" "$last" "$(q_as sys wadrelu "select max(version) from public.schema_version")"
check "data kept" "Старый А.А.|2|7.000000|7.000000" \
  "$(q "select (select s_caption from cmn_contractor.person), (select count(*) from mnf_app.app_spec), (select sum(cnt) from mnf_app.app_spec), (select sum(count) from stk_stocks.stock)")"
check "rows naming missing rows are kept" "0|999" \
  "$(q "select (select id_role from cmn_contractor.person), (select id_ii from stk_stocks.stock where id_ii <> 0)")"
check "ver is repaired: a point, the stamp from tomorrow back to 0" ".|0|0" "$(q "select delim, d, t from ver")"
check "ver is no longer written by ordinary logins" "1" \
  "$(PGUSER=guest PGPASSWORD=guest1 psql -X -q -c "update ver set d = 99991231" 2>&1 | grep -c 'permission denied')"
check_fails "new rows naming missing rows are refused" \
  q "insert into stk_stocks.stock (id_stock, id_ii, count) values (0, 998, 1)"
check "existing persons get s_code and their time-rate entry" "1|Старый А.А." \
  "$(q "select p.s_code, a.fio from cmn_contractor.person p join accounts_dep.person a on a.id = p.id")"
q "delete from mnf_app.app_doc where id = 1" >/dev/null
check "rules of the new version apply to old data" "0" "$(q "select count(*) from mnf_app.app_spec")"

dump() { pg_dump -s -x -O -d "$1" | grep -v -e '^--' -e '^$' -e '^\\restrict' -e '^\\unrestrict'; }
check "schema equals a fresh installation" "" \
  "$(diff <(dump "$DB") <(dump "$MELVIX_TEST_DB") | head -20)"

# Stored rows that a new check refuses: the upgrade keeps them, the check
# applies to new rows.
DB2=t_upgrade2_$$
createdb "$DB2"
db_migrate "$DB2" $from >/dev/null
PGDATABASE=$DB2 q "insert into accounts_dep.smena (w_id, time, kol_vo) values (null, 30, 1)" >/dev/null
check "an upgrade over rows a check refuses succeeds" "0" "$(db_migrate "$DB2" >/dev/null 2>&1; echo $?)"
check "and keeps them" "30" "$(PGDATABASE=$DB2 q "select time from accounts_dep.smena")"
check_fails "while new rows are checked" env PGDATABASE=$DB2 psql -X -q -v ON_ERROR_STOP=1 \
  -c "insert into accounts_dep.smena (time) values (30)"

data() { pg_dump -d "$1" | grep -v -e '^\\restrict' -e '^\\unrestrict' | md5sum; }
before=$(data "$DB")
out=$(db_migrate "$DB")
check "a second run applies nothing" "" "$out"
check "a second run changes nothing" "$before" "$(data "$DB")"
finish
