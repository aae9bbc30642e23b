#pragma once

#include <QList>
#include <QWidget>

class QAction;
class QVBoxLayout;

// The small main window for desktops without a system tray: one button per
// entry of the tray menu, driven by the menu's own actions, so texts,
// translations, check marks and enabled states are the tray menu's. An entry
// with a submenu ("Languages") opens that submenu. Closing the window only
// hides it; the program goes on with its record button, and the next start
// brings the window back.
class MenuWindow : public QWidget
{
    Q_OBJECT

public:
    MenuWindow();

    // Replaces the buttons with one per action, in the given order.
    void setEntries(const QList<QAction*>& entries);
    // Shows the window, raised and activated: the user asked for it.
    void present();

signals:
    // Before every showing, so the owner can bring entries up to date.
    void aboutToShow();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QVBoxLayout* layout = nullptr; // child of this
};
