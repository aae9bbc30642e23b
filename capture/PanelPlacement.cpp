#include "PanelPlacement.h"

#include <QStringList>

PanelPlacement panelPlacementFor(media::CaptureBackend backend, const QString &currentDesktop)
{
    if (backend == media::CaptureBackend::X11)
        return PanelPlacement::OwnWindows;
    // GNOME Shell and KWin paint every window under one that is not opaque,
    // full screen or not.
    const QStringList names = currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &name : names) {
        const QString n = name.trimmed();
        if (n.compare(QLatin1String("GNOME"), Qt::CaseInsensitive) == 0
            || n.compare(QLatin1String("KDE"), Qt::CaseInsensitive) == 0)
            return PanelPlacement::OnStage;
    }
    return PanelPlacement::DesktopPlaced;
}
