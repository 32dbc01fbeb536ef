#!/usr/bin/env bash
# scripts/db-backup and scripts/db-restore on a site's own server: a cluster
# made by initdb with a superuser password (not scripts/db-up's), the schema
# installed by the program, the scripts pointed at it by a connection string
# whose password is in a .pgpass file. Backups are owner-only and checked;
# restores to a moment, of the restored cluster's own later work, and of
# dumps (onto the same and onto a new server) give the rows, owners and
# rights of the installation, so the administrator can clear and upgrade the
# copy; a moment past the archive is refused at once; an archive that fills
# up fails the backup loudly and is not stuck once there is room again.
. "$(dirname "$0")/lib.sh"
ROOT="$(cd "$TESTS_DIR/../.." && pwd)"
. "$ROOT/scripts/lib/db.sh"
PROG="${MELVIX_PROGRAM:?the built program (ctest sets MELVIX_PROGRAM)}"
first_port=$((${PGPORT:-5432} + 31))
unset PGHOST PGPORT PGUSER PGPASSWORD PGDATABASE PGSERVICE
work="$(mktemp -d "${TMPDIR:-/tmp}/melvix-site.XXXXXX")"
chmod 755 "$work"
# the clusters run as the owner account of scripts/lib/db.sh (postgres as root)
owned_dir() { mkdir -m 700 "$1" && { ! db_is_root || chown postgres "$1"; }; }
owned_dir "$work/sockets"
export MELVIX_BACKUP_DIR="$work/backup" MELVIX_ARCHIVE_WAIT=20 PGPASSFILE="$work/pgpass" MELVIX_DB_DIR="$work/none" \
  MELVIX_BACKUP_NOSYNC=1
superpass="site$$pass"
printf '%s\n' "localhost:*:*:postgres:$superpass" >"$PGPASSFILE"
chmod 600 "$PGPASSFILE"

