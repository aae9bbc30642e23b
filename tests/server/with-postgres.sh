#!/usr/bin/env bash
# Runs a command beside a private, throw-away PostgreSQL cluster:
#   tests/server/with-postgres.sh COMMAND [ARGS...]
# The cluster lives in a fresh temporary folder, listens on 127.0.0.1 on a
# free port (and on a socket in that folder), and is stopped and removed
# when the command ends, whatever way it ends. The command gets
#   VIDLARK_TEST_PG_URL=postgresql://vidlark:PASSWORD@127.0.0.1:PORT
# (no database: tests create their own) for a superuser with a password, so
# the password road of the service is what the tests drive, and
#   VIDLARK_TEST_PG_RESTART=a script that restarts the cluster (same port).
# PostgreSQL refuses to run as root; as root the cluster runs as `nobody`.
set -eu
PG_BIN=${PG_BIN:-/usr/lib/postgresql/15/bin}
if [ ! -x "$PG_BIN/initdb" ]; then
  echo "with-postgres.sh: $PG_BIN/initdb is missing; install the postgresql package (tools/deps.sh)" >&2
  exit 2
fi

as_owner=()
if [ "$(id -u)" -eq 0 ]; then
  # /tmp, not $TMPDIR: `nobody` must reach the folder, and a private
  # TMPDIR of root's would keep it out.
  work=$(mktemp -d /tmp/vidlark-pg.XXXXXX)
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/vidlark-pg.XXXXXX")
fi
if [ "$(id -u)" -eq 0 ]; then
  chown nobody:"$(id -gn nobody)" "$work"
  as_owner=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups --)
fi
pg() { (cd "$work" && "${as_owner[@]}" "$@"); }

started=0
cleanup() {
  if [ "$started" -eq 1 ]; then
    pg "$PG_BIN/pg_ctl" -D "$work/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Letters and digits only: the password goes into a URL unescaped.
password=$(head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 24)
umask 077
printf '%s\n' "$password" > "$work/pwfile"
[ ${#as_owner[@]} -gt 0 ] && chown nobody "$work/pwfile"

# No fsync: the cluster is thrown away after the run, and the machine's
# disk is shared with the other tests.
pg "$PG_BIN/initdb" -D "$work/data" -U vidlark --pwfile="$work/pwfile" --auth-local=trust \
  --auth-host=scram-sha-256 --no-locale -E UTF8 --no-sync >"$work/initdb.log" 2>&1 \
  || { cat "$work/initdb.log" >&2; exit 2; }
rm -f "$work/pwfile"

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Another program may take the port between the look and the start: try again.
for attempt in 1 2 3 4 5; do
  port=$(free_port)
  if pg "$PG_BIN/pg_ctl" -D "$work/data" -l "$work/server.log" -w -t 30 \
       -o "-c listen_addresses=127.0.0.1 -p $port -c unix_socket_directories=$work -c fsync=off -c max_connections=200" \
       start >/dev/null; then
    started=1
    break
  fi
done
if [ "$started" -ne 1 ]; then
  echo "with-postgres.sh: the cluster did not start" >&2
  cat "$work/server.log" >&2 || true
  exit 2
fi

restart="$work/restart.sh"
{
  echo '#!/usr/bin/env bash'
  printf 'cd %q && exec' "$work"
  printf ' %q' "${as_owner[@]}" "$PG_BIN/pg_ctl" -D "$work/data" -l "$work/server.log" -m fast -w -t 30 restart
  echo
} > "$restart"
chmod 0755 "$restart"

export VIDLARK_TEST_PG_URL="postgresql://vidlark:$password@127.0.0.1:$port"
export VIDLARK_TEST_PG_RESTART="$restart"
set +e
"$@"
rc=$?
set -e
exit "$rc"
