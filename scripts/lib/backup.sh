# Shared shell code of scripts/db-backup and scripts/db-restore: the server
# they work on, the backup folder, the WAL archive and what pg_stat_archiver
# says of it. Source it after scripts/lib/db.sh; it defines functions only.
#
# The backup folder (MELVIX_BACKUP_DIR), readable by its owner only:
#   base/<moment>/                   a base backup (pg_basebackup, plain format)
#   base/<moment>.info               what db-backup noted when it took it: the
#                                    database, its superuser, the WAL position
#                                    and the time right after it, and the rows
#                                    of every table at that position
#   dumps/<db>-<moment>.dump         the database (pg_dump -Fc)
#   dumps/<db>-<moment>.globals.sql  the server's roles of that database
#                                    (pg_dumpall --globals-only, filtered)
#   wal/                             the WAL archive, where the server is on
#                                    this machine (archive-folder names another)
#   archiver.state                   pg_stat_archiver as the last run left it
#   restored-<moment>/               the backup folder of a cluster that
#                                    db-restore brought back (same layout)

# A value for a libpq connection string.
bk_quote() {
  local v="${1//\\/\\\\}"
  v="${v//\'/\\\'}"
  printf "'%s'" "$v"
}

# Which server: with CONNINFO (a libpq key=value string: "host=... port=...
# user=...", or "service=..."; the password from PGPASSWORD, .pgpass or the
# service file), that server; without it, the local cluster of scripts/db-up
# in DB_DIR on DB_PORT, through the socket in its data folder, as the
# account that owns it. Sets BK_LOCAL and BK_CONN.
bk_server() { # [CONNINFO]
  if [ -n "${1:-}" ]; then
    case "$1" in
      postgres://* | postgresql://*)
        db_die "строку подключения укажите в виде \"host=... port=... user=...\" (или \"service=...\"), не адресом postgresql://" ;;
    esac
    BK_LOCAL=
    BK_CONN="$1"
  else
    BK_LOCAL=1
    BK_CONN="host=$(bk_quote "$DB_DIR") port=$DB_PORT user=$(bk_quote "$(db_os_owner)")"
  fi
}

# Runs a PostgreSQL client program against the server: as the cluster's
# owner account for the local cluster, as the caller otherwise (whose
# password file and service file count). Never asks for a password.
bk_run() { # PROGRAM ARGS...
  local prog="$PG_BIN/$1"
  shift
  if [ -n "$BK_LOCAL" ]; then db_as_owner "$prog" "$@"; else "$prog" "$@"; fi
}

bk_psql() { # DB [psql args...]
  local db="$1"
  shift
  bk_run psql -X -q -w -v ON_ERROR_STOP=1 -d "$BK_CONN dbname=$(bk_quote "$db")" "$@"
}

# One row, fields separated by "|".
bk_val() { # DB SQL
  bk_psql "$1" -At -c "$2"
}

# The server answers and the login is a superuser (base backups, the
# archiver's settings and the logins' passwords need one).
bk_connect() {
  local out shown
  shown="$(printf '%s' "$BK_CONN" | sed "s/password *= *\('[^']*'\|[^ ]*\)/password=***/g")"
  out="$(bk_val postgres "select rolsuper from pg_roles where rolname = current_user" 2>&1)" \
    || db_die "нет подключения к серверу базы данных ($shown): $(echo "$out" | tail -n 1)"
  [ "$out" = t ] || db_die "вход, указанный для сервера ($shown), не суперпользователь: копирование и восстановление делает суперпользователь (обычно postgres)"
}

# Where the server's data folder is, when it is on this machine; and the
# account that owns it. Sets BK_DATADIR and BK_ACCOUNT (empty otherwise).
bk_where() {
  BK_DATADIR= BK_ACCOUNT=
  if [ -n "$BK_LOCAL" ]; then
    BK_DATADIR="$DB_DIR" BK_ACCOUNT="$(db_os_owner)"
    return 0
  fi
  local dir
  dir="$(bk_val postgres "show data_directory")" || return 0
  if [ -f "$dir/PG_VERSION" ]; then
    BK_DATADIR="$dir"
    BK_ACCOUNT="$(stat -c %U "$dir")"
  fi
}

