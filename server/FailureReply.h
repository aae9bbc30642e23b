#pragma once

#include "Reply.h"

#include <exception>
#include <string>
#include <string_view>

namespace server {

// The answer to a request that ended in an exception, the same wherever it
// is caught: 503 when the video store or the database cannot be reached
// (the client may try again), 500 with `otherText` for anything else. One
// line goes to the operator's log, starting with `logPrefix`.
Reply failureReply(const std::exception &e, std::string_view logPrefix, std::string otherText = "Internal error.\n");

// Whether `e` says the video store cannot be reached now.
bool storageDown(const std::exception &e);

} // namespace server
