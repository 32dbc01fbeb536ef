# Shared shell code of scripts/db-up, scripts/db-down and scripts/with-test-db:
# a private PostgreSQL 15 cluster, the schema migrations, the demo data and
# the ODBC data source. Source it; it defines functions only.

MELVIX_ROOT="${MELVIX_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
MELVIX_SCHEMA_DIR="$MELVIX_ROOT/data/schema"
PG_BIN="${PG_BIN:-/usr/lib/postgresql/15/bin}"

db_die() { echo "$(basename "$0"): $*" >&2; exit 1; }

db_is_root() { [ "$(id -u)" -eq 0 ]; }

# The operating-system account that owns the cluster, and the database
# superuser of the same name.
db_os_owner() { if db_is_root; then echo postgres; else id -un; fi; }

# Runs a command as the cluster owner (from "/" so that a private current
# directory does not get in the way).
db_as_owner() {
  if db_is_root; then
    (cd / && runuser -u postgres -- "$@")
  else
    "$@"
  fi
}

db_default_dir() {
  if db_is_root; then
    echo /var/lib/postgresql/melvix-erp/pgdata
  else
    echo "${XDG_DATA_HOME:-$HOME/.local/share}/melvix-erp/pgdata"
  fi
}

# Is something accepting TCP connections on localhost:$1?
db_port_busy() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

db_running() { # DIR
  db_as_owner "$PG_BIN/pg_ctl" -D "$1" status >/dev/null 2>&1
}

# Creates the cluster in DIR for PORT unless it exists. FAST=1 trades
# durability for speed (throwaway test clusters). SUPERPASS, when set, is
# given to the superuser for password logins over TCP.
db_init_cluster() { # DIR PORT
  local dir="$1" port="$2" owner
  owner="$(db_os_owner)"
  if [ -f "$dir/PG_VERSION" ]; then
    [ "$(cat "$dir/PG_VERSION")" = 15 ] || db_die "$dir holds a cluster of PostgreSQL $(cat "$dir/PG_VERSION"), not 15"
    return 0
  fi
  [ -x "$PG_BIN/initdb" ] || db_die "PostgreSQL 15 is not installed (run scripts/deps)"
  mkdir -p "$dir"
  chmod 700 "$dir"
  if db_is_root; then
    chown postgres:postgres "$dir"
    runuser -u postgres -- test -w "$dir" \
      || db_die "the postgres account cannot reach $dir (a parent folder is closed to it); choose another MELVIX_DB_DIR"
  fi
  local pwfile=()
  if [ -n "${SUPERPASS:-}" ]; then
    local pw="$dir.superpass"
    printf '%s\n' "$SUPERPASS" >"$pw"
    db_is_root && chown postgres "$pw"
    pwfile=(--pwfile="$pw")
  fi
  db_as_owner "$PG_BIN/initdb" -D "$dir" -U "$owner" -E UTF8 --locale=C.UTF-8 \
    --auth-local=peer --auth-host=scram-sha-256 ${FAST:+--no-sync} "${pwfile[@]}" >"$dir.initdb.log" 2>&1 \
    || { cat "$dir.initdb.log" >&2; db_die "initdb failed"; }
  rm -f "$dir.initdb.log" "$dir.superpass"
  db_as_owner tee -a "$dir/postgresql.conf" >/dev/null <<CONF

# melvix-erp
listen_addresses = 'localhost'
port = $port
unix_socket_directories = '$dir'
password_encryption = 'scram-sha-256'
datestyle = 'iso, dmy'
max_connections = 60
shared_buffers = 32MB
CONF
  if [ -n "${FAST:-}" ]; then
    db_as_owner tee -a "$dir/postgresql.conf" >/dev/null <<CONF
fsync = off
synchronous_commit = off
full_page_writes = off
CONF
  fi
  db_as_owner tee "$dir/pg_hba.conf" >/dev/null <<HBA
# TYPE  DATABASE  USER        ADDRESS        METHOD
local   all       $owner      peer
local   all       all         scram-sha-256
host    all       all         127.0.0.1/32   scram-sha-256
host    all       all         ::1/128        scram-sha-256
HBA
}