# The WAL archive as seen from this machine: MELVIX_WAL_DIR, else the folder
# db-backup was told to archive into (archive-folder), else wal/.
bk_wal_dir() { # BACKUP_DIR
  if [ -n "${MELVIX_WAL_DIR:-}" ]; then
    echo "$MELVIX_WAL_DIR"
  elif [ -s "$1/archive-folder" ]; then
    head -n 1 "$1/archive-folder"
  else
    echo "$1/wal"
  fi
}

# The archive_command that copies a WAL file into DIR on a Linux server: a
# file already there is left alone when it is the same, and refused when it
# differs; a copy goes under a temporary name and gets its own name only when
# it is whole and on disk, so a copy broken off (a full disk) is simply made
# again on the next try.
bk_archive_command() { # DIR
  local d="$1" f="'$1/%f'" part="'$1/%f.part'"
  echo "test -f $f && exec cmp -s '%p' $f; cp '%p' $part && sync $part && mv $part $f && sync '$d'"
}

# Reads pg_stat_archiver into AR_* variables: AR_FAILED (count), AR_FAIL_AT
# and AR_OK_AT (epoch microseconds, 0 for never), AR_FAIL_WAL, AR_OK_WAL,
# their times as text (AR_FAIL_TXT, AR_OK_TXT), AR_RESET (when the
# statistics were reset) and AR_NOW (the server's clock).
bk_archiver() {
  local row
  row="$(bk_val postgres "select failed_count,
      coalesce((extract(epoch from last_failed_time) * 1000000)::bigint, 0),
      coalesce(last_failed_wal, ''), coalesce(to_char(last_failed_time, 'YYYY-MM-DD HH24:MI:SS'), ''),
      coalesce((extract(epoch from last_archived_time) * 1000000)::bigint, 0),
      coalesce(last_archived_wal, ''), coalesce(to_char(last_archived_time, 'YYYY-MM-DD HH24:MI:SS'), ''),
      coalesce((extract(epoch from stats_reset) * 1000000)::bigint, 0),
      (extract(epoch from clock_timestamp()) * 1000000)::bigint
    from pg_stat_archiver")" || db_die "не удалось прочитать pg_stat_archiver"
  IFS='|' read -r AR_FAILED AR_FAIL_AT AR_FAIL_WAL AR_FAIL_TXT AR_OK_AT AR_OK_WAL AR_OK_TXT AR_RESET AR_NOW <<<"$row"
}

# Failures of the archiver since the run that wrote STATE, and an archiver
# that fails still (its last try failed). Prints what happened and returns
# 1 when it failed since that run, 2 when it only still fails since before
# (the archiver stuck at the same file as that run found it, which that run
# has said). Call bk_archiver first.
bk_archiver_failures() { # STATE
  local last=0 failed=0 reset=0 stuck=- n new=
  [ ! -s "$1" ] || read -r last failed reset stuck <"$1" || true
  if [ "$last" != 0 ] && [ "$AR_FAIL_AT" -gt "$last" ] && [ "$AR_FAIL_WAL" != "${stuck:--}" ]; then new=1; fi
  [ -n "$new" ] || [ "$AR_FAIL_AT" -gt "$AR_OK_AT" ] || return 0
  if [ -n "$new" ]; then
    if [ "$reset" = "$AR_RESET" ] && [ "$AR_FAILED" -ge "$failed" ]; then n=$((AR_FAILED - failed)); else n=$AR_FAILED; fi
    echo "Архивирование WAL не удалось с прошлого запуска: попыток с ошибкой $n, последняя $AR_FAIL_TXT (файл $AR_FAIL_WAL)."
  else
    echo "Архивирование WAL не удаётся: последняя попытка с ошибкой $AR_FAIL_TXT (файл $AR_FAIL_WAL)."
  fi
  if [ "$AR_FAIL_AT" -gt "$AR_OK_AT" ]; then
    echo "С тех пор ни один файл не сохранён в архив: архивирование стоит. Причина — в журнале сервера (строки \"archive command failed\"): чаще всего архив переполнен или закрыт для записи учётной записи сервера."
  else
    echo "Потом архивирование пошло снова (последний сохранённый файл $AR_OK_WAL, $AR_OK_TXT)."
  fi
  [ -z "$new" ] || return 1
  return 2
}

