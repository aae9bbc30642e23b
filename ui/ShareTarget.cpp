#include "ShareTarget.h"

#include <QObject>
#include <QVariant>

namespace {
constexpr const char *kProperty = "vidlarkShareTarget";
}

void setShareTarget(QObject *button, ShareTarget target) { button->setProperty(kProperty, int(target)); }

std::optional<ShareTarget> shareTargetOf(const QObject *button)
{
    if (!button)
        return std::nullopt;
    bool ok = false;
    const int number = button->property(kProperty).toInt(&ok);
    return ok ? shareTargetFromNumber(number) : std::nullopt;
}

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
