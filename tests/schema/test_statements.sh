#!/usr/bin/env bash
# Every statement the screens send runs unchanged on the demo database, as the
# built-in account "sys"; the administrator's as the demo administrator.
. "$(dirname "$0")/lib.sh"
use_copy
new_login="t_stmt_$$"
trap 'dropdb --if-exists "$COPY_DB"; psql -X -q -c "drop role if exists $new_login" 2>/dev/null' EXIT
if PGUSER=sys PGPASSWORD=wadrelu psql -X -q -v ON_ERROR_STOP=1 -o /dev/null \
     -f "$TESTS_DIR/screen_statements.sql" \
   && PGUSER=admin PGPASSWORD=admin1 psql -X -q -v ON_ERROR_STOP=1 -v new_login="$new_login" -o /dev/null \
     -f "$TESTS_DIR/admin_statements.sql"; then
  echo "ok   - all screen statements ran"
else
  echo "FAIL - a screen statement failed (see above)"
  exit 1
fi
