/*
 * Builds one fixed-height row of the history window: a main strip holding a centred time label,
 * with a right part nested inside it that holds the date and three image buttons between fixed
 * spacers. setRecord copies the record and fills the two labels; the button slots later read that
 * copy. Copy puts the URL text on the clipboard and then emits copiedToClipboard, open hands the
 * URL to the desktop, and delete only emits removed with the record. The owning window colours the
 * row through setMainStyle and setRightStyle, and the tooltip texts are set at construction and
 * again on every language change.
 */
#include "HistoryWidgetItem.h"

#include "PushButtonWithTooltip.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>

namespace {
const int rowHeight = 40;
// The button images are 16 x 17 pixels; the buttons take their size.
const QSize buttonSize(16, 17);
const QString greyLabelStyle = QStringLiteral("QLabel { color: rgb(159, 157, 158); }");
} // namespace

HistoryWidgetItem::HistoryWidgetItem(QWidget* parent)
    : QWidget(parent)
{
    // Every row is 40 pixels high whatever its children ask for, so rows stack at an even pitch.
    setFixedHeight(rowHeight);
    auto* rowLayout = new QHBoxLayout(this);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(0);

    mainWidget = new QWidget(this);
    mainWidget->setObjectName(QStringLiteral("MainWidget"));
    auto* mainLayout = new QHBoxLayout(mainWidget);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    rowLayout->addWidget(mainWidget);

    timeLabel = new QLabel(mainWidget);
    timeLabel->setObjectName(QStringLiteral("TimeLabel"));
    timeLabel->setStyleSheet(greyLabelStyle);
    timeLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    mainLayout->addWidget(timeLabel);

    // The right part is a child of the main strip, so the main background also shows behind the
    // time label, and the right part's own background covers the rest of the row.
    rightWidget = new QWidget(mainWidget);
    rightWidget->setObjectName(QStringLiteral("RightWidget"));
    auto* rightLayout = new QHBoxLayout(rightWidget);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(10);
    mainLayout->addWidget(rightWidget);

    // The layout runs left to right as 5 px, date, then 10 px between each item, then the buttons,
    // then 10 px at the end.
    rightLayout->addItem(new QSpacerItem(5, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    dateLabel = new QLabel(rightWidget);
    dateLabel->setObjectName(QStringLiteral("DateLabel"));
    dateLabel->setStyleSheet(greyLabelStyle);
    rightLayout->addWidget(dateLabel);
    // makeButton parents the buttons to rightWidget, so these calls must come after rightWidget is
    // created.
    copyButton = makeButton(QStringLiteral("CopyButton"), QStringLiteral("clipboard.png"));
    openButton = makeButton(QStringLiteral("OpenButton"), QStringLiteral("web.png"));
    deleteButton = makeButton(QStringLiteral("DeleteButton"), QStringLiteral("recycle.png"));
    for (PushButtonWithTooltip* button : {copyButton, openButton, deleteButton})
        rightLayout->addWidget(button);
    rightLayout->addItem(new QSpacerItem(10, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));

    connect(copyButton, &QPushButton::clicked, this, &HistoryWidgetItem::onCopyUrlToClipboard);
    connect(openButton, &QPushButton::clicked, this, &HistoryWidgetItem::onOpenUrl);
    connect(deleteButton, &QPushButton::clicked, this, &HistoryWidgetItem::onDelete);

    // Rows are made after the language was installed, so they would never see
    // a language-change event for it: the tooltips go in now.
    retranslate();
}

// The image name is appended to the resource folder: "web.png" becomes
// url(:/Resources/Buttons/web.png), stretched over the fixed 16 x 17 button.
PushButtonWithTooltip* HistoryWidgetItem::makeButton(const QString& objectName, const QString& image)
{
    auto* button = new PushButtonWithTooltip(rightWidget);
    button->setObjectName(objectName);
    button->setAttribute(Qt::WA_MouseTracking, true);
    button->setFixedSize(buttonSize);
    button->setStyleSheet(QStringLiteral("QPushButton { border-image: url(:/Resources/Buttons/%1); }").arg(image));
    return button;
}

void HistoryWidgetItem::setRecord(const HistoryRecord& newRecord)
{
    record = newRecord;
    // An invalid date formats as empty strings, which leaves both labels blank.
    timeLabel->setText(record.date.toString(QStringLiteral("hh:mm:ss")));
    dateLabel->setText(record.date.toString(QStringLiteral("dd/MM/yyyy")));
}

void HistoryWidgetItem::setMainStyle(const QString& declarations)
{
    // The selector limits the rule to the strip itself, so its labels and buttons do not inherit
    // the background. For example, "background-color: #e0e0e0;" becomes "QWidget#MainWidget {
    // background-color: #e0e0e0; }".
    mainWidget->setStyleSheet(QStringLiteral("QWidget#MainWidget { %1 }").arg(declarations));
}

void HistoryWidgetItem::setRightStyle(const QString& declarations)
{
    rightWidget->setStyleSheet(QStringLiteral("QWidget#RightWidget { %1 }").arg(declarations));
}

void HistoryWidgetItem::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void HistoryWidgetItem::retranslate()
{
    copyButton->tooltipText = tr("Copy to clipboard");
    openButton->tooltipText = tr("Open link in browser");
    deleteButton->tooltipText = tr("Remove record");
    // This runs after all three texts are assigned, so it works from the texts of the current
    // language.
    PushButtonWithTooltip::nameAfterTooltips(this);
}

void HistoryWidgetItem::onCopyUrlToClipboard()
{
    // The window was just clicked, so it has the keyboard, which a Wayland
    // desktop asks of whoever sets the clipboard; "copied" follows the copy.
    QApplication::clipboard()->setText(record.url.toString(), QClipboard::Clipboard);
    emit copiedToClipboard();
}

void HistoryWidgetItem::onOpenUrl()
{
    // The result is not examined, as for the tray menu's FAQ page.
    QDesktopServices::openUrl(record.url);
}

// The row sends its copy of the record so the window can remove the equal entry from the store;
// the row itself stays until the window deletes it.
void HistoryWidgetItem::onDelete() { emit removed(record); }
