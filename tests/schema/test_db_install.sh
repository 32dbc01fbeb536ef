#!/usr/bin/env bash
# melvix-erp --db-install: a new database (with and without the demo
# factory) gets the same schema as the psql path; an upgrade from version 3
# and a run on the newest version keep every row; a database of another
# system, a newer schema, a plain login and a missing administrator are
# refused without a change.
. "$(dirname "$0")/lib.sh"
. "$TESTS_DIR/../../scripts/lib/db.sh"
PROG="${MELVIX_PROGRAM:?the built program (ctest sets MELVIX_PROGRAM)}"
DB_DIR="$MELVIX_TEST_DB_DIR" DB_PORT="$PGPORT"
S=$$
NEW=t_inst_new_$S DEMO=t_inst_demo_$S UP=t_inst_up_$S CUR=t_inst_cur_$S FOREIGN=t_inst_foreign_$S
trap 'for d in $NEW $DEMO $UP $CUR $FOREIGN; do dropdb --if-exists $d; done;
      psql -X -q -c "drop role if exists site_admin_$S" -c "drop role if exists site_su_$S" >/dev/null 2>&1' EXIT
conn() { echo "host=$PGHOST port=$PGPORT user=$PGUSER dbname=$1"; }
install() { "$PROG" --db-install "$@" 2>&1; }
newest=$(ls "$MELVIX_SCHEMA_DIR"/migrations/[0-9]*.sql | sed 's/.*\/0*\([0-9]*\)_.*/\1/' | sort -n | tail -1)
dump_schema() { pg_dump -s -x -O -d "$1" | grep -v -e '^--' -e '^$' -e '^\\restrict' -e '^\\unrestrict'; }
# every user table's rows, in a stable order, as one checksum per table
table_sums() {
  PGDATABASE=$1 q "select string_agg(format('%s.%s', schemaname, tablename), ' ' order by schemaname, tablename)
                     from pg_tables where schemaname not in ('pg_catalog', 'information_schema')" |
  tr ' ' '\n' | while read -r t; do
    [ "$t" = public.schema_version ] && continue   # gains the new versions
    [ "$t" = public.ver ] && [ -n "${2:-}" ] && continue
    echo "$t $(PGDATABASE=$1 q "select md5(coalesce(string_agg(x::text, '|' order by x::text), '')) from $t x")"
  done
}

# --- a new database
out=$(install "$(conn $NEW)")
check "without --admin a new database is refused" "1|0" \
  "$?|$(q "select count(*) from pg_database where datname = '$NEW'")"
check "and the refusal says what to give" "1" "$(echo "$out" | grep -c -- '--admin <логин>')"

out=$(MELVIX_ADMIN_PASSWORD='Adm1n pass' install "$(conn $NEW)" --admin site_admin_$S); rc=$?
check "a new database is installed" "0|$newest" "$rc|$(PGDATABASE=$NEW q "select max(version) from public.schema_version")"
check "the schema equals the one the psql path installs" "" \
  "$(diff <(dump_schema $NEW) <(dump_schema "$MELVIX_TEST_DB") | head -20)"
check "the administrator logs in and is an administrator, not a superuser" "t|f|site_admin_$S" \
  "$(PGDATABASE=$NEW q_as site_admin_$S 'Adm1n pass' "select pg_has_role(public.own_role('admin'), 'member'), (select rolsuper from pg_roles where rolname = current_user), (select s_name from adm_user.users where s_name = current_user)")"
check "it has a new login's connection limit" "t" \
  "$(PGDATABASE=$NEW q "select rolconnlimit = public.login_default_limit() from pg_roles where rolname = 'site_admin_$S'")"
check "it holds the administrator's job and no job of the factory's: it writes as before the jobs" "{admin,worker}" \
  "$(PGDATABASE=$NEW q_as site_admin_$S 'Adm1n pass' "select public.my_jobs()")"
check "the built-in account works" "." \
  "$(PGDATABASE=$NEW q_as sys wadrelu "select delim from ver")"
check "no demo rows without --demo" "0" "$(PGDATABASE=$NEW q "select count(*) from mnf_app.app_doc")"

# --- the demo factory
out=$(install "$(conn $DEMO)" --demo); rc=$?
check "--demo installs the demo factory" "0|15|$(PGDATABASE=$MELVIX_TEST_DB q "select count(*) from mnf_app.app_spec")" \
  "$rc|$(PGDATABASE=$DEMO q "select count(*) from cmn_contractor.person")|$(PGDATABASE=$DEMO q "select count(*) from mnf_app.app_spec")"
check "the demo logins work" "1" "$(PGDATABASE=$DEMO q_as master master1 "select 1")"
out=$(install "$(conn $DEMO)" --demo); rc=$?
check "--demo on an installed database is refused" "1|1" "$rc|$(echo "$out" | grep -c 'только в новую базу')"

