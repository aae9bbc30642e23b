// The toggle that `vidlark --toggle` hands over: where no program may grab a
// key (Wayland), the user's desktop shortcut runs it.
#include "MainWindow.h"

#include "CropCtrl.h"

void MainWindow::toggleRecording()
{
    if (cropCtrl && cropCtrl->cropState() == CropRecording) {
        cropCtrl->stopRecord();
        return;
    }
    makeScreenshot();
}
