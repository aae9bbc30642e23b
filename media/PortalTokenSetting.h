#pragma once

#include "RestoreTokenStore.h"

// The "Capture/PortalRestoreToken" setting: the desktop portal's restore
// token in the program's settings file. The program and vidlark-rec both keep
// it there, so a permission given to one serves the other, and removing the
// line makes the desktop ask again.
class PortalTokenSetting : public media::RestoreTokenStore
{
public:
    static QString key();

    QString load() const override;
    // A token that cannot be written is said on standard error: the desktop
    // then asks again next time, and nothing else is lost.
    void save(const QString &token) override;
};
