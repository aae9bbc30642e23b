#pragma once

#include "PortalRequest.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariantMap>

class QDBusArgument;
class QDBusMessage;

// One shortcut as BindShortcuts takes it: (sa{sv}).
struct PortalShortcutEntry {
    QString id;
    QVariantMap properties;
};
Q_DECLARE_METATYPE(PortalShortcutEntry)
QDBusArgument &operator<<(QDBusArgument &arg, const PortalShortcutEntry &entry);
const QDBusArgument &operator>>(const QDBusArgument &arg, PortalShortcutEntry &entry);

// A desktop-wide key through the desktop portal's GlobalShortcuts (where the
// desktop offers it: KDE in Debian 12; GNOME 43 and wlroots do not), for
// Wayland, where no program may grab a key itself. The desktop lets the user
// pick the key; Print is suggested. Where the portal is missing, unavailable()
// says so and `vidlark --toggle` bound in the desktop's settings remains.
// Asynchronous, on the GUI thread.
class PortalShortcut : public QObject
{
    Q_OBJECT
public:
    // `id` names the action for the desktop; `description` is shown to the user.
    PortalShortcut(const QString &id, const QString &description, QObject *parent = nullptr);
    ~PortalShortcut() override;

    void start();
    bool isBound() const { return m_step == Step::Bound; }

signals:
    void bound();
    void unavailable(const QString &reason);
    void activated();

private slots:
    void onActivated(const QDBusMessage &message);

private:
    enum class Step { Idle, Checking, CreatingSession, Binding, Bound, Over };
    void createSession();
    void onAnswered();
    void give(const QString &reason);

    QString m_id;
    QString m_description;
    PortalRequest *m_request;
    Step m_step = Step::Idle;
    QString m_sessionPath;
};
