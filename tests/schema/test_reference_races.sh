#!/usr/bin/env bash
# A directory row and a row naming it, written at the same moment by two
# workstations: whichever comes second waits for the first and is then
# refused, so no reference ever points nowhere. The logins are the demo's,
# each doing its job: planner (office and planner) edits the directories,
# the others write the rows that name them.
. "$(dirname "$0")/lib.sh"
use_copy
RUN="$(mktemp -d)"
trap 'exec 3>&- 2>/dev/null; dropdb --if-exists "$COPY_DB"; rm -rf "$RUN"' EXIT

declare -A PASSWORD=([planner]=planner1 [store]=store1 [smena]=smena1 [econom]=econom1 [admin]=admin1)

# pg_stat_activity's view of the session with this application name:
# "<state>|<wait event type>".
activity() { q "select state || '|' || coalesce(wait_event_type, '') from pg_stat_activity where application_name = '$1'"; }
# Waits (up to 10 s) until the session's activity matches a pattern.
await() { # APPNAME PATTERN
  local i
  for ((i = 0; i < 100; i++)); do
    [[ "$(activity "$1")" == $2 ]] && return 0
    sleep 0.1
  done
  return 1
}

# The holder: a session of LOGIN that runs SQL in a transaction and keeps it
# open until `release` commits it (statements come through a FIFO).
hold() { # LOGIN SQL
  rm -f "$RUN/in"; mkfifo "$RUN/in"
  PGUSER="$1" PGPASSWORD="${PASSWORD[$1]}" PGAPPNAME=race_holder \
    psql -X -q -At -v VERBOSITY=verbose < "$RUN/in" > "$RUN/holder.out" 2>&1 &
  HOLDER=$!
  exec 3>"$RUN/in"
  printf 'begin;\n%s;\n' "$2" >&3
  await race_holder 'idle in transaction|*'
}
release() { printf 'commit;\n' >&3; exec 3>&-; wait "$HOLDER"; }

# The second workstation: runs SQL as LOGIN in the background;
# after `wait "$SECOND"`, `outcome` gives "<SQLSTATE>: <message>" of its
# refusal (empty when it succeeded).
second() { # LOGIN SQL
  PGUSER="$1" PGPASSWORD="${PASSWORD[$1]}" PGAPPNAME=race_second \
    psql -X -q -At -v ON_ERROR_STOP=1 -v VERBOSITY=verbose -c "$2" > "$RUN/second.out" 2>&1 &
  SECOND=$!
}
outcome() { sed -n 's/^ERROR:  //p' "$RUN/second.out" | head -1; }

