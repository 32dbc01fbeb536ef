#!/usr/bin/env bash
# The built-in account cannot take a site down, one login cannot take every
# connection, and a new password never reaches the server's log:
#   * sys broken by anyone who has the program (its password, its role
#     settings) or by a hand at psql (a role of this database) is repaired
#     by the administrator's melvix-erp --login-repair: sys logs in again and
#     saves;
#   * the password box's code switched off: sys cannot connect to this
#     database, but still to another one; working logins go on;
#   * a login at its connection limit leaves the administrator able to log
#     in, see its sessions and end them;
#   * only this database's administrators may do any of it;
#   * a refused login_add or login_password from the program leaves the
#     password nowhere in the server's log.
# The built-in account belongs to the whole server: this test runs alone
# and leaves sys as it found it.
. "$(dirname "$0")/lib.sh"
PROG="${MELVIX_PROGRAM:?the built program (ctest sets MELVIX_PROGRAM)}"
use_copy
S=$$
NEW=t_site_$S
OTHER=t_site_other_$S
LOG="$MELVIX_TEST_DB_DIR/server.log"
SLEEPERS=()
cleanup() {
  for p in "${SLEEPERS[@]}"; do kill "$p" 2>/dev/null; done
  psql -X -q -d postgres -c "alter role sys reset all" -c "alter role sys login password 'wadrelu'" >/dev/null 2>&1
  psql -X -q -c "alter role sys connection limit $(q "select public.builtin_default_limit()")" >/dev/null 2>&1
  psql -X -q -c "alter role sys in database \"$COPY_DB\" reset all" >/dev/null 2>&1
  psql -X -q -d postgres -c "alter role guest connection limit -1" >/dev/null 2>&1
  # the copy shares the test database's roles: sys keeps its working ones
  psql -X -q -c "grant $(own_role user), $(own_role worker) to sys" >/dev/null 2>&1
  dropdb --if-exists "$COPY_DB"
  dropdb --if-exists "$OTHER"
  psql -X -q -d postgres -c "drop role if exists $NEW" 2>/dev/null
}
trap cleanup EXIT

# As an installation leaves a database: only its working role connects.
q "revoke all on database \"$COPY_DB\" from public;
   grant connect, temporary on database \"$COPY_DB\" to $(own_role user)" >/dev/null

ADMIN_DB="host=$PGHOST port=$PGPORT dbname=$COPY_DB user=admin password=admin1"
# The program's command line as the demo administrator; output and exit status.
cli() { "$PROG" "$@" --db "$ADMIN_DB" 2>&1; echo "exit $?"; }
# What sys sees when it starts work: the build stamp table by its plain
# name (as the program reads it), a saved change, whether it administers.
sys_works() { # [DB]
  PGDATABASE="${1:-$COPY_DB}" PGUSER=sys PGPASSWORD=wadrelu psql -X -q -At -v ON_ERROR_STOP=1 \
    -c "select count(*) from ver" \
    -c "update cmn_department.department set s_description = s_description where id = 1" \
    -c "select pg_has_role('$(own_role admin)', 'MEMBER')" 2>&1 | tr '\n' '|'
}
WORKS="1|f|"
# SQLSTATE of SQL run as LOGIN (empty when it succeeds).
state_as() { # LOGIN PASSWORD SQL
  PGUSER="$1" PGPASSWORD="$2" psql -X -q -At -v ON_ERROR_STOP=1 -v VERBOSITY=verbose -c "$3" 2>&1 \
    | sed -n 's/^ERROR:  \([0-9A-Z]\{5\}\): .*/\1/p' | head -1
}
connects() { # LOGIN PASSWORD [DB]
  local out
  out=$(PGDATABASE="${3:-$COPY_DB}" PGUSER="$1" PGPASSWORD="$2" psql -X -q -At -c "select 'yes'" 2>&1)
  case "$out" in
    yes) echo yes ;;
    *"permission denied for database"*) echo "no right" ;;
    *"too many connections"*) echo "limit" ;;
    *"password authentication failed"*) echo "password" ;;
    *) echo "$out" ;;
  esac
}
# A session of LOGIN that stays connected (sleeping) until killed.
sleeper() { # LOGIN PASSWORD
  PGUSER="$1" PGPASSWORD="$2" psql -X -q -At -c "select pg_sleep(120)" >/dev/null 2>&1 &
  SLEEPERS+=($!)
}
sessions_of() { q "select count(*) from pg_stat_activity where usename = '$1' and datname = '$COPY_DB'"; }
wait_sessions() { # LOGIN N: until LOGIN has N sessions here (5 s at most)
  for _ in $(seq 50); do [ "$(sessions_of "$1")" = "$2" ] && return; sleep 0.1; done
}

