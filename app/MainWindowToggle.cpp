// The toggles that `vidlark --toggle` and `vidlark --toggle-pause` hand over:
// where no program may grab a key (Wayland), the user's desktop shortcuts run
// them.
#include "MainWindow.h"

#include "CropCtrl.h"
#include "PopupNotify.h"

void MainWindow::toggleRecording()
{
    if (cropCtrl && cropCtrl->cropState() == CropRecording) {
        cropCtrl->stopRecord();
        return;
    }
    makeScreenshot();
}

void MainWindow::togglePause()
{
    if (cropCtrl && cropCtrl->cropState() == CropRecording) {
        cropCtrl->togglePause();
        return;
    }
    popup->setText(tr("No recording to pause or resume"));
    centerOnScreen(popup.get());
    popup->showPopup();
}
