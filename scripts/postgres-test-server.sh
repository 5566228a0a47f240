#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the postgres-labelled tests.
#
#   postgres-test-server.sh start        starts it and prints the path of its environment file
#   postgres-test-server.sh stop FILE    stops the cluster FILE describes and removes it
#   postgres-test-server.sh standby FILE gives the cluster FILE describes a streaming standby,
#                                        made with pg_basebackup, that every commit waits for
#                                        (port $STANDBY_PGPORT or the next free one after the
#                                        primary's), and adds QUENDAL_PG_STANDBY_PORT to FILE
#   postgres-test-server.sh pause-standby FILE   stops the standby's WAL receiver, so that
#                                        commits wait, and resume-standby FILE lets it go on
#   postgres-test-server.sh stop-standby FILE    stops the standby, which commits then no
#                                        longer wait for
#   postgres-test-server.sh crash FILE   stops the primary at once (an immediate shutdown)
#   postgres-test-server.sh promote FILE makes the standby the primary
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

# The cluster's superuser, whom peer authentication lets in over the socket.
superuser() {
  if [[ $(id -u) -eq 0 ]]; then echo postgres; else id -un; fi
}

# The value of KEY $2 in the environment file $1.
setting() {
  sed -n "s/^$2=//p" "$1"
}

# The first port from $1 on that nothing listens on.
free_port() {
  for candidate in $(seq "$1" $(($1 + 99))); do
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then
      echo "$candidate"
      return
    fi
  done
  die "no free port in $1-$(($1 + 99))"
}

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
  # A port found free may still be taken by the time the server binds it (another client's
  # connection on it, say): then the next free one, a few times.
  local port=${PGPORT:-} tries=1
  [[ -n $port ]] || { port=$(free_port 55432); tries=5; }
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
local replication all peer
host all all 127.0.0.1/32 scram-sha-256
EOF
  [[ $(id -u) -eq 0 ]] && chown postgres: "$dir/pg_hba.conf"
  for attempt in $(seq 1 $tries); do
    as_owner "$bin/pg_ctl" -D "$data" -l "$dir/server.log" -w -t 30 start \
      -o "-c listen_addresses=127.0.0.1 -p $port -c unix_socket_directories=$dir \
          -c hba_file=$dir/pg_hba.conf -c password_encryption=scram-sha-256 -c fsync=off \
          -c max_connections=200" \
      >/dev/null && break
    if [[ $attempt -eq $tries ]]; then
      cat "$dir/server.log" >&2 || true
      die "the server did not start on port $port (set PGPORT to use another one)"
    fi
    port=$(free_port $((port + 1)))
  done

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

# The directory of the cluster that the environment file $1 describes.
cluster_of() {
  local env=${1:-}
  [[ -f $env ]] || die "usage: $0 $command ENV_FILE (the path that start printed)"
  local dir
  dir=$(setting "$env" QUENDAL_PG_DATA)
  [[ -n $dir && -d $dir/data ]] || die "$env names no cluster"
  echo "$dir"
}

stop() {
  local dir
  dir=$(cluster_of "${1:-}")
  for data in "$dir/data" "$dir/standby"; do
    if [[ -d $data ]]; then
      as_owner "$bin/pg_ctl" -D "$data" -w -t 30 -m fast stop >/dev/null 2>&1 || true
    fi
  done
  rm -rf -- "$dir"
}

