#!/usr/bin/env bash
# A first day at an empty site: melvix-erp --db-install ... --starter gives
# the first windows their rows (units, one warehouse of each kind, roles,
# painting, the fixed rows), the office's first employee is listed, and a
# second run, or a run on a database in use, adds nothing and changes
# nothing the site entered. And the command line answers without a screen.
. "$(dirname "$0")/lib.sh"
PROG="${MELVIX_PROGRAM:?the built program (ctest sets MELVIX_PROGRAM)}"
S=$$
NEW=t_starter_new_$S USED=t_starter_used_$S
trap 'drop_db_and_roles $NEW; dropdb --if-exists $USED; psql -X -q -c "drop role if exists starter_admin_$S" >/dev/null 2>&1' EXIT
conn() { echo "host=$PGHOST port=$PGPORT user=$PGUSER dbname=$1"; }

# The lists of the first windows, as the program reads them (data module).
declare -A list=(
  [units]="select s_identification from cmn_msm.msm order by id"
  [departments]="select d.s_caption || ':' || d.type from cmn_department.department d, cmn_department.v_department d1 where d.id_parent = d1.id order by d.s_caption"
  [raw_and_blanks]="select s_caption from cmn_department.department where type in (1, 2) order by type"
  [roles]="select s_caption from adm_role.roles order by s_caption"
  [operation_types]="select s_caption from mnf_operation.operation_type order by s_caption"
  [workers]="SELECT person.s_caption || ' ' || staff.s_caption || ' ' || dep.s_caption || ' ' || roles.s_caption FROM hrms_staffpos.staffpos staff, cmn_contractor.person person, cmn_department.department dep, adm_role.roles roles where person.b_employee = true and staff.id=person.id_staffpos and dep.id=person.id_department and roles.id = person.id_role order by person.s_caption"
)
rows() { PGDATABASE=$1 q "select string_agg(x::text, ',') from (${list[$2]}) t(x)"; }
everything() { # DB: every row of every table, one checksum
  PGDATABASE=$1 q "select string_agg(format('%I.%I', schemaname, tablename), ' ' order by 1) from pg_tables
                   where schemaname not in ('pg_catalog', 'information_schema', 'public')" | tr ' ' '\n' |
  while read -r t; do echo "$t $(PGDATABASE=$1 q "select md5(coalesce(string_agg(x::text, '|' order by x::text), '')) from $t x")"; done
}

out=$(MELVIX_ADMIN_PASSWORD=adm1 "$PROG" --db-install "$(conn $NEW)" --admin starter_admin_$S --starter 2>&1); rc=$?
echo "$out" | sed 's/^/    | /'
check "--starter on a new database" "0|1" "$rc|$(echo "$out" | grep -c 'Начальные справочники на месте')"
while IFS='|' read -r name what expected; do
  check "$name" "$expected" "$(rows $NEW "$what")"
done <<EOF
units, the receipt's unit 4 being pieces|units|кг,м,л,шт
one warehouse of each kind among the departments|departments|Склад ГП:0,Склад заготовок:1,Склад сырья:2
the raw-material and blanks stock windows have their warehouses|raw_and_blanks|Склад заготовок,Склад сырья
roles for the personnel|roles|Кладовщик,Мастер,Офис,Рабочий
painting among the operation types|operation_types|Покраска
EOF
check "the fixed rows are there" "1|1|1|Склад (снятие резерва)" \
  "$(PGDATABASE=$NEW q "select (select count(*) from cmn_department.department where id = 0), (select count(*) from hrms_staffpos.staffpos where id = 0), (select count(*) from cmn_inventory_items.inventory_items where id = 0), (select s_full_caption from cmn_contractor.jur_person where id = 7777)")"

# The office's first day, as its windows write it: a position, then the
# first employee (the personnel edit window's statement), who is listed.
PGDATABASE=$NEW q_as starter_admin_$S adm1 "insert into hrms_staffpos.staffpos(s_caption, s_description, id_department)VALUES('Сварщик' ,'', (select id from cmn_department.department where type = 1))" >/dev/null
PGDATABASE=$NEW q_as starter_admin_$S adm1 "INSERT INTO cmn_contractor.person (s_caption, s_second_name, s_first_name, s_third_name, id_staffpos, id_department, id_role)VALUES('Иванов Иван Иванович', 'Иванов', 'Иван', 'Иванович', (select id from hrms_staffpos.staffpos where s_caption = 'Сварщик'), (select id from cmn_department.department where type = 1), (select id from adm_role.roles where s_name = 'worker'))" >/dev/null
check "the first employee is in the personnel list" "Иванов Иван Иванович Сварщик Склад заготовок Рабочий" "$(rows $NEW workers)"
check "a unit added later gets the id after the starting ones" "5" \
  "$(PGDATABASE=$NEW q "insert into cmn_msm.msm (s_caption, s_identification) values ('Тонна', 'т') returning id")"

# Again, on the same database and on one in use (the demo factory, a unit
# renamed by the site): nothing the site has is added twice or changed.
PGDATABASE=$NEW q "update cmn_msm.msm set s_identification = 'кг.' where id = 1" >/dev/null
before=$(everything $NEW)
out=$("$PROG" --db-install "$(conn $NEW)" --starter 2>&1); rc=$?
check "a second --starter adds nothing and keeps what the site changed" "0|" "$rc|$(diff <(echo "$before") <(everything $NEW))"

createdb -T "$MELVIX_TEST_DB" "$USED"
before=$(everything $USED)
out=$("$PROG" --db-install "$(conn $USED)" --starter 2>&1); rc=$?
check "--starter on a database in use changes only the roles, adding the one it lacks" "0|adm_role.roles|Офис" \
  "$rc|$(diff <(echo "$before") <(everything $USED) | grep '^>' | cut -d' ' -f2 | tr '\n' ' ' | xargs)|$(PGDATABASE=$USED q "select string_agg(s_caption, ',') from adm_role.roles where id > 7")"

out=$("$PROG" --db-install "$(conn $NEW)" --demo --starter 2>&1); rc=$?
check "--demo and --starter together are a wrong command line" "2" "$rc"

# --- the command line without a screen
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$PROG" --help 2>&1); rc=$?
check "--help without a screen: exit 0 and the usage" "0|1|1" \
  "$rc|$(echo "$out" | grep -c -- '--db-install')|$(echo "$out" | grep -q -- '--starter  ' && echo 1)"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$PROG" 2>&1); rc=$?
check "the windows without a screen: a sentence, not an abort" "1|1" "$rc|$(echo "$out" | grep -c 'нет экрана')"
finish
