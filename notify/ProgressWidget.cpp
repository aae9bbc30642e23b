/*
 * Builds the floating progress panel as a styled child frame holding a centred text row, the
 * ProgressBar and a centred percentage row. Values go through setValue to the bar. The bar's
 * valueChanged drives progressChanged, which rewrites the percentage, so the label follows every
 * accepted change, including those from testTimer. The heading is set once in the constructor and
 * again on every language change.
 */
#include "ProgressWidget.h"

#include "FloatingWindow.h"
#include "ProgressBar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {
const QString labelStyle = QStringLiteral("color: rgb(134, 135, 136);");
// Height of the rows around the bar; the spacers keep the text centred.
constexpr int rowHeight = 30;

QFont labelFont() { return QFont(QStringLiteral("Arial Semibold"), 14); }
} // namespace

ProgressWidget::ProgressWidget(QWidget* parent)
    : QWidget(parent)
{
    // A helper around the user's work: no taskbar entry, no focus taken.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // setUp keeps the frameless and stays-on-top flags set above while replacing the window type,
    // so it must come after them.
    FloatingWindow::setUp(this);

    // The window background is translucent, so what shows is this child frame and its style sheet
    // background.
    frame = new QWidget(this);
    // The #ProgressWidget selector matches only this name, so the border and background do not
    // spill onto the labels and the bar inside.
    frame->setObjectName(QStringLiteral("ProgressWidget"));
    frame->setStyleSheet(QStringLiteral("QWidget#ProgressWidget { background-color: rgba(255, 255, 255, 200); "
                                        "border-radius: 3px; border-width: 1px; border-style: solid; "
                                        "border-color: rgb(134, 135, 136); }"));
    auto* outer = new QVBoxLayout(this);
    auto* inner = new QVBoxLayout(frame);

    textLabel = new QLabel(frame);
    QFont textFont = labelFont();
    textFont.setFamily(QStringLiteral("Arial SemiBold"));
    textLabel->setFont(textFont);
    QWidget* textRow = makeCentredRow(textLabel);

    progressBar = new ProgressBar(frame);
    progressBar->setObjectName(QStringLiteral("ProgressBar"));
    // Connected before any value is set, so the percentage stays empty until the bar's value first
    // changes.
    connect(progressBar, &QProgressBar::valueChanged, this, &ProgressWidget::progressChanged);

    percentLabel = new QLabel(frame);
    percentLabel->setFont(labelFont());
    QWidget* percentRow = makeCentredRow(percentLabel);

    // The source text at once, so the window is readable even when no
    // translation is ever installed; a language change replaces it.
    textLabel->setText(tr("Loading, please wait..."));

    inner->addWidget(textRow);
    inner->addWidget(progressBar);
    inner->addWidget(percentRow);
    outer->addWidget(frame);
}

QWidget* ProgressWidget::makeCentredRow(QLabel* label)
{
    auto* row = new QWidget(frame);
    auto* layout = new QHBoxLayout(row);
    // The label was created under the frame; reparenting it into the row lets the row's layout
    // place it.
    label->setParent(row);
    label->setAlignment(Qt::AlignVCenter);
    label->setStyleSheet(labelStyle);
    // Expanding spacers on both sides share the free width equally, which centres the label. Their
    // rowHeight sets the row's minimum height.
    layout->addItem(new QSpacerItem(0, rowHeight, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addWidget(label);
    layout->addItem(new QSpacerItem(0, rowHeight, QSizePolicy::Expanding, QSizePolicy::Minimum));
    return row;
}

int ProgressWidget::value() const { return progressBar->value(); }

QString ProgressWidget::percentText() const { return percentLabel->text(); }

// The bar's own range check decides whether the value is taken. Only an accepted change reaches
// progressChanged.
void ProgressWidget::setValue(int value) { progressBar->setValue(value); }

void ProgressWidget::testTimer()
{
    const int current = progressBar->value();
    // The value climbs 98, 99, 100 and then starts again at 0, so a repeating timer on this slot
    // loops forever.
    progressBar->setValue(current < 100 ? current + 1 : 0);
}

// Writes the raw value with a percent sign, so 42 becomes "42%". It is a true percentage only
// while the bar's maximum is 100.
void ProgressWidget::progressChanged(int value) { percentLabel->setText(QStringLiteral("%1%").arg(value)); }

void ProgressWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        textLabel->setText(tr("Loading, please wait..."));
    QWidget::changeEvent(event);
}