# A standby as an operator makes one: a base backup streamed from the primary, recovery that
# follows it, and the primary's commits waiting for it (synchronous_standby_names, set once the
# backup is taken, so that the standby, once promoted, does not wait for a standby of its own).
standby() {
  local env=$1 dir port user
  dir=$(cluster_of "$env")
  port=$(setting "$env" QUENDAL_PG_PORT)
  user=$(superuser)
  [[ ! -d $dir/standby ]] || die "the cluster has a standby already"
  local standby_port=${STANDBY_PGPORT:-} tries=1
  [[ -n $standby_port ]] || { standby_port=$(free_port $((port + 1))); tries=5; }
  as_owner "$bin/pg_basebackup" -h "$dir" -p "$port" -U "$user" -D "$dir/standby" -X stream \
    -c fast >"$dir/basebackup.log" 2>&1 || die "pg_basebackup failed, see $dir/basebackup.log"
  as_owner touch "$dir/standby/standby.signal"
  echo "primary_conninfo = 'host=$dir port=$port user=$user application_name=quendal_standby'" |
    as_owner tee -a "$dir/standby/postgresql.auto.conf" >/dev/null
  for attempt in $(seq 1 $tries); do
    as_owner "$bin/pg_ctl" -D "$dir/standby" -l "$dir/standby.log" -w -t 30 start \
      -o "-c listen_addresses=127.0.0.1 -p $standby_port -c unix_socket_directories=$dir \
          -c hba_file=$dir/pg_hba.conf -c fsync=off -c max_connections=200" >/dev/null && break
    if [[ $attempt -eq $tries ]]; then
      cat "$dir/standby.log" >&2 || true
      die "the standby did not start on port $standby_port (set STANDBY_PGPORT to use another one)"
    fi
    standby_port=$(free_port $((standby_port + 1)))
  done
  on_primary() {
    as_owner "$bin/psql" -X -q -tA -v ON_ERROR_STOP=1 -h "$dir" -p "$port" -d postgres -c "$1"
  }
  on_primary "ALTER SYSTEM SET synchronous_standby_names = 'quendal_standby'" >/dev/null
  on_primary "SELECT pg_catalog.pg_reload_conf()" >/dev/null
  for _ in $(seq 1 100); do
    if [[ $(on_primary "SELECT sync_state FROM pg_catalog.pg_stat_replication
                        WHERE application_name = 'quendal_standby'") == sync ]]; then
      echo "QUENDAL_PG_STANDBY_PORT=$standby_port" >>"$env"
      return
    fi
    sleep 0.1
  done
  die "the standby does not stream synchronously, see $dir/standby.log"
}

# Sends signal $2 to the standby's WAL receiver; pausing notes its process, resuming reads it.
signal_receiver() {
  local dir
  dir=$(cluster_of "$1")
  local port pid
  port=$(setting "$1" QUENDAL_PG_STANDBY_PORT)
  [[ -n $port ]] || die "the cluster has no standby"
  if [[ $2 == STOP ]]; then
    pid=$(as_owner "$bin/psql" -X -q -tA -h "$dir" -p "$port" -d postgres \
      -c "SELECT pid FROM pg_catalog.pg_stat_wal_receiver")
    [[ -n $pid ]] || die "the standby has no WAL receiver"
    echo "$pid" >"$dir/receiver.pid"
  else
    pid=$(cat "$dir/receiver.pid")
  fi
  kill -"$2" "$pid"
}

crash() {
  local dir
  dir=$(cluster_of "${1:-}")
  as_owner "$bin/pg_ctl" -D "$dir/data" -w -t 30 -m immediate stop >/dev/null
}

# Stops the standby, once the primary's commits no longer wait for it.
stop_standby() {
  local dir port
  dir=$(cluster_of "${1:-}")
  port=$(setting "$1" QUENDAL_PG_PORT)
  [[ -d $dir/standby ]] || die "the cluster has no standby"
  as_owner "$bin/psql" -X -q -tA -v ON_ERROR_STOP=1 -h "$dir" -p "$port" -d postgres \
    -c "ALTER SYSTEM RESET synchronous_standby_names" -c "SELECT pg_catalog.pg_reload_conf()" \
    >/dev/null
  as_owner "$bin/pg_ctl" -D "$dir/standby" -w -t 30 -m fast stop >/dev/null
}

promote() {
  local dir
  dir=$(cluster_of "${1:-}")
  [[ -d $dir/standby ]] || die "the cluster has no standby"
  as_owner "$bin/pg_ctl" -D "$dir/standby" -w -t 30 promote >/dev/null
}

command=${1:-}
case $command in
start) start ;;
stop) stop "${2:-}" ;;
standby) standby "${2:-}" ;;
pause-standby) signal_receiver "${2:-}" STOP ;;
resume-standby) signal_receiver "${2:-}" CONT ;;
crash) crash "${2:-}" ;;
stop-standby) stop_standby "${2:-}" ;;
promote) promote "${2:-}" ;;
*) die "usage: $0 start | stop|standby|pause-standby|resume-standby|stop-standby|crash|promote ENV_FILE" ;;
esac
