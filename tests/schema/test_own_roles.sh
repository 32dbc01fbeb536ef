#!/usr/bin/env bash
# Two databases of the system on one server, each installed by
# melvix-erp --db-install: each has roles of its own, and neither's
# administrator, logins or failed installation gives any right in the
# other; --login-disable of a database's last own administrator is refused
# whatever administrators the other has.
. "$(dirname "$0")/lib.sh"
. "$TESTS_DIR/../../scripts/lib/db.sh"
PROG="${MELVIX_PROGRAM:?the built program (ctest sets MELVIX_PROGRAM)}"
DB_DIR="$MELVIX_TEST_DB_DIR" DB_PORT="$PGPORT"
S=$$
A=t_own_a_$S B=t_own_b_$S HALF=t_own_half_$S TAKEN=t_own_taken_$S
BOSS_A=boss_a_$S BOSS_B=boss_b_$S BOTH=both_$S
trap 'for d in $A $B $HALF $TAKEN; do drop_db_and_roles $d; done
      for r in $BOSS_A $BOSS_B $BOTH; do psql -X -q -c "drop role if exists $r" 2>/dev/null; done' EXIT
conn() { echo "host=$PGHOST port=$PGPORT user=$PGUSER dbname=$1"; }
install() { MELVIX_ADMIN_PASSWORD=boss1 "$PROG" --db-install "$(conn "$1")" --admin "$2" >/dev/null 2>&1; }
# SQLSTATE of the first error of SQL run as LOGIN on DB (empty when it succeeds).
state_on() { # DB LOGIN PASSWORD SQL
  PGDATABASE="$1" PGUSER="$2" PGPASSWORD="$3" psql -X -q -At -v ON_ERROR_STOP=1 -v VERBOSITY=verbose -c "$4" 2>&1 \
    | sed -n 's/^ERROR:  \([0-9A-Z]\{5\}\): .*/\1/p' | head -1
}
# Whether LOGIN may connect to DB: "yes", or "refused" (no CONNECT there).
connects() { # DB LOGIN PASSWORD
  local out
  out=$(PGDATABASE="$1" PGUSER="$2" PGPASSWORD="$3" psql -X -q -At -c "select 'yes'" 2>&1)
  case "$out" in yes) echo yes ;; *"permission denied for database"*) echo refused ;; *) echo "$out" ;; esac
}

check "database A installed" "0" "$(install $A $BOSS_A; echo $?)"
check "database B installed" "0" "$(install $B $BOSS_B; echo $?)"
check "each has its own roles, named after it" "${A}_admin|${B}_admin" \
  "$(PGDATABASE=$A q "select public.own_role('admin')")|$(PGDATABASE=$B q "select public.own_role('admin')")"

echo "# neither's administrator has a right in the other"
check "each administrator connects to its own database only" "yes|refused|yes|refused" \
  "$(connects $A $BOSS_A boss1)|$(connects $B $BOSS_A boss1)|$(connects $B $BOSS_B boss1)|$(connects $A $BOSS_B boss1)"
# database | login | statement | SQLSTATE (42704: no such login of this database)
while IFS='|' read -r db login sql expected; do
  check "$login on $db: $sql" "$expected" "$(state_on "$db" "$login" boss1 "$sql")"
done <<EOF
$A|$BOSS_A|select public.cleared_copies()|
$B|$BOSS_B|select public.login_disable('$BOSS_A')|42704
$B|$BOSS_B|select public.login_password('$BOSS_A', 'taken1')|42704
EOF
check "B's administrator is no administrator of A" "false|false" \
  "$(PGDATABASE=$A q "select pg_has_role('$BOSS_B', public.own_role('admin'), 'MEMBER')::text || '|' || has_database_privilege('$BOSS_B', current_database(), 'CONNECT')")"

echo "# the last own administrator"
out=$(MELVIX_LOGIN_PASSWORD=x "$PROG" --login-disable $BOSS_A --db "$(conn $A) user=$BOSS_A password=boss1" 2>&1); rc=$?
check "--login-disable of A's only administrator is refused, B's administrator not counted" "1|1" \
  "$rc|$(echo "$out" | grep -c 'последний администратор')"
check "and A's administrator still logs in" "$BOSS_A" "$(PGDATABASE=$A q_as $BOSS_A boss1 "select current_user")"

echo "# a login of both databases"
PGDATABASE=$A q "select public.login_add('$BOTH', 'both1')" >/dev/null
PGDATABASE=$B q "do \$\$ begin execute format('grant %I to $BOTH', public.own_role('user')); end \$\$" >/dev/null
check "A's administrator may not set its password" "42501" \
  "$(state_on $A $BOSS_A boss1 "select public.login_password('$BOTH', 'mine1')")"
check "A's administrator disables it in A" "" "$(state_on $A $BOSS_A boss1 "select public.login_disable('$BOTH')")"
check "it works in B still, no longer in A" "yes|refused" "$(connects $B $BOTH both1)|$(connects $A $BOTH both1)"

echo "# an installation of another database stopped halfway"
createdb "$HALF"
db_migrate "$HALF" 4 >/dev/null   # as killed after 0004: sys in the shared administrator role
check "the stopped installation left sys in the shared administrator role" "t" \
  "$(q "select pg_has_role('sys', 'melvix_admin', 'MEMBER')")"
for f in "clear_database()" "login_add('x_$S', 'pass1')" "login_disable('$BOSS_A')"; do
  check "sys still may not run $f in A" "42501" "$(state_on $A sys wadrelu "select public.$f")"
done
check "nor take A's administrator role" "42501" "$(state_on $A sys wadrelu "set role ${A}_admin")"
PGDATABASE=$HALF q "revoke melvix_admin from sys" >/dev/null

echo "# a role of the name a database would get is not taken over"
psql -X -q -c "create role ${TAKEN}_owner login password 'taken1'" >/dev/null
out=$(install $TAKEN $BOSS_A 2>&1); rc=$?
# (the installation is one transaction: the database it made is dropped again)
check "the installation is refused, the database it made dropped" "1|0" \
  "$rc|$(q "select count(*) from pg_database where datname = '$TAKEN'")"
check "and the role got nothing of it" "0" \
  "$(q "select count(*) from pg_shdepend where refobjid = '${TAKEN}_owner'::regrole")"

echo "# role names fit the server's 63 bytes and stay apart"
# database name | kind | expected name, or its length and whether it differs from the row above
long63=$(printf 'd%.0s' {1..63})
while IFS='|' read -r name db kind expected; do
  check "$name" "$expected" "$(q "select public.own_role_name('$db', '$kind')")"
done <<EOF
a short name gets the kind after it|erp|admin|erp_admin
a Cyrillic name, too|завод|user|завод_user
EOF
check "a name too long is cut to 63 bytes, the kind kept" "63|t" \
  "$(q "select octet_length(public.own_role_name('$long63', 'storekeeper'))")|$(q "select public.own_role_name('$long63', 'storekeeper') like 'ddd%\_storekeeper'")"
check "a Cyrillic name too long is cut at whole characters" "63|t" \
  "$(q "select octet_length(public.own_role_name(repeat('ж', 40), 'admin'))")|$(q "select public.own_role_name(repeat('ж', 40), 'admin') like repeat('ж', 24) || '\_%\_admin'")"
check "two long names of the same beginning get different roles" "f" \
  "$(q "select public.own_role_name('${long63}', 'admin') = public.own_role_name('${long63:1}x', 'admin')")"
finish
