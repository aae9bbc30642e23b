#pragma once

#include "HistoryRecord.h"

#include <QList>
#include <QString>
#include <QWidget>

class HistoryWidgetItem;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// The history window: a small frameless tool window listing the uploaded
// videos, newest at the top, one HistoryWidgetItem per record, or "There are
// no items" when there is none. It closes (hides) itself as soon as it stops
// being the active window. Removing a row removes the record from the
// history store, which writes it at once.
//
// Children carry object names ("HistoryWidget" for the visible frame,
// "HeaderWidget", "TitleLabel", "CloseButton", "HistoryScrollArea",
// "ScrollWidget", "NoItemWidget", "NoItemLabel").
class HistoryWidget : public QWidget
{
    Q_OBJECT

public:
    explicit HistoryWidget(QWidget* parent = nullptr);

    bool eventFilter(QObject* watched, QEvent* event) override;

    // The rows, top (newest) first.
    const QList<HistoryWidgetItem*>& rows() const { return items; }

signals:
    void copiedToClipboard();

public slots:
    void addRecord(const HistoryRecord& record);

protected:
    void changeEvent(QEvent* event) override;

private slots:
    void onItemClose(const HistoryRecord& record);

private:
    void buildHeader();
    void buildScrollArea();
    void buildPlaceholder();
    void showList(bool listing);
    void applyScheme(HistoryWidgetItem* item, int scheme) const;
    void recolorItems();
    void retranslate();

    QWidget* frame = nullptr;
    // Owned by the widget tree (the scroll area's content), not by the list.
    QList<HistoryWidgetItem*> items;
    QVBoxLayout* frameLayout = nullptr;
    QWidget* header = nullptr;
    QHBoxLayout* headerLayout = nullptr;
    QLabel* titleLabel = nullptr;
    QScrollArea* scrollArea = nullptr;
    QWidget* scrollWidget = nullptr;
    // Layout of scrollWidget: the rows, stacked from the top.
    QVBoxLayout* rowsLayout = nullptr;
    // Row backgrounds by colour scheme (0 and 1): the whole row, and its right part.
    const QString mainColors[2] = {QStringLiteral("#e0e0e0"), QStringLiteral("#ebebeb")};
    const QString rightColors[2] = {QStringLiteral("#ebebeb"), QStringLiteral("#f6f6f6")};
    QWidget* noItemWidget = nullptr;
    QLabel* noItemLabel = nullptr;
};
