#!/usr/bin/env bash
# The factory's jobs are roles of the database: each job's login writes the
# working tables its windows write and no others, every login reads
# everything, a login without a job writes as every login did before the
# jobs; only administrators give jobs.
. "$(dirname "$0")/lib.sh"
use_copy
S=$$
JOBS="office planner storekeeper shiftmaster accountant worker"
trap 'dropdb --if-exists "$COPY_DB"; for j in $JOBS; do psql -X -q -c "drop role if exists t_job_${j}_$S" 2>/dev/null; done' EXIT

# One login per job (worker: a login given no job), password pass1.
for j in $JOBS; do
  q "select public.login_add('t_job_${j}_$S', 'pass1')" >/dev/null
  [ "$j" = worker ] || q "select public.login_set_jobs('t_job_${j}_$S', array['$j'])" >/dev/null
done

# What each job may do to each table its windows write: I insert, U update,
# D delete, - nothing. "table(column)" is an update of that column only.
MATRIX="
# table                                  office planner storekeeper shiftmaster accountant worker
mnf_app.app_doc                           IUD    IU      U           IU          -          IUD
mnf_app.app_spec                          IUD    IU      U           IU          -          IUD
mnf_app.app_spec_ship                     IUD    -       U           -           -          IUD
stk_stocks.stock                          U      U       IU          U           -          IUD
stk_stocks.stock_in                       -      -       IUD         -           -          IUD
stk_stocks.spec_in                        -      I       IUD         -           -          IUD
stk_stocks.stock_out                      IU     -       U           -           -          IUD
stk_stocks.spec_out                       IUD    IU      IUD         IU          -          IUD
stk_purchase.purchase_doc                 -      IUD     -           I           -          IUD
stk_purchase.purchase_doc(state)          -      U       U           -           -          U
stk_purchase.purchase_spec                -      IUD     -           I           -          IUD
stk_purchase.purchase_spec(accept)        -      U       U           -           -          U
mnf_proc_tech.tp_operation                -      IU      I           IU          -          IUD
accounts_dep.smena                        -      -       -           IUD         -          IUD
accounts_dep.smena(ok)                    -      -       U           U           -          U
accounts_dep.smena_gds_use                -      -       -           ID          -          IUD
accounts_dep.person_temp                  -      -       -           ID          -          IUD
accounts_dep.h_tabel                      -      -       -           IUD         IUD        IUD
accounts_dep.fatigue                      -      -       -           IUD         IUD        IUD
cmn_inventory_items.inventory_items       -      IUD     -           -           -          IUD
cmn_inventory_items.inventory_items(cost_price) - U      U           -           -          U
cmn_inventory_items.nomenclature          -      IUD     -           -           -          IUD
cmn_msm.msm                               -      IUD     -           -           -          IUD
mnf_operation.operation                   -      IUD     -           -           -          IUD
mnf_operation.operation_type              -      IUD     -           -           -          IUD
mnf_proc_tech.proc_tech                   -      IUD     -           -           -          IUD
cmn_contractor.jur_person                 IUD    -       -           -           -          IUD
cmn_contractor.person                     IUD    -       -           -           -          IUD
cmn_department.department                 IUD    -       -           -           -          IUD
hrms_staffpos.staffpos                    IUD    -       -           -           -          IUD
adm_role.roles                            IUD    -       -           -           -          IUD
"

# The statement of an operation on a table: no row is changed (an update or
# delete names none; an insert is undone), but the server checks the right.
statement() { # OP TABLE[(COLUMN)]
  local t="${2%%(*}" col
  case "$2" in *\(*) col="${2#*(}"; col="${col%)}" ;; *) col=$(q "select quote_ident(attname) from pg_attribute where attrelid = '$t'::regclass and attnum > 0 and not attisdropped and attgenerated = '' order by attnum limit 1") ;; esac
  case "$1" in
    I) echo "insert into $t default values" ;;
    U) echo "update $t set $col = $col where false" ;;
    D) echo "delete from $t where false" ;;
  esac
}

# For a login, the verdict on each statement: allowed or refused (42501).
verdicts() { # LOGIN, statements on standard input (one a line, dollar-quoted)
  { cat <<'SQL'
create function pg_temp.verdict(stmt text) returns text language plpgsql as $$
begin
  begin
    execute stmt;
    raise exception using errcode = 'P0001', message = 'undone';
  exception
    when insufficient_privilege then return 'refused';
    when others then return 'allowed';   -- undone, or refused by a check: the right was there
  end;
end $$;
SQL
    while read -r s; do echo "select pg_temp.verdict(\$s\$$s\$s\$);"; done
  } | PGUSER="$1" PGPASSWORD=pass1 psql -X -q -At -v ON_ERROR_STOP=1 -f -
}

echo "# each job writes what its windows write, nothing else"
# the cases: operation and table, its statement, and the matrix's row
stmts=() names=() rows=()
while read -r tbl rest; do
  case "$tbl" in ''|\#*) continue ;; esac
  for op in I U D; do
    # a column row speaks of updates only
    case "$tbl" in *\(*) [ "$op" = U ] || continue ;; esac
    stmts+=("$(statement $op "$tbl")")
    names+=("$op $tbl")
    rows+=("$rest")
  done
done <<<"$MATRIX"
col=0
for j in $JOBS; do
  col=$((col + 1))
  mapfile -t got < <(printf '%s\n' "${stmts[@]}" | verdicts "t_job_${j}_$S")
  for i in "${!stmts[@]}"; do
    allowed=$(echo "${rows[$i]}" | awk -v c="$col" '{print $c}')
    case "$allowed" in *"${names[$i]:0:1}"*) expected=allowed ;; *) expected=refused ;; esac
    check "$j: ${names[$i]}" "$expected" "${got[$i]:-no answer}"
  done
