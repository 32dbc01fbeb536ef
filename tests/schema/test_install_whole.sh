#!/usr/bin/env bash
# melvix-erp --db-install is all or nothing. A take-over or an upgrade that
# fails in the middle leaves the database exactly as it was (its schema, the
# rows of every table, the server's roles) and says so; a refusal for a
# missing administrator password creates nothing; a database of ours that
# lost its version table, already holding a later step's column, is taken
# over and reaches the newest version.
. "$(dirname "$0")/lib.sh"
. "$TESTS_DIR/../../scripts/lib/db.sh"
PROG="${MELVIX_PROGRAM:?the built program (ctest sets MELVIX_PROGRAM)}"
DB_DIR="$MELVIX_TEST_DB_DIR" DB_PORT="$PGPORT"
S=$$
OLD=t_whole_old_$S UP=t_whole_up_$S LOST=t_whole_lost_$S NEW=t_whole_new_$S
work="$(mktemp -d "${TMPDIR:-/tmp}/melvix-whole.XXXXXX")"
trap 'for d in $OLD $UP $LOST $NEW; do drop_db_and_roles $d; done; rm -rf "$work"
      psql -X -q -c "drop role if exists whole_admin_$S" >/dev/null 2>&1' EXIT
conn() { echo "host=$PGHOST port=$PGPORT user=$PGUSER dbname=$1"; }
install() { "$PROG" --db-install "$@" --dump-dir "$work" 2>&1; }
newest=$(ls "$MELVIX_SCHEMA_DIR"/migrations/[0-9]*.sql | sed 's/.*\/0*\([0-9]*\)_.*/\1/' | sort -n | tail -1)

