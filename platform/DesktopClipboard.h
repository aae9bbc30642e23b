#pragma once

#include <QObject>
#include <QString>

class QWindow;

// Puts a video link on the clipboard and says only what is true about it.
// X11 takes the clipboard from any client. A Wayland desktop takes it only
// from the client that has the keyboard focus at that moment and silently
// ignores anyone else (GNOME does), and which window has it is known for
// sure only when the keyboard arrives: there a link waits until a window of
// ours gets the keyboard, from being shown (the offer to click, which GNOME
// focuses) or from the user's click.
class DesktopClipboard : public QObject
{
    Q_OBJECT
public:
    explicit DesktopClipboard(QObject *parent = nullptr);

    // Copies `link` now where the desktop takes it from anyone; elsewhere
    // keeps it pending (a later copy replaces it) and asks for a window of
    // ours to get the keyboard with `waitingForFocus`. `copied` follows
    // once it is on the clipboard.
    void copy(const QString &link);
    bool hasPending() const { return !pendingLink.isEmpty(); }

signals:
    void copied(const QString &link);
    void waitingForFocus(const QString &link);

private:
    void onFocusWindowChanged(QWindow *window);
    void put(const QString &link);

    QString pendingLink;
};