# One reference a line: name | directory table | a free row of it, {ID} its
# id (made as the superuser) | naming table | column | a naming row, {ID}
# the named id | the login whose job writes the naming row. Each case makes
# two rows of the directory: 9100+n for the insert first, 9200+n for the
# delete first.
CASES='
operation of a shift record|mnf_operation.operation|insert into mnf_operation.operation (id, id_proc_tech, id_type, orderby, price) select {ID}, id_proc_tech, id_type, 99, 1 from mnf_operation.operation where id = (select min(o_id) from accounts_dep.smena)|accounts_dep.smena|o_id|insert into accounts_dep.smena (w_id, i_id, o_id, kol_vo, data, smena) values (6, 401, {ID}, 1, current_date, 1)|smena
product of a shift record|cmn_inventory_items.inventory_items|insert into cmn_inventory_items.inventory_items (id, marka, id_nom, id_type, id_msm) select {ID}, $$Изделие {ID}$$, id_nom, id_type, id_msm from cmn_inventory_items.inventory_items where id = 401|accounts_dep.smena|i_id|insert into accounts_dep.smena (w_id, i_id, o_id, kol_vo, data, smena) values (6, {ID}, (select min(o_id) from accounts_dep.smena), 1, current_date, 1)|smena
worker of a shift record|cmn_contractor.person|insert into cmn_contractor.person (id, s_caption, b_employee, id_department, id_staffpos, id_role) values ({ID}, $$Рабочий {ID}$$, true, 2, 4, 4)|accounts_dep.smena|w_id|insert into accounts_dep.smena (w_id, i_id, o_id, kol_vo, data, smena) values ({ID}, 401, (select min(o_id) from accounts_dep.smena), 1, current_date, 1)|smena
operation of a route|mnf_operation.operation|insert into mnf_operation.operation (id, id_proc_tech, id_type, orderby, price) select {ID}, id_proc_tech, id_type, 99, 1 from mnf_operation.operation where id = (select min(o_id) from accounts_dep.smena)|mnf_proc_tech.tp_operation|operation_id|insert into mnf_proc_tech.tp_operation (app_spec_id, tp_id, operation_id, orderby) select app_spec_id, tp_id, {ID}, 99 from mnf_proc_tech.tp_operation order by id limit 1|planner
process of a route|mnf_proc_tech.proc_tech|insert into mnf_proc_tech.proc_tech (id, s_caption, id_inventory_items, id_gds) select {ID}, $$Процесс {ID}$$, id_inventory_items, id_gds from mnf_proc_tech.proc_tech order by id limit 1|mnf_proc_tech.tp_operation|tp_id|insert into mnf_proc_tech.tp_operation (app_spec_id, tp_id, operation_id, orderby) select app_spec_id, {ID}, operation_id, 99 from mnf_proc_tech.tp_operation order by id limit 1|planner
worker of the time sheet|cmn_contractor.person|insert into cmn_contractor.person (id, s_caption, b_employee, id_department, id_staffpos, id_role) values ({ID}, $$Табельный {ID}$$, true, 2, 4, 4)|accounts_dep.h_tabel|w_id|insert into accounts_dep.h_tabel (w_id, month, year, smena, d1) values ({ID}, 1, 2026, 1, 8)|econom
worker of time-rate work|cmn_contractor.person|insert into cmn_contractor.person (id, s_caption, b_employee, id_department, id_staffpos, id_role) values ({ID}, $$Почасовой {ID}$$, true, 2, 4, 4)|accounts_dep.fatigue|id_p|insert into accounts_dep.fatigue (id_p, id_o, d_date, i_mnth, i_year, cnt) values ({ID}, 7777, current_date, 1, 2026, 8)|smena
employee of a login|cmn_contractor.person|insert into cmn_contractor.person (id, s_caption, b_employee, id_department, id_staffpos, id_role) values ({ID}, $$Логинов {ID}$$, true, 2, 4, 4)|adm_user.users|id_person|insert into adm_user.users (s_name, s_caption, id_person) values ($$race{ID}$$, $$Логинов$$, {ID})|admin
nomenclature kind of an item|cmn_inventory_items.nomenclature|insert into cmn_inventory_items.nomenclature (id, s_caption, id_department) values ({ID}, $$Вид {ID}$$, 0)|cmn_inventory_items.inventory_items|id_nom|insert into cmn_inventory_items.inventory_items (marka, id_nom, id_type, id_msm) select $$Изделие вида {ID}$$, {ID}, id_type, id_msm from cmn_inventory_items.inventory_items where id = 401|planner
supplier of a receipt order|cmn_contractor.jur_person|insert into cmn_contractor.jur_person (id, s_caption, s_full_caption) values ({ID}, $$Поставщик {ID}$$, $$ООО Поставщик {ID}$$)|stk_stocks.stock_in|id_jur_pers|insert into stk_stocks.stock_in (date_in, id_accomp_doc, id_jur_pers, id_department) values (current_date, $$0$$, {ID}, 7)|store
'

echo "# every row the delete side protects is locked by the writing side"
# (a delete-side check on target, naming table, column without a trigger on
# the naming table that locks the named row when the column is written; a
# shift record's paint is a code the reports read, 1 primer or a RAL number,
# and is written unchecked)
check "no reference is guarded on the delete side only" "" "$(q "
  select string_agg(format('%s <- %s.%s', u.tgrelid::regclass, a[1], a[2]), ', ')
    from pg_trigger u, lateral (select string_to_array(encode(u.tgargs, 'escape'), '\000')) x(a)
   where u.tgfoid = 'public.ref_check_unused'::regproc and (a[1], a[2]) <> ('accounts_dep.smena', 'color')
     and not exists (select 1 from pg_trigger w, lateral (select string_to_array(encode(w.tgargs, 'escape'), '\000')) y(b)
                      where w.tgrelid = a[1]::regclass and w.tgfoid = 'public.ref_check_exists'::regproc
                        and b[1] = a[2] and b[2]::regclass = u.tgrelid)")"
check "every one of them is among the cases below or 0004's" "" "$(q "
  select string_agg(format('%s.%s', w.tgrelid::regclass, b[1]), ', ')
    from pg_trigger w, lateral (select string_to_array(encode(w.tgargs, 'escape'), '\000')) y(b)
   where w.tgfoid = 'public.ref_check_exists'::regproc and w.tgnargs = 4 and (w.tgtype & 2) = 2
     and format('%s.%s', w.tgrelid::regclass, b[1]) not in ($(
       while IFS='|' read -r _ _ _ naming col _ _; do [ -n "$naming" ] && printf "'%s.%s'," "$naming" "$col"; done <<<"$CASES"
     ) '')")"