done

echo "# every job reads everything"
for j in $JOBS; do
  check "$j reads every working table" "0" \
    "$(q "select count(*) from pg_tables where schemaname not in ('pg_catalog', 'information_schema', 'public')
            and schemaname not like 'cleared\_%' and schemaname <> 'melvix_adopted'
            and not has_table_privilege('t_job_${j}_$S', format('%I.%I', schemaname, tablename), 'SELECT')")"
done

echo "# a job that does not write a table locks no more of it than a reader"
# A table lock beyond ACCESS SHARE, or a row lock, would hold every other
# workstation's writes; the server allows them only with a write right (a
# row lock with the right to update one of its columns).
col=0
for j in $JOBS; do
  col=$((col + 1))
  [ "$j" = worker ] && continue
  lock_stmts=() lock_names=() lock_expected=()
  while read -r tbl rest; do
    case "$tbl" in ''|\#*|*\(*) continue ;; esac
    [ "$(echo "$rest" | awk -v c="$col" '{print $c}')" = "-" ] || continue
    lock_stmts+=("lock table $tbl in access share mode" "lock table $tbl in share mode"
                 "lock table $tbl in exclusive mode" "select 1 from $tbl limit 0 for update")
    lock_names+=("access share of $tbl" "share lock of $tbl" "exclusive lock of $tbl" "row lock of $tbl")
    # an update right on one column allows its rows to be locked, no more
    row_lock=refused
    grep -q "^$tbl(.* " <<<"$(awk -v c="$col" '$(c + 1) ~ /U/' <<<"$MATRIX")" && row_lock=allowed
    lock_expected+=(allowed refused refused "$row_lock")
  done <<<"$MATRIX"
  mapfile -t got < <(printf '%s\n' "${lock_stmts[@]}" | verdicts "t_job_${j}_$S")
  for i in "${!lock_stmts[@]}"; do
    check "$j: ${lock_names[$i]}" "${lock_expected[$i]}" "${got[$i]:-no answer}"
  done
done
check "a job locks what it writes (the check can tell)" "allowed" \
  "$(echo "lock table stk_stocks.stock_in in share mode" | verdicts "t_job_storekeeper_$S")"

echo "# giving jobs"
login=t_job_office_$S
# call | refusal (SQLSTATE; empty: done)
state_as() { PGUSER="$1" PGPASSWORD="$2" psql -X -q -At -v ON_ERROR_STOP=1 -v VERBOSITY=verbose -c "$3" 2>&1 \
  | sed -n 's/^ERROR:  \([0-9A-Z]\{5\}\): .*/\1/p' | head -1; }
while IFS='|' read -r name who password sql refusal; do
  check "$name" "$refusal" "$(state_as "$who" "$password" "select public.$sql")"
done <<EOF
a job of no such name is refused|admin|admin1|login_set_jobs('$login', array['boss'])|22023
the built-in account is given no job|admin|admin1|login_set_jobs('sys', array['office'])|22023
an unknown login is refused|admin|admin1|login_set_jobs('nobody', array['office'])|42704
a login of no administrator may not give jobs|$login|pass1|login_set_jobs('$login', array['office', 'planner'])|42501
the administrator gives two jobs|admin|admin1|login_set_jobs('$login', array['office', 'planner'])|
EOF
# every other administrator disabled for the length of one transaction
last_admin() {
  psql -X -q -At -v VERBOSITY=verbose 2>&1 <<SQL | sed -n 's/^ERROR:  \([0-9A-Z]\{5\}\): .*/\1/p'
begin;
select format('alter role %I nologin', rolname) from pg_roles
 where rolcanlogin and not rolsuper and rolname <> 'admin' and pg_has_role(oid, public.own_role('admin'), 'MEMBER') \\gexec
select public.login_set_jobs('admin', array['office']);
rollback;
SQL
}
check "the last administrator keeps the administrator's job" "22023" "$(last_admin)"
check "the login holds both, and no longer writes as a login without a job" "{office,planner}|false" \
  "$(q "select public.login_jobs('$login')::text || '|' || pg_has_role('$login', public.own_role('worker'), 'MEMBER')")"
check "given no job it writes as before the jobs again" "{}|true" \
  "$(state_as admin admin1 "select public.login_set_jobs('$login', '{}')")$(q "select public.login_jobs('$login')::text || '|' || pg_has_role('$login', public.own_role('worker'), 'MEMBER')")"
check "an administrator's job alone leaves the login writing as before" "{admin}|true" \
  "$(q "select public.login_set_jobs('$login', array['admin']); select public.login_jobs('$login')::text || '|' || pg_has_role('$login', public.own_role('worker'), 'MEMBER')" | tail -1)"
check "a new login holds no job" "{}|true" \
  "$(q "select public.login_jobs('t_job_worker_$S')::text || '|' || pg_has_role('t_job_worker_$S', public.own_role('worker'), 'MEMBER')")"
check "each login reads its own jobs" "{storekeeper}" "$(q_as t_job_storekeeper_$S pass1 "select public.my_jobs()")"
check "the demo logins hold the guide's jobs" \
  "admin:{admin,worker} econom:{accountant} guest:{worker} master:{worker} planner:{office,planner} smena:{shiftmaster} store:{storekeeper} sys:{worker}" \
  "$(for l in admin econom guest master planner smena store sys; do
       printf '%s:%s ' $l "$(q "select public.login_jobs('$l') || case when pg_has_role('$l', public.own_role('worker'), 'MEMBER') then array['worker'] else '{}' end")"
     done | sed 's/ $//')"
finish
