-- Takes from client statements, in one database, what would tell them of the rows and
-- statements of other sessions: the statements other sessions run, the tables' statistics and
-- sizes, the locks; and what lets a statement change a setting or plan another statement while
-- it runs (set_config, the functions that run a query given as text), since the reader's
-- settings are what keeps the policies' conditions ahead of the statement's own; and what a
-- client statement, which runs in a read-only transaction of its own that commits, could leave
-- behind it: the session's advisory locks, notifications, large objects and logical messages.
-- Run by a superuser, who owns the system catalogs; {writer} stands for the server's writer,
-- which never runs a client's statement: it keeps the list of server processes that it cleans up
-- by, and what pg_dump reads for a backup.
BEGIN;
REVOKE SELECT ON pg_catalog.pg_class FROM PUBLIC;
DO $$ DECLARE o record; BEGIN
    FOR o IN SELECT a.attname FROM pg_catalog.pg_attribute a
             WHERE a.attrelid = 'pg_catalog.pg_class'::regclass AND a.attnum > 0
             AND NOT a.attisdropped AND a.attname NOT IN ('reltuples', 'relpages', 'relallvisible') LOOP
        EXECUTE format('GRANT SELECT (%I) ON pg_catalog.pg_class TO PUBLIC', o.attname);
    END LOOP;
    FOR o IN SELECT p.oid::regprocedure AS f FROM pg_catalog.pg_proc p
             WHERE p.pronamespace = 'pg_catalog'::regnamespace
             AND (p.proname LIKE 'pg\_stat\_get\_%'
                  OR p.proname IN ('pg_relation_size', 'pg_total_relation_size', 'pg_table_size',
                                   'pg_indexes_size', 'pg_database_size', 'pg_tablespace_size',
                                   'pg_lock_status', 'pg_blocking_pids',
                                   'pg_safe_snapshot_blocking_pids', 'set_config', 'query_to_xml',
                                   'query_to_xmlschema', 'query_to_xml_and_xmlschema',
                                   'cursor_to_xml', 'cursor_to_xmlschema', 'ts_stat',
                                   'ts_rewrite', 'pg_advisory_lock', 'pg_advisory_lock_shared',
                                   'pg_try_advisory_lock', 'pg_try_advisory_lock_shared',
                                   'pg_notify', 'pg_logical_emit_message', 'lo_create',
                                   'lo_creat', 'lo_from_bytea', 'lo_import', 'lo_put', 'lowrite',
                                   'lo_truncate', 'lo_truncate64', 'lo_unlink')) LOOP
        EXECUTE format('REVOKE EXECUTE ON FUNCTION %s FROM PUBLIC', o.f);
    END LOOP;
    FOR o IN SELECT c.oid::regclass AS v FROM pg_catalog.pg_class c
             WHERE c.relnamespace = 'pg_catalog'::regnamespace AND c.relkind = 'v'
             AND (c.relname LIKE 'pg\_stat%' OR c.relname = 'pg_locks') LOOP
        EXECUTE format('REVOKE SELECT ON %s FROM PUBLIC', o.v);
    END LOOP;
END $$;
GRANT SELECT ON pg_catalog.pg_stat_activity, pg_catalog.pg_class TO {writer};
GRANT EXECUTE ON FUNCTION pg_catalog.pg_stat_get_activity(integer),
    pg_catalog.set_config(text, text, boolean) TO {writer};
COMMIT;
