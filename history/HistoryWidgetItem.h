#pragma once

#include "HistoryRecord.h"

#include <QWidget>

class PushButtonWithTooltip;
class QLabel;

// One row of the history window: the time and date of an upload and three
// small image buttons that copy the link, open it in the browser or remove
// the record. The link itself is not shown. The row does not remove itself:
// it emits removed() and leaves the rest to the window.
//
// Children carry object names ("MainWidget", "RightWidget", "TimeLabel",
// "DateLabel", "CopyButton", "OpenButton", "DeleteButton") so style sheets
// and tests can find them.
class HistoryWidgetItem : public QWidget
{
    Q_OBJECT

public:
    explicit HistoryWidgetItem(QWidget* parent = nullptr);

    void setRecord(const HistoryRecord& record);
    const HistoryRecord& historyRecord() const { return record; }

    // Style sheet declarations ("background-color: ...;") for the row's
    // full-width background and for its right part.
    void setMainStyle(const QString& declarations);
    void setRightStyle(const QString& declarations);

signals:
    void removed(const HistoryRecord& record);
    void copiedToClipboard();

protected:
    void changeEvent(QEvent* event) override;

private slots:
    void onCopyUrlToClipboard();
    void onOpenUrl();
    void onDelete();

private:
    void retranslate();
    PushButtonWithTooltip* makeButton(const QString& objectName, const QString& image);

    HistoryRecord record;
    QWidget* mainWidget = nullptr;
    QLabel* timeLabel = nullptr;
    QWidget* rightWidget = nullptr;
    QLabel* dateLabel = nullptr;
    PushButtonWithTooltip* copyButton = nullptr;
    PushButtonWithTooltip* openButton = nullptr;
    PushButtonWithTooltip* deleteButton = nullptr;
};