# Everything a failed run could leave behind: the schema (with owners and
# grants), every table's rows and sequence, and the server's roles.
schema_of() { pg_dump --schema-only -d "$1" | grep -v -e '^\\restrict' -e '^\\unrestrict'; }
rows_of() {
  local t
  for t in $(PGDATABASE=$1 q "select format('%I.%I', schemaname, tablename) from pg_tables
                              where schemaname not in ('pg_catalog', 'information_schema') order by 1"); do
    echo "$t $(PGDATABASE=$1 q "select count(*) || ' ' || md5(coalesce(string_agg(x::text, '|' order by x::text), '')) from $t x")"
  done
  # and where every sequence stands (a failed insert still moves one)
  PGDATABASE=$1 q "select format('%I.%I %s', schemaname, sequencename, last_value) from pg_sequences order by 1"
}
roles_now() { q "select string_agg(rolname || ':' || rolcanlogin, ' ' order by rolname) from pg_roles"; }
snapshot() { # DB DIR
  schema_of "$1" >"$2.schema"; rows_of "$1" >"$2.rows"; roles_now >"$2.roles"
}
same_as() { # DB DIR: what differs from the snapshot, empty when nothing
  diff <(cat "$2.schema") <(schema_of "$1") | head -5
  diff <(cat "$2.rows") <(rows_of "$1") | head -5
  diff <(cat "$2.roles") <(roles_now) | head -5
}

# --- a take-over that fails in the middle: two persons under one id. The
# take-over leaves the person key off (and would list it), but a later step
# (the workers of the time-rate screens, one per person) cannot be left off.
createdb "$OLD"
PGDATABASE=$OLD psql -X -q -v ON_ERROR_STOP=1 -f "$TESTS_DIR/old_system.sql" >/dev/null || { echo "old_system.sql did not load"; exit 1; }
PGDATABASE=$OLD q "alter table cmn_contractor.person drop constraint person_pkey;
                   update cmn_contractor.person set id = 1 where id = 2" >/dev/null
snapshot "$OLD" "$work/old"
out=$(MELVIX_ADMIN_PASSWORD=adm1 install "$(conn $OLD)" --admin whole_admin_$S); rc=$?
echo "$out" | sed 's/^/    | /'
check "a take-over failing in a later step fails" "1" "$rc"
check "it says the take-over was undone whole and the database is as it was" "1" \
  "$(echo "$out" | grep -c 'Перевод отменён целиком: база .* осталась такой, какой была')"
check "the database equals the one before: schema, rows, roles" "" "$(same_as "$OLD" "$work/old")"
check "the dump taken first is there" "1" "$(ls "$work"/*.dump 2>/dev/null | wc -l)"
# mended, the same database is taken over
PGDATABASE=$OLD q "update cmn_contractor.person set id = 2 where s_caption = 'Петров П.П.'" >/dev/null
out=$(MELVIX_ADMIN_PASSWORD=adm1 install "$(conn $OLD)" --admin whole_admin_$S); rc=$?
check "once mended, the take-over goes through" "0|$newest" \
  "$rc|$(PGDATABASE=$OLD q "select max(version) from public.schema_version")"

# --- an upgrade failing in a later migration leaves the earlier ones out
# too: a version-3 database holding a table a later step creates.
createdb "$UP"
db_migrate "$UP" 3 >/dev/null
PGDATABASE=$UP q "insert into cmn_contractor.person (id, s_caption, id_staffpos, id_department, id_role) values (1, 'Старый А.А.', 0, 0, 0);
  insert into stk_stocks.stock (id_stock, id_ii, count) values (0, 0, 5), (0, 0, 2);
  create table public.action_mark (note text)" >/dev/null
snapshot "$UP" "$work/up"
out=$(install "$(conn $UP)"); rc=$?
check "the upgrade fails at the step that cannot be taken" "1|1" \
  "$rc|$(echo "$out" | grep -c 'миграция 0008_action_marks не применена')"
check "and says the database stayed at its version" "1" \
  "$(echo "$out" | grep -c 'Установка отменена целиком: база .* осталась такой, какой была до запуска (схема версии 3)')"
check "the earlier steps (stock rows merged, roles) are undone with it: schema, rows, roles as before" "" \
  "$(same_as "$UP" "$work/up")"

# --- a database of ours without its version table, at the third step (a
# later step's column in place) and at the ninth (later steps' functions and
# tables in public too): taken over, their values kept, up to the newest.
for from in 3 9; do
  drop_db_and_roles "$LOST"
  createdb "$LOST"
  db_migrate "$LOST" $from >/dev/null
  PGDATABASE=$LOST q "insert into adm_role.roles (id, s_name, s_caption) values (1, 'worker', 'Рабочий');
    insert into cmn_contractor.person (id, s_caption, id_staffpos, id_department, id_role) values (1, 'Старый А.А.', 0, 0, 1);
    insert into accounts_dep.smena (w_id, time, kol_vo, id_smena_main) values (1, 8, 3, 77);
    drop table public.schema_version" >/dev/null
  out=$(MELVIX_ADMIN_PASSWORD=adm1 install "$(conn $LOST)" --admin whole_admin_$S); rc=$?
  [ $from = 3 ] && echo "$out" | sed 's/^/    | /'
  check "our database at step $from without its version table is taken over to the newest version" "0|$newest" \
    "$rc|$(PGDATABASE=$LOST q "select max(version) from public.schema_version")"
  check "step $from: the later step's column keeps its values" "77|Старый А.А." \
    "$(PGDATABASE=$LOST q "select id_smena_main from accounts_dep.smena")|$(PGDATABASE=$LOST q "select fio from accounts_dep.person where id = 1")"
  check "step $from: the working logins read the version the program knows" "$newest" \
    "$(PGDATABASE=$LOST q_as sys wadrelu "select max(version) from public.schema_version")"
done
check "step 9: its public tables' rows are kept aside" "t" \
  "$(PGDATABASE=$LOST q "select to_regclass('melvix_adopted.public__stock_merge_log') is not null")"

# the later step's column of another type: taken as it is and listed, until
# the site converts it
drop_db_and_roles "$LOST"
createdb "$LOST"
db_migrate "$LOST" 3 >/dev/null
PGDATABASE=$LOST q "alter table accounts_dep.smena alter column id_smena_main type text;
  insert into accounts_dep.smena (w_id, time, kol_vo, id_smena_main) values (1, 8, 3, 'x7');
  drop table public.schema_version" >/dev/null
out=$(MELVIX_ADMIN_PASSWORD=adm1 install "$(conn $LOST)" --admin whole_admin_$S); rc=$?
check "a later step's column of another type is taken, its value kept, and listed" "0|x7|1|1" \
  "$rc|$(PGDATABASE=$LOST q "select id_smena_main from accounts_dep.smena")|$(PGDATABASE=$LOST q "select count(*) from public.schema_problems where check_name = 'accounts_dep.smena.id_smena_main: integer' and details like '%тип text%'")|$(echo "$out" | grep -c 'id_smena_main: integer')"
PGDATABASE=$LOST q "update accounts_dep.smena set id_smena_main = '7'; alter table accounts_dep.smena alter column id_smena_main type integer using id_smena_main::integer" >/dev/null
out=$("$PROG" --db-install "$(conn $LOST)" 2>&1); rc=$?
check "converted by the site, it is listed no more" "0|0" \
  "$rc|$(PGDATABASE=$LOST q "select count(*) from public.schema_problems where check_name like '%id_smena_main%'")"

# --- no administrator password and no terminal: nothing at all is created
roles_before=$(roles_now)
out=$(env -u MELVIX_ADMIN_PASSWORD "$PROG" --db-install "$(conn $NEW)" --admin whole_admin_new_$S </dev/null 2>&1); rc=$?
check "a new database without the administrator's password is refused" "1|1" \
  "$rc|$(echo "$out" | grep -c 'пароль нового администратора .* не задан.*ни база, ни логин не созданы')"
check "no database, no login, no role was created" "0|$roles_before" \
  "$(q "select count(*) from pg_database where datname = '$NEW'")|$(roles_now)"
snapshot "$OLD" "$work/old2"
out=$(env -u MELVIX_ADMIN_PASSWORD "$PROG" --db-install "$(conn $OLD)" --admin whole_admin_new_$S </dev/null 2>&1); rc=$?
check "on an existing database the refusal changes nothing either" "1|" "$rc|$(same_as "$OLD" "$work/old2")"

# --- a new database whose installation fails after it was made is dropped
# again: a role of the name its own owner role would take is somebody
# else's, and the step making the database's roles refuses it.
psql -X -q -c "create role ${NEW}_owner" >/dev/null
trap 'for d in $OLD $UP $LOST $NEW; do drop_db_and_roles $d; done; rm -rf "$work"
      psql -X -q -c "drop role if exists whole_admin_$S" -c "drop role if exists ${NEW}_owner" >/dev/null 2>&1' EXIT
roles_before=$(roles_now)
out=$(MELVIX_ADMIN_PASSWORD=adm1 "$PROG" --db-install "$(conn $NEW)" --admin whole_admin_new_$S 2>&1); rc=$?
echo "$out" | sed 's/^/    | /'
check "a new database failing in a step is dropped again, and says so" "1|1|0" \
  "$rc|$(echo "$out" | grep -c "созданная ею база $NEW удалена")|$(q "select count(*) from pg_database where datname = '$NEW'")"
check "no role was created" "$roles_before" "$(roles_now)"
finish
