#!/usr/bin/env bash
# Upgrading a database of the previous schema version keeps its data and
# ends with the same schema as a fresh installation; a second run changes
# nothing.
. "$(dirname "$0")/lib.sh"
. "$TESTS_DIR/../../scripts/lib/db.sh"
DB_DIR="$MELVIX_TEST_DB_DIR" DB_PORT="$PGPORT"
DB=t_upgrade_$$
trap 'dropdb --if-exists "$DB"' EXIT
createdb "$DB"

last=$(ls "$MELVIX_SCHEMA_DIR"/migrations/[0-9]*.sql | wc -l)
db_migrate "$DB" $((last - 1)) >/dev/null
check "previous version installed" "$((last - 1))" "$(PGDATABASE=$DB q "select max(version) from public.schema_version")"

# data entered under the previous version
export PGDATABASE=$DB
q "insert into cmn_contractor.person (id, s_caption, id_staffpos, id_department, id_role) values (1, 'Старый А.А.', 0, 0, 0)" >/dev/null
q "insert into mnf_app.app_doc (id, id_jur_person, id_person) values (1, 7777, 1)" >/dev/null
q "insert into mnf_app.app_spec (id_app_doc, id_ii, cnt) values (1, 0, 3), (1, 0, 4)" >/dev/null
q "insert into stk_stocks.stock (id_stock, id_ii, count) values (0, 0, 5)" >/dev/null

db_migrate "$DB" >/dev/null
check "upgraded to the last version" "$last" "$(q "select max(version) from public.schema_version")"
check "data kept" "Старый А.А.|2|7.000000|5.000000" \
  "$(q "select (select s_caption from cmn_contractor.person), (select count(*) from mnf_app.app_spec), (select sum(cnt) from mnf_app.app_spec), (select count from stk_stocks.stock)")"
check "existing persons get s_code and their time-rate entry" "1|Старый А.А." \
  "$(q "select p.s_code, a.fio from cmn_contractor.person p join accounts_dep.person a on a.id = p.id")"
q "delete from mnf_app.app_doc where id = 1" >/dev/null
check "rules of the new version apply to old data" "0" "$(q "select count(*) from mnf_app.app_spec")"

dump() { pg_dump -s -x -O -d "$1" | grep -v -e '^--' -e '^$' -e '^\\restrict' -e '^\\unrestrict'; }
check "schema equals a fresh installation" "" \
  "$(diff <(dump "$DB") <(dump "$MELVIX_TEST_DB") | head -20)"

data() { pg_dump -d "$1" | grep -v -e '^\\restrict' -e '^\\unrestrict' | md5sum; }
before=$(data "$DB")
out=$(db_migrate "$DB")
check "a second run applies nothing" "" "$out"
check "a second run changes nothing" "$before" "$(data "$DB")"
finish