# Notes what the archiver has done so far for the next run: the server's
# clock, the failures, and the file it is stuck at ("-" when it is not).
bk_archiver_save() { # STATE
  local stuck=-
  [ "$AR_FAIL_AT" -le "$AR_OK_AT" ] || stuck="$AR_FAIL_WAL"
  echo "$AR_NOW $AR_FAILED $AR_RESET $stuck" >"$1"
}

# The WAL files waiting for the archiver up to SEGMENT (all when SEGMENT is
# empty): "count|the oldest waits since|for how many seconds".
bk_waiting() { # [SEGMENT]
  bk_val postgres "select count(*), coalesce(to_char(min(modification), 'YYYY-MM-DD HH24:MI:SS'), ''),
           coalesce(extract(epoch from now() - min(modification))::bigint, 0)
    from pg_ls_archive_statusdir()
    where name like '%.ready' and ('$1' = '' or left(name, 24) <= '$1')"
}

# Has the server hand over the WAL written so far and waits (up to SECONDS)
# until the archiver has saved it. Returns 0 when saved, 1 when the archiver
# failed at it (it tries three times in a row before it pauses), 2 when it
# is still waiting; BK_WAITING says what waits.
bk_switch_and_wait() { # SECONDS
  local seconds="$1" seg start failed waited=0
  bk_archiver
  start=$AR_FAILED
  seg="$(bk_val postgres "select pg_walfile_name(pg_switch_wal())")" || return 2
  while :; do
    BK_WAITING="$(bk_waiting "$seg")" || return 2
    [ "${BK_WAITING%%|*}" = 0 ] && return 0
    bk_archiver
    failed=$((AR_FAILED - start))
    [ "$failed" -ge 3 ] && return 1
    [ "$waited" -ge $((seconds * 2)) ] && return 2
    sleep 0.5
    waited=$((waited + 1))
  done
}

# Rows of every table of the database (its unlogged tables aside, which a
# restore brings back empty), one "table schema.name count" line each, in
# one snapshot; before them "point <name>", "lsn <WAL position>" and "time
# <moment>" of a restore point made as the snapshot was taken: a restore
# up to that point holds exactly these rows.
bk_count_rows() { # DB POINT
  bk_psql "$1" -At -F ' ' -v point="$2" <<'SQL'
begin isolation level repeatable read;
select 'point', :'point';
select 'lsn', pg_create_restore_point(:'point');
select 'time', to_char(clock_timestamp(), 'YYYY-MM-DD HH24:MI:SS.USOF');
select 'table', format('%I.%I', n.nspname, c.relname),
       (xpath('/row/n/text()', query_to_xml(format('select count(*) as n from %I.%I', n.nspname, c.relname),
                                            false, true, '')))[1]::text
  from pg_class c join pg_namespace n on n.oid = c.relnamespace
 where c.relkind = 'r' and c.relpersistence = 'p'
   and n.nspname <> 'information_schema' and n.nspname !~ '^pg_'
 order by 2;
commit;
SQL
}

# The same counts on another server: a psql command line to run them with.
bk_counts_only() { # psql command...
  "$@" -X -q -At -F ' ' -v ON_ERROR_STOP=1 <<'SQL'
select 'table', format('%I.%I', n.nspname, c.relname),
       (xpath('/row/n/text()', query_to_xml(format('select count(*) as n from %I.%I', n.nspname, c.relname),
                                            false, true, '')))[1]::text
  from pg_class c join pg_namespace n on n.oid = c.relnamespace
 where c.relkind = 'r' and c.relpersistence = 'p'
   and n.nspname <> 'information_schema' and n.nspname !~ '^pg_'
 order by 2;
SQL
}

# The roles of the database, quoted as pg_dumpall writes them: its owner, the
# roles that own something in it or have a right there (pg_shdepend), and
# every role that is a member of one of those, down to the logins. The
# bootstrap superuser and the server's own pg_* roles are every server's.
bk_database_roles() { # DB
  bk_val "$1" "with recursive here as (
      select datdba as r from pg_database where datname = current_database()
      union select (aclexplode(datacl)).grantee from pg_database where datname = current_database()
      union select refobjid from pg_shdepend
             where refclassid = 'pg_authid'::regclass
               and dbid = (select oid from pg_database where datname = current_database())
    ), members(r) as (
      select r from here
      union select m.member from pg_auth_members m join members on m.roleid = members.r
    )
    select quote_ident(rolname) from pg_roles
     where oid in (select r from members) and oid <> 10 and rolname !~ '^pg_'
     order by 1"
}