check "sys works before anything is done to it" "$WORKS" "$(sys_works)"

echo "# broken by anyone, repaired by the administrator"
# who | statement | what sys then sees instead of working
while IFS='|' read -r who sql symptom; do
  [ -z "$who" ] && continue
  sql="${sql//@DB@/$COPY_DB}"
  sql="${sql//@ADMIN@/$(own_role admin)}"
  if [ "$who" = sys ]; then
    PGUSER=sys PGPASSWORD=wadrelu psql -X -q -c "$sql" >/dev/null 2>&1
  else
    psql -X -q -c "$sql" >/dev/null 2>&1
  fi
  broken=$(sys_works)
  case "$broken" in *"$symptom"*) echo "ok   - broken: $sql" ;;
    *) echo "FAIL - broken: $sql"; echo "       expected: $symptom"; echo "       actual:   $broken"; FAILED=$((FAILED + 1)) ;;
  esac
  out=$(cli --login-repair)
  case "$out" in "Встроенная учётная запись sys восстановлена:"*"exit 0") echo "ok   - repaired" ;;
    *) echo "FAIL - repair: $out"; FAILED=$((FAILED + 1)) ;;
  esac
  check "after the repair sys logs in and saves ($sql)" "$WORKS" "$(sys_works)"
done <<'CASES'
sys|alter role sys password 'stolen'|password authentication failed
sys|alter role sys set search_path = nowhere|relation "ver" does not exist
sys|alter role sys set default_transaction_read_only = on|read-only transaction
sys|alter role sys in database "@DB@" set default_transaction_read_only = on|read-only transaction
postgres|grant "@ADMIN@" to sys|1|t|
postgres|alter role sys nologin|is not permitted to log in
CASES
check "the repair names the settings it removed" "t" \
  "$(PGUSER=sys PGPASSWORD=wadrelu psql -X -q -c "alter role sys set search_path = nowhere" >/dev/null 2>&1
     out=$(cli --login-repair); [[ "$out" == *"сняты настройки (search_path=nowhere)"* ]] && echo t || echo "$out")"

echo "# the password box's code switched off"
# Another database of the server that anyone may connect to.
createdb "$OTHER"
sleeper sys wadrelu
wait_sessions sys 1
out=$(cli --builtin-login off)
check "switched off" "t" "$([[ "$out" == "Вход по коду программы в эту базу выключен"*"завершено сеансов: 1"*"exit 0" ]] && echo t || echo "$out")"
check "its session here has ended" "0" "$(sessions_of sys)"
check "sys cannot connect here" "no right" "$(connects sys wadrelu)"
check "but still to another database" "yes" "$(connects sys wadrelu "$OTHER")"
check "working logins and the administrator connect" "yes|yes" "$(connects guest guest1)|$(connects admin admin1)"
check "the state says so" "f|f" "$(q "select builtin_login, can_connect from public.builtin_account_state()")"
out=$(cli --login-repair)
check "a repair keeps it off" "t|no right" \
  "$([[ "$out" == *"вход по коду программы в эту базу остаётся выключенным"*"exit 0" ]] && echo t || echo "$out")|$(connects sys wadrelu)"
out=$(cli --builtin-login on)
check "switched on again" "t|yes|t|t" \
  "$([[ "$out" == "Вход по коду программы в эту базу включён"*"exit 0" ]] && echo t || echo "$out")|$(connects sys wadrelu)|$(q "select builtin_login and can_connect from public.builtin_account_state()")|$([ "$(sys_works)" = "$WORKS" ] && echo t)"

echo "# connection limits and sessions"
check "the built-in account's limit leaves five slots" "t" \
  "$(q "select rolconnlimit = public.connection_slots() - 5 from pg_roles where rolname = 'sys'")"
out=$(cli --login-repair --limit 40)
check "a repair sizes the built-in account's limit when asked" "t|40" \
  "$([[ "$out" == *"подключений не больше 40"*"exit 0" ]] && echo t || echo "$out")|$(q "select rolconnlimit from pg_roles where rolname = 'sys'")"
