/*
 * Lets std::unique_ptr own libpq handles: PQfinish closes a connection and PQclear frees a result
 * when the owning pointer goes out of scope.
 */
#pragma once

#include <libpq-fe.h>

#include <memory>

namespace server {

// One deleter per libpq handle.
struct PgConnectionCloser {
    void operator()(PGconn *c) const { PQfinish(c); }
};
struct PgResultClearer {
    void operator()(PGresult *r) const { PQclear(r); }
};

using PgConnection = std::unique_ptr<PGconn, PgConnectionCloser>;
using PgResult = std::unique_ptr<PGresult, PgResultClearer>;

} // namespace server
