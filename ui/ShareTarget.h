#pragma once

#include <optional>

// Where a recording's link is shared. It travels as this type from the
// button to the page that opens; only the overlay's share signal carries it
// as its number, which the receiver turns back at once.
enum class ShareTarget {
    Facebook = 0,
    Twitter = 1,
    // The service's own page for the video, which offers every other way to
    // share it.
    ServicePage = 2,
};

// None for a number no target has.
std::optional<ShareTarget> shareTargetFromNumber(int number);
