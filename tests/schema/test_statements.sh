#!/usr/bin/env bash
# Every statement the screens send runs unchanged on the demo database, as the
# built-in account "sys".
. "$(dirname "$0")/lib.sh"
use_copy
if PGUSER=sys PGPASSWORD=wadrelu psql -X -q -v ON_ERROR_STOP=1 -o /dev/null \
     -f "$TESTS_DIR/screen_statements.sql"; then
  echo "ok   - all screen statements ran"
else
  echo "FAIL - a screen statement failed (see above)"
  exit 1
fi
