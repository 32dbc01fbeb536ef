#!/usr/bin/env bash
# One stock row per warehouse, item and colour: the key refuses a second row
# from any login, a change of colour is journaled (or refused where that
# colour's row exists), and upgrading a database that already holds such
# rows twice merges them — or, while a database is being adopted, lists them
# and leaves the key off.
. "$(dirname "$0")/lib.sh"
. "$TESTS_DIR/../../scripts/lib/db.sh"
DB_DIR="$MELVIX_TEST_DB_DIR" DB_PORT="$PGPORT"

state_as() { # LOGIN PASSWORD SQL: SQLSTATE of the first error, empty on success
  PGUSER="$1" PGPASSWORD="$2" psql -X -q -At -v ON_ERROR_STOP=1 -v VERBOSITY=verbose -c "$3" 2>&1 \
    | sed -n 's/^ERROR:  \([0-9A-Z]\{5\}\): .*/\1/p' | head -1
}
guest() { state_as guest guest1 "$1"; }
last_moves() { # N: the newest N journal lines, oldest first
  q "select string_agg(id_stock || ':' || id_ii || ':' || cnt::numeric(15,1) || ':' || all_cnt::numeric(15,1) || ':' || s_user, ' ' order by id) from (select * from stk_stocks.stk_move order by id desc limit $1) m"
}
moves() { q "select count(*) from stk_stocks.stk_move"; }

echo "# the key, as guest"
use_copy
while IFS='|' read -r name sql; do
  check "$name is refused" "23505" "$(guest "$sql")"
done <<EOF
a second row of an item in a warehouse|insert into stk_stocks.stock (id_stock, id_ii, id_ral, count, price) values (6, 101, 0, 5, 1)
a second row with no colour written as NULL|insert into stk_stocks.stock (id_stock, id_ii, id_ral, count, price) values (6, 101, null, 5, 1)
a second coloured row|insert into stk_stocks.stock (id_stock, id_ii, id_ral, count) values (4, 403, 202, 1)
a row moved onto another's place|update stk_stocks.stock set id_stock = 6 where id_stock = 7 and id_ii = 101
EOF
check "a row of another colour is a row of its own" "" \
  "$(guest "insert into stk_stocks.stock (id_stock, id_ii, id_ral, count) values (4, 403, 203, 805)")"
check "the refused rows wrote nothing" "1|1|2" \
  "$(q "select (select count(*) from stk_stocks.stock where id_stock = 6 and id_ii = 101) || '|' || (select count(*) from stk_stocks.stock where id_stock = 7 and id_ii = 101) || '|' || (select count(*) from stk_stocks.stock where id_stock = 4 and id_ii = 403)")"

echo "# a change of colour, as guest"
row=$(q "select id from stk_stocks.stock where id_stock = 4 and id_ii = 403 and id_ral = 203")
n=$(moves)
check "805 units recoloured" "" "$(guest "update stk_stocks.stock set id_ral = 204 where id = $row")"
check "leave the old colour and arrive at the new" "4:403:-805.0:0.0:guest 4:403:805.0:805.0:guest" "$(last_moves 2)"
check "two journal lines" "$((n + 2))" "$(moves)"
check "recolouring onto an existing row of that colour is refused" "23505" \
  "$(guest "update stk_stocks.stock set id_ral = 202 where id = $row")"
check "no colour written as NULL instead of 0 moves nothing" "|$((n + 2))" \
  "$(guest "update stk_stocks.stock set id_ral = null where id_stock = 6 and id_ii = 101")|$(moves)"
check "a colour change with a count change journals both places" "" \
  "$(guest "update stk_stocks.stock set id_ral = 203, count = 800 where id = $row")"
check "the old colour's 805 leave, the new colour's 800 arrive" "4:403:-805.0:0.0:guest 4:403:800.0:800.0:guest" "$(last_moves 2)"
dropdb --if-exists "$COPY_DB"

# A database of the version before the key, with the demo data and rows held
# twice: a raw material in warehouse 7 as 10 at 200, 20 at 100 (colour
# written as NULL) and an empty row, and a painted product with a second row
# at its own prices; consumption recorded against the removed rows.
planted_db() { # DB
  createdb "$1"
  db_migrate "$1" 6 >/dev/null
  db_load_demo "$1"
  PGDATABASE=$1 q "
    insert into stk_stocks.stock (id, id_stock, id_ii, id_ral, count, reserve, price) values
      (9001, 7, 104, 0, 10, 2, 200), (9002, 7, 104, null, 20, 1, 100), (9003, 7, 104, 0, 0, 0, 999);
    insert into stk_stocks.stock (id, id_stock, id_ii, id_ral, count, reserve, price, job_price, gds_price) values
      (9004, 4, 403, 202, 10, 0, 254.6, 30, 224.6);
    insert into accounts_dep.smena (w_id, kol_vo, id_cons_use) values (14, 1, 9002);
    insert into accounts_dep.smena_gds_use (id_smena, id_gds_use, id_cons_use, f_qty_use) values (1, 104, 9003, 1)" >/dev/null
}
stock_of() { # what the rows of the two groups hold
  q "select string_agg(id || ':' || count::numeric(20,1) || ':' || reserve::numeric(20,1) || ':' || price::numeric(20,4) || ':' || job_price::numeric(20,1) || ':' || gds_price::numeric(20,1), ' ' order by id) from stk_stocks.stock where (id_stock, id_ii) in ((7, 104), (4, 403))"
}
has_key() { q "select count(*) from pg_indexes where schemaname = 'stk_stocks' and indexname = 'stock_row_key'"; }