n=0
while IFS='|' read -r name dir fixture naming col write writer; do
  [ -n "$name" ] || continue
  n=$((n + 1))
  a=$((9100 + n)); b=$((9200 + n))
  q "${fixture//\{ID\}/$a}; ${fixture//\{ID\}/$b}" >/dev/null
  named() { q "select (select count(*) from $dir where id = $1) || '|' || (select count(*) from $naming where $col = $1)"; }

  echo "# $name ($naming.$col)"
  # the naming row is written first: the delete waits, then is refused
  hold "$writer" "${write//\{ID\}/$a}"
  second planner "delete from $dir where id = $a"
  check "$name: the delete waits for the row being written" "ok" \
    "$(await race_second 'active|Lock' && echo ok || activity race_second)"
  release; wait "$SECOND"
  check "$name: once it is committed, the delete is refused" "23503: Запись используется: $dir id = $a указана в $naming.$col" \
    "$(outcome | sed 's/ (приходный ордер.*//')"
  check "$name: both rows stay" "|1|1" "$(cat "$RUN/holder.out")|$(named $a)"

  # the delete comes first: the naming row waits, then is refused
  hold planner "delete from $dir where id = $b"
  second "$writer" "${write//\{ID\}/$b}"
  check "$name: the naming row waits for the delete" "ok" \
    "$(await race_second 'active|Lock' && echo ok || activity race_second)"
  release; wait "$SECOND"
  check "$name: once the delete is committed, the naming row is refused" \
    "23503: Ссылка на несуществующую запись: $naming.$col = $b" "$(outcome | sed 's/, в .*//')"
  check "$name: the free row was deleted and nothing names it" "|0|0" "$(cat "$RUN/holder.out")|$(named $b)"
done <<<"$CASES"

echo "# rows the system relies on, deleted by the job that edits their directory"
# name | table | the row (a condition) | refusal
while IFS='|' read -r name tbl row refusal; do
  before=$(q "select count(*) from $tbl where $row")
  check "$name" "$refusal|$before" \
    "$(PGUSER=planner PGPASSWORD=planner1 psql -X -q -At -v VERBOSITY=verbose -c "delete from $tbl where $row" 2>&1 \
       | sed -n 's/^ERROR:  \([0-9A-Z]\{5\}\): .*/\1/p' | head -1)|$(q "select count(*) from $tbl where $row")"
done <<'EOF'
the customer that releases reserve|cmn_contractor.jur_person|id = 7777|23503
the department placeholder|cmn_department.department|id = 0|P0001
the position placeholder|hrms_staffpos.staffpos|id = 0|P0001
the item placeholder|cmn_inventory_items.inventory_items|id = 0|P0001
a process whose operations shift records name|mnf_proc_tech.proc_tech|id = (select id_proc_tech from mnf_operation.operation where id = (select min(o_id) from accounts_dep.smena))|23503
an operation type of operations|mnf_operation.operation_type|id = (select min(id_type) from mnf_operation.operation)|23503
EOF

echo "# a value naming nothing is refused; 0 stays \"none\" where it means none"
while IFS='|' read -r name login sql refusal; do
  check "$name" "$refusal" "$(PGUSER=$login PGPASSWORD=${PASSWORD[$login]} psql -X -q -At -v VERBOSITY=verbose -c "$sql" 2>&1 \
    | sed -n 's/^ERROR:  \([0-9A-Z]\{5\}\): .*/\1/p' | head -1)"