pgctl() { db_as_owner "$PG_BIN/pg_ctl" "$@"; }
clusters=()
cleanup() {
  local d
  for d in "${clusters[@]}"; do pgctl -D "$d" -m immediate stop >/dev/null 2>&1; done
  mountpoint -q "$work/small" && umount "$work/small"
  rm -rf "$work"
}
trap cleanup EXIT
free_port() { local p=$1; while (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; do p=$((p + 1)); done; echo "$p"; }

# A cluster the way a site makes one: initdb with a superuser password,
# password logins only, listening on localhost.
new_cluster() { # DIR PORT
  owned_dir "$1"
  printf '%s\n' "$superpass" >"$1.pw"
  ! db_is_root || chown postgres "$1.pw"
  db_as_owner "$PG_BIN/initdb" -D "$1" -U postgres --pwfile="$1.pw" -A scram-sha-256 \
    -E UTF8 --locale=C.UTF-8 --no-sync >/dev/null || { echo "initdb failed"; exit 1; }
  rm -f "$1.pw"
  cat >>"$1/postgresql.conf" <<CONF
port = $2
listen_addresses = 'localhost'
unix_socket_directories = '$work/sockets'
fsync = off
CONF
  pgctl -D "$1" -l "$1/server.log" -w start >/dev/null || { cat "$1/server.log"; exit 1; }
  clusters+=("$1")
}
conn() { echo "host=localhost port=$1 user=postgres"; }
# psql on PORT's database DB, as the superuser or as LOGIN with PASSWORD
sql() { psql -X -q -At -v ON_ERROR_STOP=1 -d "$(conn "$1") dbname=$2" -c "$3"; }
sql_as() { PGPASSWORD="$4" psql -X -q -At -v ON_ERROR_STOP=1 -d "host=localhost port=$1 user='$3' dbname=$2" -c "$5"; }
# who owns what and who may do what in a database, in one text (a right
# list left empty means the owner's rights alone, as written out)
owners() { # PORT DB
  sql "$1" "$2" "select string_agg(x, E'\n' order by x) from (
    select format('%s %s %s %s', c.relkind, c.oid::regclass, pg_get_userbyid(c.relowner),
                  coalesce(c.relacl, acldefault(case c.relkind when 'S' then 's' else 'r' end::\"char\", c.relowner))) x
      from pg_class c join pg_namespace n on n.oid = c.relnamespace
     where n.nspname !~ '^pg_' and n.nspname <> 'information_schema' and c.relkind in ('r', 'v', 'S', 'm', 'p')
    union all select format('f %s %s %s', p.oid::regprocedure, pg_get_userbyid(p.proowner),
                            coalesce(p.proacl, acldefault('f'::\"char\", p.proowner)))
      from pg_proc p join pg_namespace n on n.oid = p.pronamespace
     where n.nspname !~ '^pg_' and n.nspname <> 'information_schema'
    union all select format('n %s %s %s', nspname, pg_get_userbyid(nspowner), coalesce(nspacl, acldefault('n'::\"char\", nspowner)))
      from pg_namespace where nspname !~ '^pg_' and nspname <> 'information_schema'
    union all select format('database %s %s', pg_get_userbyid(datdba), coalesce(datacl, acldefault('d'::\"char\", datdba)))
      from pg_database where datname = current_database()
    union all select format('settings %s', setconfig) from pg_db_role_setting
     where setdatabase = (select oid from pg_database where datname = current_database())) s"
}
now() { sql "$1" postgres "select to_char(clock_timestamp(), 'YYYY-MM-DD HH24:MI:SS.US TZH')"; }

port=$(free_port "$first_port")
site="$work/site"
new_cluster "$site" "$port"
S="$(conn "$port")"
MELVIX_ADMIN_PASSWORD=ivpass1 "$PROG" --db-install "$S dbname=melvix_erp" --admin ivanov --demo >/dev/null 2>&1 \
  || { echo "installing the schema failed"; exit 1; }
backup() { "$ROOT/scripts/db-backup" --server "$S dbname=melvix_erp" "$@" 2>&1; }
# a login of another database of the server, which is none of this one's
sql "$port" postgres "create role t_elsewhere login password 'x1'" >/dev/null
sql "$port" postgres "create database t_elsewhere owner t_elsewhere" >/dev/null
# a login whose name needs quotes, with a note of several lines, in the
# administrator's roles
sql "$port" postgres "create role \"Petrov Ivan\" login password 'pe1';
  comment on role \"Petrov Ivan\" is E'Склад;\nвторая смена'" >/dev/null
sql "$port" postgres "do \$\$ declare r name; begin
  for r in select b.rolname from pg_auth_members m join pg_roles b on b.oid = m.roleid where m.member = 'ivanov'::regrole loop
    execute format('grant %I to %I', r, 'Petrov Ivan');
  end loop; end \$\$" >/dev/null
count() { sql "$1" "${2:-melvix_erp}" "select count(*) from accounts_dep.fatigue"; }
shifts() { sql "$1" "${2:-melvix_erp}" "select count(*) from accounts_dep.smena"; }
add_row() { sql "$1" melvix_erp "insert into accounts_dep.fatigue (id_p, id_o, id_nom, d_date, i_mnth, i_year, cnt, price)
                                 values (1, 7777, 1, current_date, 1, 2026, 5, 100)" >/dev/null; }

echo "# backups of a server of the site's own"
out=$(backup); rc=$?
check "the first run switches archiving on, takes the backup, and fails until the server is restarted" \
  "1|1|1" "$rc|$(echo "$out" | grep -c 'перезапустите сервер')|$(ls "$MELVIX_BACKUP_DIR"/dumps/*.dump | wc -l)"
pgctl -D "$site" -w restart >/dev/null
out=$(backup); rc=$?
check "after the restart a backup succeeds" "0" "$rc"
[ "$rc" = 0 ] || echo "$out" | sed 's/^/    | /'
check "the WAL archive is on the server's side, filled by the server" "on|$(db_os_owner)" \
  "$(sql "$port" postgres "show archive_mode")|$(stat -c %U "$(ls -d "$MELVIX_BACKUP_DIR"/wal/0* | head -n 1)")"
check "dumps and the logins beside them are readable by their owner only, folders open to it only" \
  "600|700 700 700 700" \
  "$(stat -c %a "$MELVIX_BACKUP_DIR"/dumps/* | sort -u | paste -sd' ')|$(stat -c %a "$MELVIX_BACKUP_DIR" "$MELVIX_BACKUP_DIR"/{base,dumps,wal} | paste -sd' ')"
globals=$(ls "$MELVIX_BACKUP_DIR"/dumps/*.globals.sql | tail -n 1)
memberships=$(sql "$port" postgres "select 'GRANT ' || quote_ident(r.rolname) || ' TO ivanov'
                                     from pg_auth_members m join pg_roles r on r.oid = m.roleid where m.member = 'ivanov'::regrole" | sort)
check "the logins of the database are saved, with their passwords and roles; the server's own and other databases' are not" \
  "1|$memberships|0|0" \
  "$(grep -c "^ALTER ROLE ivanov WITH .* PASSWORD 'SCRAM" "$globals")|$(sed -n 's/^\(GRANT .* TO ivanov\) GRANTED BY .*/\1/p' "$globals" | sort)|$(grep -c 'ROLE postgres' "$globals")|$(grep -c 't_elsewhere' "$globals")"
printf '[site]\nhost=localhost\nport=%s\nuser=postgres\n' "$port" >"$work/services"
out=$(PGSERVICEFILE="$work/services" "$ROOT/scripts/db-backup" --check --server "service=site" 2>&1); rc=$?
check "--check (through a service entry) tells when the last base backup and WAL file were" "0|1|1" \
  "$rc|$(echo "$out" | grep -c '^Последняя базовая копия: ')|$(echo "$out" | grep -c '^Последний файл WAL в архиве: ')"
# refusals: what is wrong | command | what the message says
while IFS='|' read -r what cmd says; do
  out=$(eval "$cmd" 2>&1); rc=$?
  check "$what: exit 1, saying so" "1|1" "$rc|$(echo "$out" | grep -c "$says")"
done <<'EOF'
a wrong password|"$ROOT/scripts/db-backup" --server "$S password=wrong dbname=melvix_erp"|нет подключения к серверу
a login that is no superuser|PGPASSWORD=ivpass1 "$ROOT/scripts/db-backup" --server "host=localhost port=$port user=ivanov dbname=melvix_erp"|не суперпользователь
a database the server lacks|"$ROOT/scripts/db-backup" --server "$S dbname=nothing_here"|нет базы nothing_here
a base backup older than allowed (--check)|MELVIX_BACKUP_MAX_AGE=0 "$ROOT/scripts/db-backup" --check --server "$S dbname=melvix_erp"|Последней базовой копии больше 0 ч
a moment before the first base backup|"$ROOT/scripts/db-restore" --time '2001-01-01 00:00:00' --to "$work/never" --port 1 --server "$S"|нет базовой копии, сделанной раньше
EOF
out=$("$ROOT/scripts/db-backup" --verify 2>&1); rc=$?
check "--verify restores the newest base backup and finds the rows counted at its moment" "0|1" \
  "$rc|$(echo "$out" | grep -c 'проверена')"
newest=$(ls -d "$MELVIX_BACKUP_DIR"/base/*/ | tail -n 1)
info="${newest%/}.info"
cp "$info" "$work/info"
sed -i 's/^table accounts_dep.fatigue .*/table accounts_dep.fatigue 999/' "$info"
out=$("$ROOT/scripts/db-backup" --verify 2>&1); rc=$?
check "--verify fails and names a table whose rows differ" "1|1" "$rc|$(echo "$out" | grep -c 'accounts_dep.fatigue: было строк 999')"
cp "$work/info" "$info"

echo "# a restore to a moment"
entries=$(count "$port")
add_row "$port"
sleep 1.1
moment=$(now "$port")
sleep 1.1
sql "$port" melvix_erp "delete from accounts_dep.fatigue" >/dev/null
rport=$(free_port $((port + 1)))
restored="$work/restored"
out=$("$ROOT/scripts/db-restore" --time "$moment" --to "$restored" --port "$rport" --server "$S" 2>&1); rc=$?
clusters+=("$restored")
echo "$out" | sed 's/^/    | /'
check "the rows of the moment are back, on a new writable server" "0|$((entries + 1))|f" \
  "$rc|$(count "$rport")|$(sql "$rport" postgres "select pg_is_in_recovery()")"
check "its tables, functions and rights are the installation's" "$(owners "$port" melvix_erp)" "$(owners "$rport" melvix_erp)"
check "its administrator clears the database there" "1|0" \
  "$(sql_as "$rport" melvix_erp ivanov ivpass1 "select public.clear_database()" | grep -c '^cleared_')|$(shifts "$rport")"
newb=$(ls -d "$MELVIX_BACKUP_DIR"/restored-*/ | tail -n 1)
newb="${newb%/}"
check "it archives into a folder of its own, where it has its first base backup" "on|1" \
  "$(sql "$rport" postgres "show archive_mode")|$(ls -d "$newb"/base/*/ | wc -l)"

echo "# work done on the restored server can be restored too"
add_row "$rport"
# (a time reaches a transaction once a later one is archived)
sql "$rport" melvix_erp "create table public.t_later ()" >/dev/null
t0=$(date +%s)
out=$(MELVIX_BACKUP_DIR="$newb" "$ROOT/scripts/db-restore" --time "$(date -d '+1 hour' '+%Y-%m-%d %H:%M:%S%z')" \
  --to "$work/again" --port "$((rport + 1))" --server "$(conn "$rport")" 2>&1); rc=$?
last=$(echo "$out" | sed -n 's/.*доходит архив WAL: \([0-9-]* [0-9:.]*[+-][0-9]*\).*/\1/p')
check "a moment past the archive is refused at once, naming the last one it reaches" "1|1|1|" \
  "$rc|$(echo "$out" | grep -c 'позже последнего')|$(($(date +%s) - t0 < 15))|$(ls -d "$work/again" 2>/dev/null)"
aport=$(free_port $((rport + 1)))
out=$(MELVIX_BACKUP_DIR="$newb" "$ROOT/scripts/db-restore" --time "$last" --to "$work/again" --port "$aport" 2>&1); rc=$?
clusters+=("$work/again")
[ "$rc" = 0 ] || echo "$out" | sed 's/^/    | /'
check "that moment restores, with the row written on the restored server" "0|$((entries + 2))" "$rc|$(count "$aport")"

echo "# restoring a dump"
dump=$(ls "$MELVIX_BACKUP_DIR"/dumps/melvix_erp-*.dump | tail -n 1)
out=$("$ROOT/scripts/db-restore" --dump "$dump" --db from_dump --server "$S" 2>&1); rc=$?
[ "$rc" = 0 ] || echo "$out" | sed 's/^/    | /'
check "a dump restores into a new database with the rows of its moment" "0|$((entries))" "$rc|$(count "$port" from_dump)"
check "its tables, functions, rights and settings are the installation's" "$(owners "$port" melvix_erp)" "$(owners "$port" from_dump)"
check "its administrator clears it" "1|0" \
  "$(sql_as "$port" from_dump ivanov ivpass1 "select public.clear_database()" | grep -c '^cleared_')|$(shifts "$port" from_dump)"
check "restoring over an existing database is refused" "1" \
  "$("$ROOT/scripts/db-restore" --dump "$dump" --db from_dump --server "$S" >/dev/null 2>&1; echo $?)"

# an older version, dumped by pg_dump alone (no roles file beside it)
db_psql() { local db="$1"; shift; psql -X -q -d "$S dbname=$db" -v ON_ERROR_STOP=1 "$@"; }
sql "$port" postgres "create database old_site" >/dev/null
db_migrate old_site 3 >/dev/null
pg_dump -Fc -d "$S dbname=old_site" -f "$work/old.dump"
out=$("$ROOT/scripts/db-restore" --dump "$work/old.dump" --db old_copy --server "$S" 2>&1); rc=$?
[ "$rc" = 0 ] || echo "$out" | sed 's/^/    | /'
"$PROG" --db-install "$S dbname=old_copy" >"$work/upgrade.log" 2>&1; up=$?
[ "$up" = 0 ] || sed 's/^/    | /' "$work/upgrade.log"
check "an older dump restored is upgraded by the installer" "0|0|$(sql "$port" melvix_erp "select max(version) from public.schema_version")" \
  "$rc|$up|$(sql "$port" old_copy "select max(version) from public.schema_version")"

echo "# a dump onto a new server: the logins come along, all or nothing"
port2=$(free_port $((aport + 1)))
new_cluster "$work/other" "$port2"
# somebody else's login there, named as one of the dump's
stranger=$(sql "$port" postgres "select rolname from pg_roles r where rolcanlogin and rolname ~ '^[a-z]+$'
  and rolname not in ('ivanov', 'postgres') and exists (select 1 from pg_auth_members m where m.member = r.oid)
  order by 1 limit 1")
grep -q "^CREATE ROLE $stranger;" "$globals" || { echo "no login of the dump to stand for a stranger"; exit 1; }
sql "$port2" postgres "create role $stranger login password 'other1'" >/dev/null
roles2() { sql "$port2" postgres "select string_agg(rolname, ',' order by rolname) from pg_roles where rolname !~ '^pg_'"; }
before=$(roles2)
cp "$dump" "$work/half.dump"
truncate -s $(($(stat -c %s "$dump") / 2)) "$work/half.dump"
cp "$globals" "$work/half.globals.sql"
out=$("$ROOT/scripts/db-restore" --dump "$work/half.dump" --db melvix_erp --server "$(conn "$port2")" 2>&1); rc=$?
check "a broken dump leaves neither the database nor the logins it created" "1|0|$before" \
  "$rc|$(sql "$port2" postgres "select count(*) from pg_database where datname = 'melvix_erp'")|$(roles2)"
out=$("$ROOT/scripts/db-restore" --dump "$dump" --db melvix_erp --server "$(conn "$port2")" 2>&1); rc=$?
[ "$rc" = 0 ] || echo "$out" | sed 's/^/    | /'
check "the whole dump restores there with its logins" "0|$entries|ivanov|Petrov Ivan" \
  "$rc|$(count "$port2")|$(sql_as "$port2" melvix_erp ivanov ivpass1 "select current_user")|$(sql_as "$port2" melvix_erp "Petrov Ivan" pe1 "select current_user")"
check "and their notes and memberships" \
  "$(sql "$port" postgres "select shobj_description('\"Petrov Ivan\"'::regrole, 'pg_authid')")|$(sql "$port" postgres "select string_agg(roleid::regrole::text, ',' order by roleid::regrole::text) from pg_auth_members where member = '\"Petrov Ivan\"'::regrole")" \
  "$(sql "$port2" postgres "select shobj_description('\"Petrov Ivan\"'::regrole, 'pg_authid')")|$(sql "$port2" postgres "select string_agg(roleid::regrole::text, ',' order by roleid::regrole::text) from pg_auth_members where member = '\"Petrov Ivan\"'::regrole")"
check "with the installation's owners and rights" "$(owners "$port" melvix_erp)" "$(owners "$port2" melvix_erp)"
check "a login of the same name that was there keeps its password and gets no role of the dump" "$stranger|0" \
  "$(sql_as "$port2" postgres "$stranger" other1 "select current_user")|$(sql "$port2" postgres "select count(*) from pg_auth_members where member = '$stranger'::regrole")"
check "where its administrator clears it" "1" "$(sql_as "$port2" melvix_erp ivanov ivpass1 "select public.clear_database()" | grep -c '^cleared_')"

echo "# an archive that fills up"
small="$work/small"
mkdir -p "$small"
if db_is_root && mount -t tmpfs -o "size=256m,mode=0700,uid=$(id -u postgres),gid=$(id -g postgres)" tmpfs "$small" 2>/dev/null; then
  full="a full archive"
  # room for one WAL file and a quarter of the next: the backup's own two
  # fill it, and a part of the second stays behind
  mount -o remount,size=20m "$small"
  free_room() { mount -o remount,size=256m "$small"; }
  out=$(backup --archive "$small"); rc=$?
else
  # no mounts here: an archive the server may not write to
  full="an archive closed to the server"
  backup --archive "$small" >/dev/null
  chmod 500 "$small"
  free_room() { chmod 700 "$small"; }
  out=$(backup); rc=$?
fi
echo "$out" | grep -v '^[БДРА]' | sed 's/^/    | /'
check "with $full the backup fails, saying so in Russian" "1|1" \
  "$rc|$(echo "$out" | grep -c 'архивирование WAL не удалось')"
[ "$full" != "a full archive" ] \
  || check "(a part of a WAL file is left in the full archive)" "1" "$(ls "$small" | grep -c '\.part$')"
out=$(backup --check); rc=$?
check "--check fails while archiving stands" "1|1" "$rc|$(echo "$out" | grep -c 'архивирование стоит')"
# the archiver tries the same file again and fails again: one stop, said once
archiver() { sql "$port" postgres "select $1 from pg_stat_archiver"; }
failed=$(archiver failed_count)
sql "$port" melvix_erp "create table public.t_still (); select pg_switch_wal()" >/dev/null
for _ in $(seq 40); do [ "$(archiver failed_count)" -gt "$failed" ] && break; sleep 0.5; done
free_room
out=$(backup); rc=$?
[ "$rc" = 0 ] || echo "$out" | sed 's/^/    | /'
check "once there is room the next backup succeeds, saying so, and nothing half-copied is left" "0|1|0" \
  "$rc|$(echo "$out" | grep -c 'снова идёт')|$(ls "$small" | grep -c '\.part$')"
check "--check is content again" "0" "$(backup --check >/dev/null; echo $?)"

# a failure between two runs, over by the second: that run still fails
failed=$(archiver failed_count)
chmod 500 "$small"
sql "$port" melvix_erp "create table public.t_between (); select pg_switch_wal()" >/dev/null
for _ in $(seq 40); do [ "$(archiver failed_count)" -gt "$failed" ] && break; sleep 0.5; done
chmod 700 "$small"
sql "$port" melvix_erp "create table public.t_between2 (); select pg_switch_wal()" >/dev/null
for _ in $(seq 40); do [ "$(archiver "last_archived_time > last_failed_time")" = t ] && break; sleep 0.5; done
out=$(backup); rc=$?
check "a failure since the last run fails the next one, though archiving goes again" "1|1|1" \
  "$rc|$(echo "$out" | grep -c 'не удалось с прошлого запуска')|$(echo "$out" | grep -c 'пошло снова')"
check "and only that one" "0" "$(backup --check >/dev/null; echo $?)"
finish
