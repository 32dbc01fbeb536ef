# Helpers of the database tests (tests/schema/test_*.sh). Run under
# scripts/with-test-db, which sets PGHOST, PGPORT, PGUSER, PGPASSWORD and
# MELVIX_TEST_DB. Source it.
set -uo pipefail

: "${MELVIX_TEST_DB:?run under scripts/with-test-db}"
TESTS_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
FAILED=0

# A private copy of the test database, dropped when the test ends; owned by
# the test database's owner role, as every installed database is by its own.
# The copy shares the test database's roles (public.own_roles is copied too).
use_copy() {
  COPY_DB="t_$(basename "$0" .sh)_$$"
  createdb -T "$MELVIX_TEST_DB" -O "$MELVIX_TEST_OWNER" "$COPY_DB" || { echo "cannot copy $MELVIX_TEST_DB"; exit 1; }
  export PGDATABASE="$COPY_DB"
  trap 'dropdb --if-exists "$COPY_DB"' EXIT
}

# Drops a database and the roles of its own (a database made again under
# the same name would find them and refuse them).
drop_db_and_roles() { # DB
  local roles r
  roles=$(psql -X -q -At -d "$1" -c "select role from public.own_roles" 2>/dev/null)
  dropdb --if-exists "$1"
  for r in $roles; do
    psql -X -q -d postgres -c "drop role if exists \"$r\"" 2>/dev/null
  done
}

# One value (unaligned, tuples only) as the superuser.
q() { psql -X -q -At -v ON_ERROR_STOP=1 -c "$1"; }

# The role of a kind (owner, user, admin, logins) of the database PGDATABASE
# names: own_role KIND
own_role() { q "select public.own_role('$1')"; }

# The same as another login: q_as LOGIN PASSWORD SQL
q_as() { PGUSER="$1" PGPASSWORD="$2" psql -X -q -At -v ON_ERROR_STOP=1 -c "$3"; }

check() { # NAME EXPECTED ACTUAL
  if [ "$2" == "$3" ]; then
    echo "ok   - $1"
  else
    echo "FAIL - $1"; echo "       expected: $2"; echo "       actual:   $3"
    FAILED=$((FAILED + 1))
  fi
}

check_fails() { # NAME COMMAND...  (the command must fail)
  local name="$1"; shift
  if "$@" >/dev/null 2>&1; then
    echo "FAIL - $name (succeeded)"; FAILED=$((FAILED + 1))
  else
    echo "ok   - $name"
  fi
}

finish() {
  if [ "$FAILED" -ne 0 ]; then echo "$FAILED check(s) failed"; exit 1; fi
  echo "all checks passed"
}
