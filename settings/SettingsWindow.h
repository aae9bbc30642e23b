#pragma once

#include "GeneralPage.h"

#include <QWidget>

class QTabWidget;

// "Settings...": one page per concern, each storing what is valid the moment
// it is entered, so the window has no OK or Apply and closing it only hides
// it. A page is any widget; its window title is its tab's label, kept in
// step when the page retranslates it.
class SettingsWindow : public QWidget
{
    Q_OBJECT

public:
    SettingsWindow();

    // Takes the page into the window's tree.
    void addPage(QWidget* page);
    // The page the tray controller feeds and listens to.
    GeneralPage* general() const { return generalPage; }
    // Shows the window, raised and activated: the user asked for it.
    void present();

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    QTabWidget* pages = nullptr;
    GeneralPage* generalPage = nullptr;
};