check "and so does --login-limit" "exit 0" "$(cli --login-limit sys "$(q "select public.builtin_default_limit()")" | tail -1)"
out=$(MELVIX_LOGIN_PASSWORD="new-$S" cli --login-add "$NEW")
check "a new login gets the default limit" "3|yes" "$(q "select rolconnlimit from pg_roles where rolname = '$NEW'")|$(connects "$NEW" "new-$S")"
# limit | accepted (exit status)
while IFS='|' read -r limit expected; do
  check "--login-limit guest $limit" "$expected" "$(cli --login-limit guest "$limit" | tail -1)"
done <<CASES
0|exit 1
-1|exit 1
$(q "select public.connection_slots()")|exit 1
$(q "select public.connection_slots() - 1")|exit 0
2|exit 0
CASES
check "guest may hold 2 connections" "2" "$(q "select rolconnlimit from pg_roles where rolname = 'guest'")"
sleeper guest guest1
sleeper guest guest1
wait_sessions guest 2
check "a third is refused" "limit" "$(connects guest guest1)"
check "the administrator still logs in" "yes" "$(connects admin admin1)"
out=$(cli --login-sessions)
check "it sees guest's two sessions and its own" "2|1" \
  "$(grep -c '^guest ' <<<"$out")|$(grep -c '^admin .*(этот сеанс)' <<<"$out")"
out=$(cli --login-end guest)
check "and ends them" "Логин guest: завершено сеансов: 2.|exit 0" "$(tr '\n' '|' <<<"$out" | sed 's/|$//')"
check "guest's connections are free" "0|yes" "$(sessions_of guest)|$(connects guest guest1)"
sleeper admin admin1
wait_sessions admin 1
check "ending one's own login keeps the calling session" "1|still here" \
  "$(PGUSER=admin PGPASSWORD=admin1 psql -X -q -At -c "select public.login_end('admin')" -c "select 'still here'" 2>&1 | tr '\n' '|' | sed 's/|$//')"
check "superusers' sessions are not the database's to end" "42501" "$(state_as admin admin1 "select public.login_end('$PGUSER')")"

echo "# only this database's administrators"
for who in "guest guest1" "sys wadrelu" "planner planner1"; do
  set -- $who
  while read -r sql; do
    [ -z "$sql" ] && continue
    check "$1: $sql" "42501" "$(state_as "$1" "$2" "$sql")"
  done <<'SQL'
select public.login_repair()
select public.builtin_login_set(false)
select public.login_set_limit('guest', 5)
select * from public.login_sessions()
select public.login_end('admin')
SQL
done

echo "# passwords never in the server's log"
check "the test server logs to its server.log" "off|stderr" "$(q "show logging_collector")|$(q "show log_destination")"
SECRET="Secret-$S-pw"
out=$(MELVIX_LOGIN_PASSWORD="$SECRET" cli --login-add master)
check "a refused login_add" "t" "$([[ "$out" == *'Логин "master" уже есть'*"exit 1" ]] && echo t || echo "$out")"
out=$(MELVIX_LOGIN_PASSWORD="$SECRET" cli --login-password "nobody_$S")
check "a refused login_password" "t" "$([[ "$out" == *"Логина \"nobody_$S\" в системе нет"*"exit 1" ]] && echo t || echo "$out")"
check "the refused statements are in the log, with a hash" "t" \
  "$(grep -q "login_add('master', 'SCRAM-SHA-256\\$" "$LOG" && grep -q "login_password('nobody_$S', 'SCRAM-SHA-256\\$" "$LOG" && echo t)"
check "the password is not" "0" "$(grep -c -- "$SECRET" "$LOG")"
check "a plain password from psql is still checked" "Пароль должен быть не короче 4 знаков|Такой пароль сервер принял бы за хеш md5: выберите другой" \
  "$(PGUSER=admin PGPASSWORD=admin1 psql -X -q -At -c "select public.login_add('t_short_$S', 'abc')" 2>&1 | sed -n 's/^ERROR:  //p')|$(PGUSER=admin PGPASSWORD=admin1 psql -X -q -At -c "select public.login_password('guest', 'md5$(printf '%032d' 0)')" 2>&1 | sed -n 's/^ERROR:  //p')"
check "the built-in account takes no other password" "t" \
  "$(out=$(MELVIX_LOGIN_PASSWORD=wadrelu cli --login-password sys); [[ "$out" == *"melvix-erp --login-repair"*"exit 1" ]] && echo t || echo "$out")"

finish
