// The tables that only their owner may reach, on PostgreSQL.
#pragma once

namespace db {

// The sign-on tables hold password hashes, and the history is read only through the server, for
// the user's own companies: only their owner may reach them, whatever default privileges would
// hand out. Runs as the owner.
inline constexpr char hideSecretTablesSql[] =
    "REVOKE ALL ON GN_USUAR, GN_USEMP, GN_HISTO FROM PUBLIC; "
    "DO $$ DECLARE g record; BEGIN "
    "FOR g IN SELECT DISTINCT grantee FROM information_schema.role_table_grants "
    "WHERE table_name IN ('gn_usuar', 'gn_usemp', 'gn_histo') AND grantee NOT IN "
    "(current_user, 'PUBLIC') LOOP "
    "EXECUTE format('REVOKE ALL ON gn_usuar, gn_usemp, gn_histo FROM %I', g.grantee); "
    "END LOOP; END $$";

} // namespace db