done <<'EOF'
a shift record of a missing operation|smena|insert into accounts_dep.smena (w_id, i_id, o_id, kol_vo, data, smena) values (6, 401, 99999, 1, current_date, 1)|23503
a route row of a process id beyond any key|planner|update mnf_proc_tech.tp_operation set tp_id = 99999999999 where id = (select min(id) from mnf_proc_tech.tp_operation)|23503
an operation id beyond the integer range is refused, not failed|planner|update mnf_proc_tech.tp_operation set operation_id = 99999999999 where id = (select min(id) from mnf_proc_tech.tp_operation)|23503
a time sheet row of a missing worker|econom|update accounts_dep.h_tabel set w_id = 99999 where id = (select min(id) from accounts_dep.h_tabel)|23503
a receipt order of no supplier and no department|store|insert into stk_stocks.stock_in (date_in, id_accomp_doc, id_jur_pers, id_department) values (current_date, '0', 99999, 7)|23503
a finished-goods receipt names its producing department|store|insert into stk_stocks.stock_in (date_in, id_accomp_doc, id_jur_pers, id_department) values (current_date, '0', 4, 7)|
a shift record of primer (paint code 1, no item)|smena|insert into accounts_dep.smena (w_id, i_id, o_id, kol_vo, data, smena, color) values (6, 401, (select min(o_id) from accounts_dep.smena), 1, current_date, 1, 1)|
a login of no employee|admin|insert into adm_user.users (s_name, s_caption, id_person) values ('race_none', 'Никто', 0)|
EOF

echo "# a row an old database already breaks keeps working"
# (written past the checks, as a database taken over may hold it)
q "set session_replication_role = replica;
   insert into accounts_dep.smena (id, w_id, i_id, o_id, kol_vo, data, smena) values (99001, 6, 401, 99998, 1, current_date, 1)" >/dev/null
check "it is saved again with its other columns changed" "" \
  "$(PGUSER=smena PGPASSWORD=smena1 psql -X -q -At -c "update accounts_dep.smena set kol_vo = 2, o_id = 99998 where id = 99001" 2>&1)"

echo "# an id held twice (a database taken over): the two rows deleted at once"
q "alter table cmn_inventory_items.nomenclature drop constraint nomenclature_pkey;
   insert into cmn_inventory_items.nomenclature (id, s_caption, id_department) values (9300, 'Вид А', 0), (9300, 'Вид Б', 0), (9301, 'Вид В', 0), (9301, 'Вид Г', 0);
   insert into cmn_inventory_items.inventory_items (marka, id_nom, id_type, id_msm)
     select 'Изделие вида ' || k, k, id_type, id_msm from cmn_inventory_items.inventory_items, unnest(array[9300, 9301]) k where id = 401" >/dev/null
hold planner "delete from cmn_inventory_items.nomenclature where id = 9300 and s_caption = 'Вид А'"
second planner "delete from cmn_inventory_items.nomenclature where id = 9300 and s_caption = 'Вид Б'"
check "the second delete waits for the first" "ok" "$(await race_second 'active|Lock' && echo ok || activity race_second)"
release; wait "$SECOND"
check "and is refused: the last row of the id stays" "23503|1" \
  "$(outcome | cut -c1-5)|$(q "select count(*) from cmn_inventory_items.nomenclature where id = 9300")"
check "a named id held twice is still mended by renumbering one of its rows" "|1" \
  "$(PGUSER=planner PGPASSWORD=planner1 psql -X -q -At -c "update cmn_inventory_items.nomenclature set id = 9302 where id = 9301 and s_caption = 'Вид Г'" 2>&1)|$(q "select count(*) from cmn_inventory_items.nomenclature where id = 9301")"

echo "# each check is one index lookup, whatever the types of the two columns"
# Scans of whole tables by the checks of a shift record's save (the named
# operation, product, worker) and by an item's delete (its shift
# records: the largest table). The tables are small, so sequential scans are
# turned off: one still happens only where no index can serve the lookup.
operation=$(q "select min(o_id) from accounts_dep.smena")
q "insert into cmn_inventory_items.inventory_items (id, marka, id_nom, id_type, id_msm) select 9400, 'Свободное', id_nom, id_type, id_msm from cmn_inventory_items.inventory_items where id = 401" >/dev/null
scans="select string_agg(coalesce(seq_scan, 0)::text, '|' order by r) from unnest(array['mnf_operation.operation', 'cmn_inventory_items.inventory_items', 'cmn_contractor.person', 'accounts_dep.smena']::regclass[]) with ordinality u(t, r) left join pg_stat_xact_user_tables s on s.relid = u.t"
check "a shift record's save reads no directory whole, an item's delete no shift records" "0|0|0|0 0" "$(q "
  set enable_seqscan = off;
  begin;
  insert into accounts_dep.smena (w_id, i_id, o_id, kol_vo, data, smena, color) values (6, 401, $operation, 1, current_date, 1, 402);
  $scans;
  delete from cmn_inventory_items.inventory_items where id = 9400;
  select seq_scan from pg_stat_xact_user_tables where relid = 'accounts_dep.smena'::regclass;
  rollback" | paste -sd' ')"
finish
