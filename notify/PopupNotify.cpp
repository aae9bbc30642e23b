#include "PopupNotify.h"

#include "FloatingWindow.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {
// Room around the text: 25 px on each side, 12 to 13 px above and below.
constexpr int textMarginWidth = 50;
constexpr int textMarginHeight = 25;
constexpr qreal cornerRadius = 5.0;
} // namespace

PopupNotify::PopupNotify(QWidget* parent)
    : QWidget(parent)
    , animation(this, "windowOpacity")
{
    setObjectName(QStringLiteral("PopupNotify"));
    // A helper around the user's work: no taskbar entry, no focus taken.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    FloatingWindow::setUp(this);

    layout = new QHBoxLayout(this);
    label = new QLabel(this);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    layout->addWidget(label);

    setStyleSheet(QStringLiteral("QWidget#PopupNotify { border-width: 1px; border-style: solid; "
                                 "border-color: black; border-radius: 5px; }"));
    backgroundColor = QColor(0, 0, 0, 127);
    label->setStyleSheet(QStringLiteral("color: rgb(187, 217, 20);"));
    label->setFont(QFont(QStringLiteral("Arial Semibold"), 13));

    fades = !FloatingWindow::onWayland();
    timer.setInterval(durationMs);
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, &QWidget::hide);

    // 400 ms in, 1200 ms fully visible, 400 ms out.
    animation.setDuration(durationMs);
    animation.setKeyValueAt(0.0, 0.0f);
    animation.setKeyValueAt(0.2, 1.0f);
    animation.setKeyValueAt(0.8, 1.0f);
    animation.setKeyValueAt(1.0, 0.0f);
    animation.setLoopCount(1);
    // Qt's X11 backend writes the opacity property into its request buffer
    // and sends it only when it next flushes, which a window that neither
    // paints nor gets events never does: a compositing manager then shows
    // the first, nearly transparent step for the whole two seconds. A repaint
    // per step flushes each step out.
    connect(&animation, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

PopupNotify::~PopupNotify() = default;

void PopupNotify::setText(const QString& text)
{
    label->setText(text);
    const QFontMetrics metrics(label->font());
    const QSize size(metrics.horizontalAdvance(text) + textMarginWidth, metrics.height() + textMarginHeight);
    setMinimumSize(size);
    setMaximumSize(size);
}

QString PopupNotify::text() const { return label->text(); }

void PopupNotify::showPopup()
{
    animation.stop();
    timer.start(durationMs);
    if (fades)
        animation.start(QAbstractAnimation::KeepWhenStopped);
    QWidget::show();
}

void PopupNotify::showOffer()
{
    animation.stop();
    if (fades)
        setWindowOpacity(1.0);
    timer.start(offerMs);
    QWidget::show();
}

void PopupNotify::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    emit clicked();
}

void PopupNotify::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::white);
    painter.setBrush(backgroundColor);
    painter.drawRoundedRect(rect().adjusted(0, 0, -1, -1), cornerRadius, cornerRadius, Qt::AbsoluteSize);
}
