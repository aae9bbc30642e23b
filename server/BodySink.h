#pragma once

#include "Reply.h"

#include <string_view>

namespace server {

// Where the session streams a request body, piece by piece as it arrives.
class BodySink
{
public:
    virtual ~BodySink() = default;
    // False once the body cannot be taken any more (see takeFailure()).
    virtual bool consume(std::string_view bytes) = 0;
    // The answer after consume() returned false.
    virtual Reply takeFailure() = 0;
};

} // namespace server
