#pragma once

#include "AsioIncludes.h"
#include "Reply.h"
#include "RequestTarget.h"
#include "ServiceContext.h"

// Answers that need no more of the request than its head. Each returns the
// reply to write; none touches the connection.
namespace server {

// Pages, the player, the FAQ, health, metrics, the stylesheet and script.
Reply pageReply(ServiceContext &ctx, const RequestTarget &t);

// A video or poster file: 200, 206, 304 or 416 from Range and the
// conditional headers.
Reply downloadReply(ServiceContext &ctx, const RequestTarget &t, const http::fields &fields, ObjectKind kind);

// Deletes when `token` is the video's; blocking (disk, database).
Reply deleteReply(ServiceContext &ctx, const RequestTarget &t, std::string_view token, bool htmlAnswer);

} // namespace server
