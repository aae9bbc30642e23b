// Uploads as seen from the tray controller: starting one with the recording
// the overlay hands over, showing its progress, and judging the answer: a
// link goes to the clipboard or to a share page, and into the history.
#include "MainWindow.h"

#include "CropCtrl.h"
#include "CurrentLanguage.h"
#include "HistoryManager.h"
#include "PopupNotify.h"
#include "ProgressWidget.h"
#include "ServiceAddress.h"
#include "UploadOutcome.h"

#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QMessageBox>
#include <QScreen>

namespace {
// The form the upload service reads the video from.
const QString formFieldName = QStringLiteral("attachment");
const QString formFileName = QStringLiteral("video.mp4");
const QString formContentType = QStringLiteral("video/mp4");
const QString formBoundary = QStringLiteral("Wq9OCivza");
// The progress window's fixed size in pixels.
const QSize progressWindowSize(372, 155);
} // namespace

void MainWindow::createUploadParts()
{
    popup = std::make_unique<PopupNotify>(nullptr);
    progressWidget = std::make_unique<ProgressWidget>(nullptr);
    progressWidget->setMinimumSize(progressWindowSize);
    progressWidget->setMaximumSize(progressWindowSize);
    progressWidget->hide();

    connect(&uploader, &HttpUploader::finished, this, &MainWindow::onUploadFinished);
    connect(&uploader, &HttpUploader::error, this, &MainWindow::onUploadError);
    connect(&uploader, &HttpUploader::progressChanged, this, &MainWindow::onUploadProgress);
    // A link copied from the history window is announced like a new one.
    connect(&historyWidget, &HistoryWidget::copiedToClipboard, this, &MainWindow::showCopiedToClipboard);

    connect(&linkClipboard, &DesktopClipboard::copied, this, &MainWindow::showCopiedToClipboard);
    connect(&linkClipboard, &DesktopClipboard::waitingForFocus, this, &MainWindow::onLinkNeedsClick);
    // A click on the offer gives a window of ours the keyboard, which lets
    // the pending link through; a click on "copied" changes nothing.
    connect(popup.get(), &PopupNotify::clicked, this, [this] {
        if (!linkClipboard.hasPending())
            popup->hide();
    });
}

void MainWindow::onImageUpload(const QByteArray& data)
{
    shareAfterUpload = false;
    startUpload(data);
}

void MainWindow::onImageUploadAndShare(const QByteArray& data, int target)
{
    shareAfterUpload = true;
    socialNetwork = target;
    startUpload(data);
}

// A new request while one is in flight replaces it: the uploader abandons
// the earlier transfer.
void MainWindow::startUpload(const QByteArray& data)
{
    const int width = cropCtrl ? cropCtrl->recordWidth : 0;
    const int height = cropCtrl ? cropCtrl->recordHeight : 0;
    uploader.upload(uploadUrl(serviceUrl(), width, height), data, formFieldName, formFileName, formContentType,
                    formBoundary);
}

void MainWindow::onUploadProgress(double progress)
{
    if (!progressWidget->isVisible()) {
        centerOnScreen(progressWidget.get());
        progressWidget->show();
    }
    progressWidget->setValue(int(progress));
}

void MainWindow::onUploadFinished(const QString& answer)
{
    if (!UploadOutcome::isVideoLink(answer)) {
        progressWidget->hide();
        QMessageBox::critical(this, tr("Upload error"), tr("Service temporarily not working. Please try again later"));
        return;
    }
    if (shareAfterUpload) {
        const QString link = UploadOutcome::shareLink(answer, linkLanguages.value(currentLanguage));
        const QUrl page = UploadOutcome::sharePage(socialNetwork, link);
        // A target the overlay does not offer opens nothing; the link is
        // still kept in the history below.
        if (page.isValid() && !page.isEmpty())
            QDesktopServices::openUrl(page);
    } else {
        // "copied" is said only once it is true (DesktopClipboard::copied).
        linkClipboard.copy(answer);
    }
    HistoryManager::instance()->add({QDateTime::currentDateTime(), QUrl(answer)});
    progressWidget->hide();
}

void MainWindow::onUploadError(const QString& error)
{
    progressWidget->hide();
    QMessageBox::information(this, tr("Upload error"), error);
}

void MainWindow::showCopiedToClipboard()
{
    popup->setText(tr("Video link copied to clipboard"));
    centerOnScreen(popup.get());
    popup->showPopup();
}

void MainWindow::onLinkNeedsClick()
{
    popup->setText(tr("Click here to copy the video link"));
    centerOnScreen(popup.get());
    popup->showOffer();
}

// Centres on the screen that holds the (never shown) tray controller, which
// sits at the desktop's origin.
void MainWindow::centerOnScreen(QWidget* widget)
{
    const QScreen* holder = screen();
    if (!holder)
        return;
    widget->move(UploadOutcome::centredOnScreen(holder->geometry().size(), widget->size()));
}