# The port the cluster in DIR is configured for.
db_cluster_port() { # DIR
  db_as_owner sed -n "s/^port = \([0-9]*\).*/\1/p" "$1/postgresql.conf" | tail -n 1
}

db_start() { # DIR PORT
  local dir="$1" port="$2"
  if db_running "$dir"; then return 0; fi
  if [ "$(db_cluster_port "$dir")" != "$port" ]; then
    db_as_owner sed -i "s/^port = [0-9]*/port = $port/" "$dir/postgresql.conf"
  fi
  if db_port_busy "$port"; then
    db_die "port $port on localhost is taken by another program; stop it or choose another port with MELVIX_DB_PORT"
  fi
  db_as_owner "$PG_BIN/pg_ctl" -D "$dir" -l "$dir/server.log" -w -t 60 start >/dev/null \
    || { tail -n 20 "$dir/server.log" >&2 2>/dev/null; db_die "the database server did not start (log: $dir/server.log)"; }
}

db_stop() { # DIR [MODE]
  local dir="$1" mode="${2:-fast}"
  [ -f "$dir/PG_VERSION" ] || return 0
  db_running "$dir" || return 0
  db_as_owner "$PG_BIN/pg_ctl" -D "$dir" -m "$mode" -w stop >/dev/null
}

# psql as the superuser over the cluster's socket. DB_DIR and DB_PORT must be set.
db_psql() { # DB [psql args...]
  local db="$1"; shift
  db_as_owner psql -X -q -h "$DB_DIR" -p "$DB_PORT" -U "$(db_os_owner)" -d "$db" \
    -v ON_ERROR_STOP=1 "$@"
}

db_exists() { # DB
  [ "$(db_psql postgres -At -c "select count(*) from pg_database where datname = '$1'")" = 1 ]
}

db_create() { # DB
  db_exists "$1" || db_psql postgres -c "create database \"$1\" template template0 encoding 'UTF8'"
}

