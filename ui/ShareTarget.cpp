/*
 * Maps a number back to the ShareTarget with that value; any other number gives no target.
 */
#include "ShareTarget.h"

std::optional<ShareTarget> shareTargetFromNumber(int number)
{
    switch (number) {
    case int(ShareTarget::Facebook):
        return ShareTarget::Facebook;
    case int(ShareTarget::Twitter):
        return ShareTarget::Twitter;
    case int(ShareTarget::ServicePage):
        return ShareTarget::ServicePage;
    default:
        return std::nullopt;
    }
}
