#pragma once

#include <optional>

class QObject;

// Where a recording's link is shared. The numbers are the ones the overlay's
// share signal carries and the upload's outcome reads, so the button that
// was clicked and the page that opens cannot disagree.
enum class ShareTarget {
    Facebook = 0,
    Twitter = 1,
    // The service's own page for the video, which offers every other way to
    // share it.
    ServicePage = 2,
};

// The target a share button stands for, given where the button is made.
void setShareTarget(QObject *button, ShareTarget target);
// None for an object that is no share button.
std::optional<ShareTarget> shareTargetOf(const QObject *button);
// None for a number no target has.
std::optional<ShareTarget> shareTargetFromNumber(int number);