# Applies the migrations that are missing (up to TARGET when given), each in
# one transaction together with its entry in public.schema_version.
db_migrate() { # DB [TARGET]
  local db="$1" target="${2:-999999}" f name ver applied
  db_psql "$db" -c "set client_min_messages = warning;
    create table if not exists public.schema_version (
      version integer primary key, name text not null,
      applied_at timestamptz not null default now())"
  applied=" $(db_psql "$db" -At -c "select string_agg(version::text, ' ') from public.schema_version") "
  for f in "$MELVIX_SCHEMA_DIR"/migrations/[0-9]*.sql; do
    name="$(basename "$f" .sql)"
    ver=$((10#${name%%_*}))
    [ "$ver" -le "$target" ] || continue
    case "$applied" in *" $ver "*) continue ;; esac
    { echo "set client_min_messages = warning;"; cat "$f"; printf '\nRESET ROLE;\ninsert into public.schema_version (version, name) values (%d, %s);\n' \
        "$ver" "'$name'"; } | db_psql "$db" -1 -f - >/dev/null \
      || db_die "migration $name failed on database $db"
    echo "applied migration $name to $db"
  done
}

# The built program, when there is one the cluster owner can run:
# MELVIX_PROGRAM, else build/melvix-erp (MELVIX_BUILD_DIR).
db_program() {
  local prog="${MELVIX_PROGRAM:-${MELVIX_BUILD_DIR:-$MELVIX_ROOT/build}/melvix-erp}"
  [ -x "$prog" ] && db_as_owner test -x "$prog" && echo "$prog"
}

# Creates DB (when missing) and brings its schema up to date through the
# program's own installer (melvix-erp --db-install), as the superuser over
# the cluster's socket; --demo loads the demo data into a new database.
db_install() { # PROGRAM DB [--demo]
  local prog="$1" db="$2"; shift 2
  db_as_owner "$prog" --db-install "host=$DB_DIR port=$DB_PORT user=$(db_os_owner) dbname=$db" "$@" \
    || db_die "installing the schema into $db failed"
}

db_schema_version() { # DB
  db_psql "$1" -At -c "select coalesce(max(version), 0) from public.schema_version"
}

# The demo data: demo_data.sql, then the numbered additions (NN_*.sql) in
# order, all in one transaction.
db_load_demo() { # DB
  local extra
  extra=$(find "$MELVIX_SCHEMA_DIR/demo" -maxdepth 1 -name '[0-9]*.sql' | sort)
  { echo "set client_min_messages = warning;"; cat "$MELVIX_SCHEMA_DIR/demo/demo_data.sql" $extra; } \
    | db_psql "$1" -1 -f - >/dev/null \
    || db_die "loading the demo data into $1 failed"
}

# Adds or replaces one data source section in an odbc.ini, leaving the other
# sections as they are. SERVERS (default localhost) and PORT may list
# several servers, comma-separated, in the same order.
db_odbc_register() { # FILE DSN PORT DATABASE [SERVERS]
  local file="$1" dsn="$2" port="$3" database="$4" servers="${5:-localhost}" tmp
  mkdir -p "$(dirname "$file")"
  touch "$file"
  tmp="$(mktemp "$file.XXXXXX")"
  awk -v dsn="[$dsn]" '
    /^[ \t]*\[/ { skip = ($0 == dsn) }
    !skip { print }' "$file" >"$tmp"
  # keep one blank line between sections
  if [ -s "$tmp" ] && [ -n "$(tail -c 1 "$tmp")" ]; then echo >>"$tmp"; fi
  cat >>"$tmp" <<INI
[$dsn]
Description = Melvix ERP ($database)
Driver = PostgreSQL Unicode
Servername = $servers
Port = $port
Database = $database
SSLmode = disable
BoolsAsChar = 1
TextAsLongVarchar = 1
MaxVarcharSize = 255
MaxLongVarcharSize = 8190
UseServerSidePrepare = 1
INI
  chmod --reference="$file" "$tmp" 2>/dev/null || true
  mv "$tmp" "$file"
}

# The backup folder of scripts/db-backup and scripts/db-restore. DB_DIR must be set.
db_backup_dir() {
  local dir="${MELVIX_BACKUP_DIR:-$(dirname "$DB_DIR")/backup}"
  case "$dir" in /*) ;; *) dir="$PWD/$dir" ;; esac
  echo "$dir"
}

# Switches on continuous WAL archiving into BACKUP/wal (once; the server is
# restarted for it) and lets the cluster owner take base backups over the
# socket.
db_archiving_on() { # DIR PORT BACKUP
  local dir="$1" port="$2" backup="$3" owner restart=
  owner="$(db_os_owner)"
  mkdir -p "$backup/wal" "$backup/base" "$backup/dumps"
  if db_is_root; then
    chown -R postgres:postgres "$backup"
    runuser -u postgres -- test -w "$backup/wal" \
      || db_die "the postgres account cannot reach $backup (a parent folder is closed to it); choose another MELVIX_BACKUP_DIR"
  fi
  if ! db_as_owner grep -q "^archive_mode = on" "$dir/postgresql.conf"; then
    db_as_owner tee -a "$dir/postgresql.conf" >/dev/null <<CONF

# melvix-erp backups (scripts/db-backup)
wal_level = replica
archive_mode = on
archive_command = 'test ! -f "$backup/wal/%f" && cp "%p" "$backup/wal/%f"'
archive_timeout = 300
CONF
    restart=1
  fi
  if ! db_as_owner grep -q "^local *replication" "$dir/pg_hba.conf"; then
    echo "local   replication $owner      peer" | db_as_owner tee -a "$dir/pg_hba.conf" >/dev/null
    db_as_owner "$PG_BIN/pg_ctl" -D "$dir" reload >/dev/null
  fi
  if [ -n "$restart" ]; then
    db_stop "$dir"
    db_start "$dir" "$port"
    echo "WAL archiving switched on into $backup/wal"
  fi
}