echo "# upgrading merges rows held twice"
DB=t_stock_rows_$$
trap 'dropdb --if-exists "$DB"' EXIT
planted_db "$DB"
export PGDATABASE=$DB
old403=$(q "select id from stk_stocks.stock where id_stock = 4 and id_ii = 403 and id_ral = 202 and id <> 9004")
totals="select string_agg(id_stock || ':' || id_ii || ':' || sum::numeric(20,1), ' ' order by id_stock, id_ii) from (select id_stock, id_ii, sum(count) from stk_stocks.stock group by 1, 2) t"
before=$(q "$totals")
last_id=$(q "select max(id) from stk_stocks.stk_move")
out=$(db_migrate "$DB" 2>&1)
check "the upgrade says what it merged" "2" "$(grep -c 'merged into row' <<<"$out")"
check "one row per group: counts and reserves added, prices weighted by count" \
  "$old403:50.0:20.0:254.6000:30.0:224.6 9001:30.0:3.0:133.3333:0.0:0.0" "$(stock_of)"
check "every warehouse and item holds what it held" "$before" "$(q "$totals")"
check "the changes are journaled like any count change" \
  "4:403:10.0:50.0 4:403:-10.0:0.0 7:104:20.0:30.0 7:104:-20.0:0.0" \
  "$(q "select string_agg(id_stock || ':' || id_ii || ':' || cnt::numeric(15,1) || ':' || all_cnt::numeric(15,1), ' ' order by id_stock, id_ii, id) from stk_stocks.stk_move where id > $last_id")"
check "the removed rows are logged" "9001:9002:20.0:100.0000 9001:9003:0.0:999.0000 $old403:9004:10.0:254.6000" \
  "$(q "select string_agg(kept_id || ':' || removed_id || ':' || count::numeric(20,1) || ':' || price::numeric(20,4), ' ' order by removed_id) from public.stock_merge_log")"
check "consumption names the kept row" "9001|9001" \
  "$(q "select (select id_cons_use from accounts_dep.smena where kol_vo = 1 and w_id = 14 order by id desc limit 1) || '|' || (select id_cons_use from accounts_dep.smena_gds_use where f_qty_use = 1 and id_gds_use = 104)")"
check "the key is there" "1" "$(has_key)"
check "no problems listed" "0" "$(q "select count(*) from public.schema_problems")"

echo "# adopting a database: rows unchanged, problems listed, no key"
drop_db_and_roles "$DB"
planted_db "$DB"
rows="select md5(string_agg(s::text, ',' order by id)) from stk_stocks.stock s"
before=$(q "$rows")
moves_before=$(moves)
PGOPTIONS="-c melvix.adopting=on" db_migrate "$DB" >/dev/null 2>&1
newest=$(ls "$MELVIX_SCHEMA_DIR"/migrations/[0-9]*.sql | sed 's/.*\/0*\([0-9]*\)_.*/\1/' | sort -n | tail -1)
check "the upgrade is applied" "$newest" "$(q "select max(version) from public.schema_version")"
check "rows unchanged" "$before|$moves_before" "$(q "$rows")|$(moves)"
check "no key" "0" "$(has_key)"
check "the groups are listed" \
  "stk_stocks.stock_row_key|склад 4, изделие 403, цвет 202: строка $old403 (количество 40.000000, резерв 20.000000, цена 254.600000); строка 9004 (количество 10.000000, резерв 0.000000, цена 254.600000)
stk_stocks.stock_row_key|склад 7, изделие 104, цвет 0: строка 9001 (количество 10.000000, резерв 2.000000, цена 200.000000); строка 9002 (количество 20.000000, резерв 1.000000, цена 100.000000); строка 9003 (количество 0.000000, резерв 0.000000, цена 999.000000)" \
  "$(q "select check_name || '|' || details from public.schema_problems order by details")"
check "the site merges later as the owner" "2|1|9001:30.0:3.0:133.3333:0.0:0.0" \
  "$(q "select stk_stocks.merge_stock_rows()" 2>/dev/null)|$(has_key)|$(q "select string_agg(id || ':' || count::numeric(20,1) || ':' || reserve::numeric(20,1) || ':' || price::numeric(20,4) || ':' || job_price::numeric(20,1) || ':' || gds_price::numeric(20,1), ' ') from stk_stocks.stock where id_stock = 7 and id_ii = 104")"
check "no login may run the merge" "42501" "$(state_as master master1 "select stk_stocks.merge_stock_rows()")"
finish
