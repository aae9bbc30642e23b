#include "HistoryWidget.h"

#include "FloatingWindow.h"
#include "HistoryManager.h"
#include "HistoryWidgetItem.h"

#include <QEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {
// The visible frame; its 1-pixel margin is a border in the frame's grey.
const QSize visibleFrameSize(230, 284);
const int headerHeight = 41;
const int headerMargin = 10;
// The close button takes the size of its 14 x 14 image.
const QSize closeButtonSize(14, 14);

QString styleFor(const QString& objectName, const QString& declarations)
{
    return QStringLiteral("QWidget#%1 { %2 }").arg(objectName, declarations);
}

QString background(const QString& color) { return QStringLiteral("background-color: %1;").arg(color); }
} // namespace

HistoryWidget::HistoryWidget(QWidget* parent)
    : QWidget(parent)
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground, true);
    installEventFilter(this);
    // A helper next to the tray, not an application window; but unlike the
    // other helpers it takes the activation, since losing it closes it.
    FloatingWindow::leaveOutOfTaskbar(this);

    frame = new QWidget(this);
    frame->setObjectName(QStringLiteral("HistoryWidget"));
    frame->setStyleSheet(
        styleFor(frame->objectName(), QStringLiteral("background-color: rgb(118, 121, 122); border-radius: 3px;")));
    // The window's own margins (the style's default) stay transparent.
    auto* windowLayout = new QVBoxLayout(this);

    buildHeader();
    buildScrollArea();
    buildPlaceholder();
    frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(1, 1, 1, 1);
    frameLayout->setSpacing(0);
    frameLayout->addWidget(header);
    frameLayout->addWidget(scrollArea);
    frameLayout->addWidget(noItemWidget);

    frame->setFixedSize(visibleFrameSize);
    showList(false);
    windowLayout->addWidget(frame);
    frame->adjustSize();
    adjustSize();
    // The source texts at once, as in the tray menu; an installed
    // translation replaces them through the language-change event.
    retranslate();
}

void HistoryWidget::buildHeader()
{
    header = new QWidget(frame);
    header->setObjectName(QStringLiteral("HeaderWidget"));
    header->setStyleSheet(styleFor(header->objectName(), QStringLiteral("background-color: #808182;")));
    header->setFixedHeight(headerHeight);
    headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(headerMargin, headerMargin, headerMargin, headerMargin);
    headerLayout->setSpacing(0);

    titleLabel = new QLabel(header);
    titleLabel->setObjectName(QStringLiteral("TitleLabel"));
    titleLabel->setStyleSheet(QStringLiteral("color: white"));
    titleLabel->setFont(QFont(QStringLiteral("Arial Semibold"), 13));
    titleLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    headerLayout->addWidget(titleLabel);
    headerLayout->addItem(new QSpacerItem(0, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    auto* closeButton = new QPushButton(header);
    closeButton->setObjectName(QStringLiteral("CloseButton"));
    closeButton->setFixedSize(closeButtonSize);
    closeButton->setStyleSheet(QStringLiteral("border-image: url(:/Resources/Buttons/history_close.png);"));
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    headerLayout->addWidget(closeButton);
}

void HistoryWidget::buildScrollArea()
{
    scrollArea = new QScrollArea(frame);
    scrollArea->setObjectName(QStringLiteral("HistoryScrollArea"));
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setLineWidth(0);
    scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea->setWidgetResizable(true);

    scrollWidget = new QWidget;
    scrollWidget->setObjectName(QStringLiteral("ScrollWidget"));
    scrollWidget->setStyleSheet(
        styleFor(scrollWidget->objectName(), QStringLiteral("background-color: rgb(236, 252, 255);")));
    rowsLayout = new QVBoxLayout(scrollWidget);
    rowsLayout->setAlignment(Qt::AlignTop);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(0);
    scrollArea->setWidget(scrollWidget);
}

void HistoryWidget::buildPlaceholder()
{
    noItemWidget = new QWidget(frame);
    noItemWidget->setObjectName(QStringLiteral("NoItemWidget"));
    noItemWidget->setStyleSheet(
        styleFor(noItemWidget->objectName(), QStringLiteral("background-color: rgb(230, 230, 230);")));
    auto* layout = new QHBoxLayout(noItemWidget);
    layout->addItem(new QSpacerItem(0, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    noItemLabel = new QLabel(noItemWidget);
    noItemLabel->setObjectName(QStringLiteral("NoItemLabel"));
    noItemLabel->setStyleSheet(QStringLiteral("color: rgb(159, 157, 158);"));
    layout->addWidget(noItemLabel);
    layout->addItem(new QSpacerItem(0, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
}

void HistoryWidget::showList(bool listing)
{
    scrollArea->setVisible(listing);
    noItemWidget->setVisible(!listing);
}

void HistoryWidget::applyScheme(HistoryWidgetItem* item, int scheme) const
{
    item->setMainStyle(background(mainColors[scheme]));
    item->setRightStyle(background(rightColors[scheme]));
}

void HistoryWidget::addRecord(const HistoryRecord& record)
{
    auto* item = new HistoryWidgetItem;
    // The new row is the n-th: odd counts give scheme 0, even ones scheme 1,
    // so rows added one by one alternate without recolouring the others.
    const int count = int(items.size()) + 1;
    applyScheme(item, count % 2 == 1 ? 0 : 1);
    item->setRecord(record);
    connect(item, &HistoryWidgetItem::removed, this, &HistoryWidget::onItemClose);
    connect(item, &HistoryWidgetItem::copiedToClipboard, this, &HistoryWidget::copiedToClipboard);

    items.prepend(item);
    rowsLayout->insertWidget(0, item);
    showList(true);
    scrollWidget->update();
    scrollArea->update();
    update();
}

void HistoryWidget::onItemClose(const HistoryRecord& record)
{
    auto* item = qobject_cast<HistoryWidgetItem*>(sender());
    HistoryManager::instance()->remove(record);
    if (item && items.removeOne(item)) {
        // The call comes from the row's own button handler: the row goes out
        // of sight now and is destroyed once control has left its code.
        rowsLayout->removeWidget(item);
        item->hide();
        item->deleteLater();
    }
    if (items.isEmpty())
        showList(false);
    recolorItems();
}

void HistoryWidget::recolorItems()
{
    for (int i = 0; i < items.size(); ++i)
        applyScheme(items.at(i), i % 2);
}

bool HistoryWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Any loss of activation (a click elsewhere, another application, the
    // browser opened by a row) closes the window; it is only hidden.
    if (watched == this && event->type() == QEvent::WindowDeactivate) {
        close();
        return false;
    }
    return QWidget::eventFilter(watched, event);
}

void HistoryWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void HistoryWidget::retranslate()
{
    titleLabel->setText(tr("History"));
    noItemLabel->setText(tr("There are no items"));
}