# --- an upgrade from version 3 keeps the rows
createdb "$UP"
db_migrate "$UP" 3 >/dev/null
PGDATABASE=$UP q "insert into cmn_contractor.person (id, s_caption, id_staffpos, id_department, id_role) values (1, 'Старый А.А.', 0, 0, 0);
  insert into mnf_app.app_doc (id, id_jur_person, id_person) values (1, 7777, 1);
  insert into mnf_app.app_spec (id_app_doc, id_ii, cnt) values (1, 0, 3), (1, 0, 4);
  insert into stk_stocks.stock (id_stock, id_ii, count) values (0, 0, 5);
  insert into accounts_dep.smena (w_id, time, kol_vo) values (1, 30, 1)" >/dev/null
before=$(table_sums $UP skip-ver)
out=$(install "$(conn $UP)"); rc=$?
check "version 3 is upgraded to the newest" "0|$newest" "$rc|$(PGDATABASE=$UP q "select max(version) from public.schema_version")"
# the tables of version 3, each with its rows (tables later versions add are new)
check "every table keeps its rows" "" \
  "$(diff <(echo "$before") <(table_sums $UP skip-ver | grep -F -f <(echo "$before" | cut -d' ' -f1 | sed 's/$/ /')))"
check "the stored row a new check refuses is listed, the check left for new rows" "1|f" \
  "$(PGDATABASE=$UP q "select count(*) from public.schema_problems where check_name like '%smena_time_within_day%' and details like '%,30,%'")|$(PGDATABASE=$UP q "select convalidated from pg_constraint where conname = 'smena_time_within_day'")"
check "a stored reference to a missing row is listed" "1" \
  "$(PGDATABASE=$UP q "select count(*) from public.schema_problems where check_name = 'cmn_contractor.person.id_role → adm_role.roles'")"
PGDATABASE=$UP q "update accounts_dep.smena set time = 3 where time = 30" >/dev/null
out=$(install "$(conn $UP)"); rc=$?
check "once the row is mended the next run validates the check and lists it no more" "0|t|0" \
  "$rc|$(PGDATABASE=$UP q "select convalidated from pg_constraint where conname = 'smena_time_within_day'")|$(PGDATABASE=$UP q "select count(*) from public.schema_problems where check_name like '%smena_time%'")"

# --- a run on the newest version changes nothing
createdb -T "$MELVIX_TEST_DB" "$CUR"
before=$(pg_dump -d $CUR | grep -v -e '^\\restrict' -e '^\\unrestrict' | md5sum)
out=$(install "$(conn $CUR)"); rc=$?
check "a current database: nothing applied" "0|0" "$rc|$(echo "$out" | grep -c 'Применена миграция')"
check "and nothing changed" "$before" "$(pg_dump -d $CUR | grep -v -e '^\\restrict' -e '^\\unrestrict' | md5sum)"

# --- refusals leave the database as it was
createdb "$FOREIGN"
PGDATABASE=$FOREIGN q "create table invoices (id int primary key, total numeric); insert into invoices values (1, 10)" >/dev/null
before=$(pg_dump -d $FOREIGN | grep -v -e '^\\restrict' -e '^\\unrestrict' | md5sum)
out=$(install "$(conn $FOREIGN)" --admin site_admin_$S); rc=$?
check "a database of another system is refused" "1|1" "$rc|$(echo "$out" | grep -c 'не является базой MELVIX.ERP')"
check "and left as it was" "$before" "$(pg_dump -d $FOREIGN | grep -v -e '^\\restrict' -e '^\\unrestrict' | md5sum)"

PGDATABASE=$CUR q "insert into public.schema_version (version, name) values (9999, '9999_future')" >/dev/null
out=$(install "$(conn $CUR)"); rc=$?
check "a newer schema is refused" "1|1" "$rc|$(echo "$out" | grep -c 'новее этой программы')"

out=$("$PROG" --db-install "host=$PGHOST port=$PGPORT user=sys password=wadrelu dbname=$NEW" 2>&1); rc=$?
check "a login that is no superuser is refused" "1|1" "$rc|$(echo "$out" | grep -c 'не суперпользователь')"

for bad in 'Robert"; drop table x; --' sys melvix_admin pg_x; do
  out=$(MELVIX_ADMIN_PASSWORD=x install "$(conn $NEW)" --admin "$bad"); rc=$?
  check "administrator name '$bad' is refused" "1" "$rc"
done
psql -X -q -c "create role site_su_$S superuser login" >/dev/null
out=$(install "$(conn $NEW)" --admin site_su_$S); rc=$?
check "a superuser as the administrator is refused" "1|1" "$rc|$(echo "$out" | grep -c 'суперпользователь')"
out=$(install "$(conn $NEW)" --admin site_admin_$S </dev/null); rc=$?
check "an existing administrator keeps the password" "0|1" \
  "$rc|$(PGDATABASE=$NEW q_as site_admin_$S 'Adm1n pass' "select 1")"
out=$("$PROG" --db-install "$(conn $NEW)" --bogus 2>&1); rc=$?
check "an unknown argument is a usage error" "2" "$rc"
finish