# Keeps of pg_dumpall --globals-only output (on stdin) the statements about
# the roles listed in ROLES_FILE (one name a line, quoted as pg_dumpall
# quotes it): their CREATE/ALTER ROLE, COMMENT and SECURITY LABEL, and their
# memberships. MODE "dump" keeps the memberships among those roles and in
# the server's own pg_* roles, as written; MODE "restore" keeps every
# membership of those roles, granted by whoever runs it. Tablespaces and
# everything of other roles go.
bk_globals_for() { # ROLES_FILE MODE
  awk -v roles="$1" -v mode="$2" '
    BEGIN {
      while ((getline r < roles) > 0) if (r != "") keep[r] = 1
      if (mode == "restore") print "SET client_min_messages = warning;"
    }
    # the role name at the start of s (quoted or not) into name, the rest into rest
    function ident(s,    i, c) {
      if (substr(s, 1, 1) != "\"") { match(s, /^[^ ;]+/); name = substr(s, 1, RLENGTH); rest = substr(s, RLENGTH + 1); return }
      for (i = 2; i <= length(s); i++) {
        c = substr(s, i, 1)
        if (c == "\"") { if (substr(s, i + 1, 1) == "\"") { i++; continue } break }
      }
      name = substr(s, 1, i); rest = substr(s, i + 1)
    }
    # a statement ends with ";" outside a string literal (quotes come in pairs)
    function ends(line) { quotes += gsub(/\047/, "\047", line); return line ~ /;$/ && quotes % 2 == 0 }
    cont { if (take) print; cont = !ends($0); next }
    /^(CREATE|ALTER) ROLE / || /^(COMMENT|SECURITY LABEL( FOR [^ ]+)?) ON ROLE / {
      s = $0; sub(/^(CREATE ROLE|ALTER ROLE|COMMENT ON ROLE|SECURITY LABEL( FOR [^ ]+)? ON ROLE) /, "", s)
      ident(s); take = (name in keep)
      if (take) print
      quotes = 0; cont = !ends($0); next
    }
    /^GRANT / {
      s = substr($0, 7); ident(s); role = name
      if (substr(rest, 1, 4) != " TO ") next
      ident(substr(rest, 5)); member = name
      if (!(member in keep)) next
      if (mode == "restore") { sub(/ GRANTED BY .*;$/, ";"); print }
      else if ((role in keep) || role ~ /^pg_/) print
      next
    }
    /^(SET|\\(un)?restrict) / || (mode == "dump" && (/^--/ || /^$/)) { print }
  '
}

# A free TCP port on localhost from FIRST on.
bk_free_port() { # FIRST
  local p="$1"
  while db_port_busy "$p"; do p=$((p + 1)); done
  echo "$p"
}

# Epoch microseconds of a moment; one without a time zone is in ZONE.
bk_epoch_us() { # MOMENT [ZONE]
  if [ -n "${2:-}" ]; then TZ="$2" date -d "$1" +%s%6N; else date -d "$1" +%s%6N; fi
}

# The time zone a data folder's server runs in (its postgresql.conf and
# postgresql.auto.conf); empty when it says none.
bk_cluster_zone() { # DATADIR
  cat "$1/postgresql.conf" "$1/postgresql.auto.conf" 2>/dev/null \
    | sed -n "s/^[[:space:]]*timezone[[:space:]]*=[[:space:]]*'\([^']*\)'.*/\1/p" | tail -n 1
}

# The last moment the WAL archive DIR can bring a cluster to: the time of
# the last transaction end (COMMIT or ABORT) in its newest WAL files, as
# epoch microseconds; empty when it holds none.
bk_last_moment() { # WALDIR
  local seg line tried=0
  for seg in $(ls -1 "$1" 2>/dev/null | grep -E '^[0-9A-F]{24}$' | sort -r); do
    line="$(TZ=UTC "$PG_BIN/pg_waldump" -r Transaction "$1/$seg" 2>/dev/null \
      | sed -n 's/.*desc: \(COMMIT\|ABORT\) \([0-9-]* [0-9:.]* UTC\).*/\2/p' | tail -n 1)"
    if [ -n "$line" ]; then
      date -d "$line" +%s%6N
      return 0
    fi
    tried=$((tried + 1))
    [ "$tried" -lt 64 ] || return 0
  done
}

