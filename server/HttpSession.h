#pragma once

#include "AsioIncludes.h"
#include "ServiceContext.h"

#include <boost/asio/ssl/context.hpp>

namespace server {

// Serves one accepted connection until it closes: reads request heads
// under the head and idle deadlines, answers them, streams uploads and
// downloads. With `tls` set, the connection is TLS.
net::awaitable<void> serveConnection(ServiceContext &ctx, tcp::socket socket, net::ssl::context *tls);

} // namespace server
