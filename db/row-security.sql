-- Row-level security of a Quendal database on PostgreSQL, created with its tables by their owner.
--
-- Every table with a COD_EMPR column shows a reader only the rows of the companies its session
-- may use, every other table with a COD_USUA column (the notes) only the session's own rows;
-- the sign-on tables are readable by their owner alone. The policies compare each row with the
-- entry of GN_LECTO for the reader's own server process, which the application server writes
-- as the writer whenever a reader connection serves another session. Only the owner and the
-- writer may touch GN_LECTO; the functions read it on the reader's behalf.

CREATE TABLE GN_LECTO (
    PID INTEGER NOT NULL PRIMARY KEY,
    COD_USUA TEXT NOT NULL,
    TOD_VISI BOOLEAN NOT NULL,
    EMPRESAS SMALLINT[] NOT NULL
);

CREATE OR REPLACE FUNCTION quendal_todo_visible() RETURNS boolean
    LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp
    AS $$ SELECT COALESCE((SELECT tod_visi FROM public.gn_lecto
                           WHERE pid = pg_catalog.pg_backend_pid()), false) $$;
CREATE OR REPLACE FUNCTION quendal_empresas_visibles() RETURNS smallint[]
    LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp
    AS $$ SELECT COALESCE((SELECT empresas FROM public.gn_lecto
                           WHERE pid = pg_catalog.pg_backend_pid()), '{}') $$;
CREATE OR REPLACE FUNCTION quendal_usuario_visible() RETURNS text
    LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp
    AS $$ SELECT (SELECT cod_usua FROM public.gn_lecto
                  WHERE pid = pg_catalog.pg_backend_pid()) $$;

DO $$ DECLARE t record; BEGIN
    FOR t IN SELECT c.relname, bool_or(a.attname = 'cod_empr') AS by_company
             FROM pg_catalog.pg_class c
             JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace
             JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid AND NOT a.attisdropped
             WHERE n.nspname = 'public' AND c.relkind IN ('r', 'p')
             AND c.relname NOT IN ('gn_usuar', 'gn_usemp', 'gn_lecto')
             AND a.attname IN ('cod_empr', 'cod_usua')
             GROUP BY c.relname LOOP
        EXECUTE format('ALTER TABLE public.%I ENABLE ROW LEVEL SECURITY', t.relname);
        EXECUTE format('CREATE POLICY quendal_sesion ON public.%I FOR SELECT USING '
                       '((SELECT public.quendal_todo_visible()) OR %s)', t.relname,
                       CASE WHEN t.by_company
                            THEN 'cod_empr = ANY (CAST((SELECT public.quendal_empresas_visibles()) AS smallint[]))'
                            ELSE 'cod_usua = (SELECT public.quendal_usuario_visible())' END);
    END LOOP;
END $$;
