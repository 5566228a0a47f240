#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the postgres-labelled tests.
#
#   postgres-test-server.sh start        starts it and prints the path of its environment file
#   postgres-test-server.sh stop FILE    stops the cluster FILE describes and removes it
#
# The cluster lives in a new temporary directory, listens on 127.0.0.1 only (port $PGPORT, or
# the first free one from 55432) and on a socket inside that directory, and asks every TCP client for a
# scram-sha-256 password. It takes 200 connections: tests run several daemons, each worker of
# which holds two. Three login roles are created with fresh random passwords: a writer that
# owns the test database (so that tests can build it again and again), a reader that may only
# SELECT from its tables, and a superuser administrator, as `quendal-appserver init` needs to
# set up the owner, writer and reader of a real installation and to take the system catalogs'
# statistics and other sessions' statements from the reader. The
# environment file (mode 0600) holds QUENDAL_PG_HOST, _PORT, _DB, _WRITER, _WRITER_PASSWORD,
# _READER, _READER_PASSWORD, _ADMIN, _ADMIN_PASSWORD and _DATA as KEY=VALUE lines; the tests read it through QUENDAL_PG_ENV_FILE
# (or take the same variables from the environment). As root the cluster runs as the system user
# postgres, since the server refuses to run as root.
set -euo pipefail

bin=${PG_BINDIR:-/usr/lib/postgresql/15/bin}
writer=quendal_writer
reader=quendal_reader
admin=quendal_admin
database=quendal_test

die() {
  echo "postgres-test-server: $*" >&2
  exit 1
}

# Runs a command as the cluster's owner.
as_owner() {
  if [[ $(id -u) -eq 0 ]]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

password() {
  od -An -N24 -tx1 /dev/urandom | tr -d ' \n'
}

start() {
  [[ -x $bin/initdb ]] || die "no PostgreSQL binaries in $bin (install the postgresql package)"
  if [[ $(id -u) -eq 0 ]]; then
    getent passwd postgres >/dev/null || die "running as root needs the system user postgres"
  fi
  # A free port: $PGPORT when set, else the first of 55432-55531 that nothing listens on.
  local port=${PGPORT:-}
  if [[ -z $port ]]; then
    for candidate in $(seq 55432 55531); do
      if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then
        port=$candidate
        break
      fi
    done
    [[ -n $port ]] || die "no free port in 55432-55531 (set PGPORT)"
  fi
  # As root the directory must be reachable by postgres, which TMPDIR need not be.
  local base=${TMPDIR:-/tmp}
  [[ $(id -u) -eq 0 ]] && base=/tmp
  local dir
  dir=$(mktemp -d "$base/quendal-pg.XXXXXX")
  chmod 0700 "$dir"
  [[ $(id -u) -eq 0 ]] && chown postgres: "$dir"
  local data=$dir/data

  as_owner "$bin/initdb" -D "$data" --auth-local=peer --auth-host=scram-sha-256 \
    --encoding=UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 ||
    die "initdb failed, see $dir/initdb.log"
  # Only the socket and 127.0.0.1; nothing reaches the cluster from outside this machine.
  cat >"$dir/pg_hba.conf" <<EOF
local all all peer
host all all 127.0.0.1/32 scram-sha-256
EOF
  [[ $(id -u) -eq 0 ]] && chown postgres: "$dir/pg_hba.conf"
  as_owner "$bin/pg_ctl" -D "$data" -l "$dir/server.log" -w -t 30 start \
    -o "-c listen_addresses=127.0.0.1 -p $port -c unix_socket_directories=$dir \
        -c hba_file=$dir/pg_hba.conf -c password_encryption=scram-sha-256 -c fsync=off \
        -c max_connections=200" \
    >/dev/null || {
    cat "$dir/server.log" >&2 || true
    die "the server did not start on port $port (set PGPORT to use another one)"
  }

  local writer_password reader_password admin_password
  writer_password=$(password)
  reader_password=$(password)
  admin_password=$(password)
  admin() {
    as_owner "$bin/psql" -X -q -v ON_ERROR_STOP=1 -h "$dir" -p "$port" "$@" >/dev/null
  }
  admin -d postgres <<EOF
CREATE ROLE $writer LOGIN PASSWORD '$writer_password';
CREATE ROLE $reader LOGIN PASSWORD '$reader_password';
CREATE ROLE $admin LOGIN SUPERUSER PASSWORD '$admin_password';
CREATE DATABASE $database OWNER $writer;
REVOKE ALL ON DATABASE $database FROM PUBLIC;
GRANT CONNECT ON DATABASE $database TO $reader;
EOF
  # Whatever tables the writer creates, the reader may read and nothing more.
  admin -d "$database" <<EOF
REVOKE ALL ON SCHEMA public FROM PUBLIC;
GRANT USAGE ON SCHEMA public TO $reader;
ALTER DEFAULT PRIVILEGES FOR ROLE $writer IN SCHEMA public GRANT SELECT ON TABLES TO $reader;
ALTER ROLE $reader SET default_transaction_read_only = on;
EOF
  sed "s/{writer}/$writer/g" "$(dirname "$0")/../appserver/daemon/sql/reader-catalog.sql" |
    admin -d "$database"

  local env=$dir/env
  (
    umask 077
    cat >"$env" <<EOF
QUENDAL_PG_HOST=127.0.0.1
QUENDAL_PG_PORT=$port
QUENDAL_PG_DB=$database
QUENDAL_PG_WRITER=$writer
QUENDAL_PG_WRITER_PASSWORD=$writer_password
QUENDAL_PG_READER=$reader
QUENDAL_PG_READER_PASSWORD=$reader_password
QUENDAL_PG_ADMIN=$admin
QUENDAL_PG_ADMIN_PASSWORD=$admin_password
QUENDAL_PG_DATA=$dir
EOF
  )
  echo "$env"
}

stop() {
  local env=${1:-}
  [[ -f $env ]] || die "usage: $0 stop ENV_FILE (the path that start printed)"
  local dir
  dir=$(sed -n 's/^QUENDAL_PG_DATA=//p' "$env")
  [[ -n $dir && -d $dir/data ]] || die "$env names no cluster"
  as_owner "$bin/pg_ctl" -D "$dir/data" -w -t 30 -m fast stop >/dev/null || true
  rm -rf -- "$dir"
}

case ${1:-} in
start) start ;;
stop) stop "${2:-}" ;;
*) die "usage: $0 start | stop ENV_FILE" ;;
esac
