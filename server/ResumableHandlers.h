#pragma once

#include "RouteTable.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Resumable uploads at /files/: a client creates an upload with its size,
// sends its bytes in as many PATCH requests as it takes (asking with HEAD
// where to go on after a broken connection), and the request that brings
// the last byte completes it exactly as one /upload.php POST would.
namespace server {

// Network thread: OPTIONS /files/, what the service offers.
Reply resumableOfferReply(const StaticRequest &r);
// Pool: POST /files/ (creation), HEAD and DELETE /files/ID.
Reply resumableCreateReply(const BlockingRequest &r);
Reply resumableStateReply(const BlockingRequest &r);

// What every request about one upload checks first: the protocol version
// (412), the key (401), the upload (404 when unknown or expired), that the
// key is the one that created it (403).
struct ResumableAccess {
    std::optional<Reply> refusal;
    ResumableRecord record;
};
ResumableAccess openResumable(ServiceContext &ctx, const http::request_header<> &head, std::string_view id);

// Every answer about resumable uploads names the protocol version.
Reply withTus(Reply r);
// The answer of a request for an upload another request is working on.
Reply resumableBusy();
// Where the store keeps the bytes (only called where resumableOffered()).
PartialUploads &partialUploadsOf(ServiceContext &ctx);

} // namespace server