# A moment in epoch microseconds as the server's clock shows it.
bk_show_moment() { # EPOCH_US [ZONE]
  local at
  at="@$(($1 / 1000000)).$(printf '%06d' $(($1 % 1000000)))"
  if [ -n "${2:-}" ]; then TZ="$2" date -d "$at" '+%Y-%m-%d %H:%M:%S.%6N%z'; else date -d "$at" '+%Y-%m-%d %H:%M:%S.%6N%z'; fi
}

# The servers these scripts start from a backup run as the cluster owner
# account (postgres, when run as root) and read the backup folder and the
# WAL archive: a backup folder closed to that account is given to it, an
# archive it cannot read is refused.
bk_reach() { # BACKUP_DIR WAL_DIR
  db_is_root || return 0
  if ! runuser -u postgres -- test -x "$1"; then
    chown -R postgres: "$1"
    echo "Папка $1 передана учётной записи postgres: серверы, поднятые из копии, работают от её имени."
  fi
  runuser -u postgres -- test -r "$2" -a -x "$2" \
    || db_die "учётная запись postgres не может читать архив WAL $2: дайте ей доступ на чтение"
}

# A value of a base backup's .info file.
bk_info() { # INFO KEY
  sed -n "s/^$2 //p" "$1" | head -n 1
}

# Makes a copy of a base backup startable on this machine as the cluster's
# owner account, in the folder DIR (new): its own port and socket folder
# (DIR itself, closed to everybody else), a pg_hba.conf that lets the owner
# account in over that socket while the scripts work with it (the base
# backup's own comes back with bk_restore_hba), its log in DIR/server.log,
# and none of the standby or synchronous settings of the server it came
# from. SETTINGS (stdin) are added last, so they win.
bk_prepare_copy() { # BASE DIR PORT
  local base="$1" dir="$2" port="$3" outside=
  mkdir -p "$dir"
  chmod 700 "$dir"
  cp -a "$base/." "$dir/"
  rm -f "$dir/standby.signal" "$dir/recovery.signal" "$dir/postmaster.pid" "$dir/server.log"
  # a server whose settings live outside its data folder (Debian's /etc)
  [ -f "$dir/postgresql.conf" ] || : >"$dir/postgresql.conf"
  [ -f "$dir/pg_ident.conf" ] || : >"$dir/pg_ident.conf"
  grep -qE '^[[:space:]]*(hba_file|ident_file)[[:space:]]*=' "$dir/postgresql.conf" "$dir/postgresql.auto.conf" 2>/dev/null \
    && outside=1
  if [ -f "$dir/pg_hba.conf" ]; then
    cp -p "$dir/pg_hba.conf" "$dir/pg_hba.conf.melvix-saved"
  else
    printf '%s\n' "local   all  all                 peer" \
      "host    all  all  127.0.0.1/32   scram-sha-256" "host    all  all  ::1/128        scram-sha-256" \
      >"$dir/pg_hba.conf.melvix-saved"
  fi
  { echo "local all all trust"; echo "local replication all trust"; cat "$dir/pg_hba.conf.melvix-saved"; } >"$dir/pg_hba.conf"
  {
    echo
    echo "# scripts/db-restore: a copy of $base"
    echo "port = $port"
    echo "unix_socket_directories = '$dir'"
    [ -z "$outside" ] || printf "hba_file = '%s'\nident_file = '%s'\n" "$dir/pg_hba.conf" "$dir/pg_ident.conf"
    echo "external_pid_file = ''"
    echo "logging_collector = off"
    echo "synchronous_standby_names = ''"
    echo "primary_conninfo = ''"
    echo "primary_slot_name = ''"
    cat
  } >>"$dir/postgresql.auto.conf"
  db_is_root && chown -R postgres:postgres "$dir"
  return 0
}

# Gives the copy in DIR its own pg_hba.conf back (the one of the base
# backup), when the server was allowed in for the scripts only.
bk_restore_hba() { # DIR
  [ -f "$1/pg_hba.conf.melvix-saved" ] || return 0
  db_as_owner mv "$1/pg_hba.conf.melvix-saved" "$1/pg_hba.conf"
}
