// Draws every image the program embeds, at the pixel size its widgets expect,
// and writes them as PNGs below the folder given on the command line.
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>

#include <functional>

namespace {

using Draw = std::function<void(QPainter&, const QRectF&)>;

const QColor recordRed(0xe0, 0x2b, 0x2b);
const QColor buttonFace(0x4a, 0x4f, 0x57);
const QColor buttonHover(0x2f, 0x80, 0xd8);

// Writes one image; returns false (and says why) when the file cannot be written.
bool paint(const QString& root, const QString& path, QSize size, const Draw& draw)
{
    // Premultiplied ARGB keeps the transparent corners of rounded and circular shapes, and the
    // fill is needed because a new QImage's pixels are not initialised.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The painter lives in its own block so it has finished drawing into the image before the
        // image is saved below.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        draw(p, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    const QString file = root + QLatin1Char('/') + path;
    // Creates subfolders such as Buttons/ or hicolor/48x48/apps/ on demand; if this fails, the
    // save below fails and reports the file.
    QDir().mkpath(QFileInfo(file).absolutePath());
    if (!image.save(file, "PNG")) {
        QTextStream(stderr) << "artgen: cannot write " << file << '\n';
        return false;
    }
    return true;
}

void recordDot(QPainter& p, const QRectF& r, const QColor& fill)
{
    // The dot is a circle of the rectangle's smaller side, centred in it. For a 22x22 button inset
    // by 2, d is 18.
    const qreal d = qMin(r.width(), r.height());
    const QRectF dot(r.center().x() - d / 2, r.center().y() - d / 2, d, d);
    // The gradient's focus is shifted up and left by d/6 (3 pixels when d is 18), so the lighter
    // colour sits towards the top left.
    QRadialGradient g(dot.center() - QPointF(d / 6, d / 6), d * 0.7);
    g.setColorAt(0, fill.lighter(150));
    g.setColorAt(1, fill);
    // The outline grows with the dot but never drops below one pixel: 18/14 gives about 1.29, and
    // 34/14 gives about 2.43.
    p.setPen(QPen(fill.darker(140), qMax<qreal>(1.0, d / 14)));
    p.setBrush(g);
    // The 0.75 inset keeps a thin outline from being cut at the rectangle's edge. For d = 18, half
    // the pen is about 0.64.
    p.drawEllipse(dot.adjusted(0.75, 0.75, -0.75, -0.75));
}

// The program's icon: a camera whose lens is the record dot. Drawn on a
// 128-pixel grid and scaled, so the window icon and the desktop's icons at
// every size are the same picture.
void windowIcon(QPainter& p, const QRectF& r)
{
    // Everything below uses 128-unit coordinates. At 16 pixels the scale is 0.125, so the 26-unit
    // corner radius becomes about 3 pixels.
    p.scale(r.width() / 128.0, r.height() / 128.0);
    const QRectF grid(0, 0, 128, 128);
    QLinearGradient g(grid.topLeft(), grid.bottomLeft());
    g.setColorAt(0, QColor(0x3d, 0x44, 0x50));
    g.setColorAt(1, QColor(0x1f, 0x23, 0x2a));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    // The 4-unit margin leaves a transparent border around the rounded backdrop.
    p.drawRoundedRect(grid.adjusted(4, 4, -4, -4), 26, 26);
    p.setBrush(QColor(0xee, 0xee, 0xee));
    QPainterPath cam;
    cam.addRoundedRect(QRectF(18, 40, 68, 50), 10, 10);
    QPolygonF lens({QPointF(84, 58), QPointF(110, 44), QPointF(110, 86), QPointF(84, 72)});
    cam.addPolygon(lens);
    // The body ends at x 86 and the lens polygon starts at x 84. simplified() merges the
    // overlapping shapes into one outline, so they fill as a single shape. The pen is still NoPen
    // from above.
    p.drawPath(cam.simplified());
    // The 40x40 dot lies inside the 68x50 body, between x 32 and 72.
    recordDot(p, QRectF(32, 45, 40, 40), recordRed);
}

// A rounded square button face with a white glyph drawn by `glyph`.
Draw face(const QColor& colour, const std::function<void(QPainter&, const QRectF&)>& glyph)
{
    // The colour and glyph are captured by value, so the returned Draw still works after face()
    // returns.
    return [colour, glyph](QPainter& p, const QRectF& r) {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        // Glyphs draw with a 2-pixel white round-capped pen and no brush unless they set their
        // own. saveGlyph, shareGlyph and scissorsGlyph each replace the pen.
        p.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        glyph(p, r);
    };
}

void crossGlyph(QPainter& p, const QRectF& r)
{
    const QPointF c = r.center();
    // A half-length of 5 gives a 10x10 cross. On the 26x25 face it is centred at 13, 12.5.
    const qreal h = 5;
    p.drawLine(c + QPointF(-h, -h), c + QPointF(h, h));
    p.drawLine(c + QPointF(-h, h), c + QPointF(h, -h));
}

void saveGlyph(QPainter& p, const QRectF& r)
{
    // A floppy disk.
    const QRectF d(r.center().x() - 7, r.center().y() - 7, 14, 14);
    p.setPen(QPen(Qt::white, 1.6));
    p.drawRoundedRect(d, 1.5, 1.5);
    // The filled bar near the top and the open rectangle near the bottom are placed relative to
    // the 14x14 outline, so they follow r's centre.
    p.fillRect(QRectF(d.left() + 3.5, d.top() + 0.8, 7, 4.5), Qt::white);
    p.drawRect(QRectF(d.left() + 3, d.top() + 8.5, 8, 5.5));
}

void arrowUpGlyph(QPainter& p, const QRectF& r)
{
    const QPointF c = r.center();
    // The shaft runs from 6 below the centre to the tip 5 above it. The two arms meet at the tip,
    // and the last line is a base 8 below the centre.
    p.drawLine(c + QPointF(0, 6), c + QPointF(0, -5));
    p.drawLine(c + QPointF(-5, 0), c + QPointF(0, -5));
    p.drawLine(c + QPointF(5, 0), c + QPointF(0, -5));
    p.drawLine(c + QPointF(-7, 8), c + QPointF(7, 8));
}

void shareGlyph(QPainter& p, const QRectF& r)
{
    // Three connected nodes.
    const QPointF c = r.center();
    const QPointF a = c + QPointF(-5, 0), b = c + QPointF(5, -5.5), d = c + QPointF(5, 5.5);
    p.setPen(QPen(Qt::white, 1.6));
    p.drawLine(a, b);
    p.drawLine(a, d);
    // The brush is set only after the two lines are drawn, so the nodes come out as filled discs
    // over the line ends.
    p.setBrush(Qt::white);
    for (const QPointF& n : {a, b, d})
        p.drawEllipse(n, 2.6, 2.6);
}

void scissorsGlyph(QPainter& p, const QRectF& r)
{
    // Open scissors: two rings for the fingers, the blades crossing above.
    const QPointF c = r.center();
    p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(c + QPointF(-4, 5), 2.6, 2.6);
    p.drawEllipse(c + QPointF(4, 5), 2.6, 2.6);
    // Each blade starts near the ring on its own side and crosses to the opposite side at 7 above
    // the centre.
    p.drawLine(c + QPointF(-2.5, 3), c + QPointF(4.5, -7));
    p.drawLine(c + QPointF(2.5, 3), c + QPointF(-4.5, -7));
}

void letterMark(QPainter& p, const QRectF& r, const QColor& colour, const QString& text, int pixelSize)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setBold(true);
    f.setPixelSize(pixelSize);
    p.setFont(f);
    p.setPen(Qt::white);
    // Trimming one pixel off the top moves the centred text down by half a pixel.
    p.drawText(r.adjusted(0, 1, 0, 0), Qt::AlignCenter, text);
}

// The floating record button: a tab whose visible half carries a record glyph.
// `dockedEdge` is the screen edge the tab hides behind; the glyph sits in the
// half that stays visible.
Draw snapTab(Qt::Edge dockedEdge, bool pressed)
{
    return [dockedEdge, pressed](QPainter& p, const QRectF& r) {
        QColor top(0x5a, 0x60, 0x6a), bottom(0x33, 0x37, 0x3d);
        if (pressed) {
            top = top.darker(135);
            bottom = bottom.darker(135);
        }
        // Tabs docked at the top or bottom are tall (80x140). For them the gradient runs left to
        // right across the width. Side tabs shade from top to bottom.
        const bool vertical = dockedEdge == Qt::TopEdge || dockedEdge == Qt::BottomEdge;
        QLinearGradient g(r.topLeft(), vertical ? r.topRight() : r.bottomLeft());
        g.setColorAt(0, top);
        g.setColorAt(1, bottom);
        p.setPen(QPen(QColor(0x1c, 0x1e, 0x22), 1.5));
        p.setBrush(g);
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 18, 18);
        // The glyph sits in the middle of the half that stays on screen.
        QPointF c = r.center();
        // The offset is a quarter of the long side. For top.png, 140/4 = 35, so the centre moves
        // from (40, 70) to (40, 105), the middle of the lower half. For left.png, it moves from
        // (70, 40) to (105, 40).
        const qreal quarter = (vertical ? r.height() : r.width()) / 4;
        // The switch has no default. An edge other than the four listed leaves the glyph at the
        // centre.
        switch (dockedEdge) {
        case Qt::TopEdge:
            c.ry() += quarter;
            break;
        case Qt::BottomEdge:
            c.ry() -= quarter;
            break;
        case Qt::LeftEdge:
            c.rx() += quarter;
            break;
        case Qt::RightEdge:
            c.rx() -= quarter;
            break;
        }
        const qreal d = 34;
        // The ring's radius is 22 (17 + 5), five pixels outside the 34-pixel dot. A pressed tab
        // makes the ring more transparent and the dot darker.
        p.setPen(QPen(QColor(255, 255, 255, pressed ? 140 : 200), 3));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, d / 2 + 5, d / 2 + 5);
        recordDot(p, QRectF(c.x() - d / 2, c.y() - d / 2, d, d), pressed ? recordRed.darker(130) : recordRed);
    };
}

// The program's icon in the desktop's icon theme, at the sizes menus,
// panels and software centres ask for.
bool writeDesktopIcons(const QString& root)
{
    bool ok = true;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        // %1 appears twice and is filled both times from one argument. A size of 48 gives
        // hicolor/48x48/apps/org.vidlark.Vidlark.png.
        const QString path = QStringLiteral("hicolor/%1x%1/apps/org.vidlark.Vidlark.png").arg(size);
        // paint runs before the && so a failed size does not stop the remaining sizes from being
        // written. The result still reports failure.
        ok = paint(root, path, QSize(size, size), windowIcon) && ok;
    }
    return ok;
}

} // namespace

namespace {

// Writes one image below the output folder.
using Out = std::function<void(const QString&, QSize, const Draw&)>;

// The overlay's panels: record, stop, the check box, the area's size and the finished panel.
void writePanelButtons(const Out& out)
{
    out("Buttons/record.png", {22, 22},
        [](QPainter& p, const QRectF& r) { recordDot(p, r.adjusted(2, 2, -2, -2), recordRed); });
    out("Buttons/record_grey.png", {22, 22},
        [](QPainter& p, const QRectF& r) { recordDot(p, r.adjusted(2, 2, -2, -2), QColor(0x8a, 0x8a, 0x8a)); });
    out("Buttons/record_stop.png", {18, 18}, [](QPainter& p, const QRectF& r) {
        p.setPen(QPen(QColor(0x20, 0x20, 0x20), 1));
        p.setBrush(QColor(0xf2, 0xf2, 0xf2));
        p.drawRoundedRect(r.adjusted(2.5, 2.5, -2.5, -2.5), 2, 2);
    });
    // The record panel's pause: two bars in a light disc, the size of the
    // record dot that takes its place while paused.
    out("Buttons/pause.png", {22, 22}, [](QPainter& p, const QRectF& r) {
        p.setPen(QPen(QColor(0x20, 0x20, 0x20), 1));
        p.setBrush(QColor(0xf2, 0xf2, 0xf2));
        p.drawEllipse(r.adjusted(2.5, 2.5, -2.5, -2.5));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x33, 0x37, 0x3d));
        // The bars span x 7.5 to 14.5, centred on 11, the middle of the 22-pixel image. They use
        // fixed coordinates, so they only fit this size.
        p.drawRect(QRectF(7.5, 7, 2.5, 8));
        p.drawRect(QRectF(12, 7, 2.5, 8));
    });
    // Both check-box states share one drawing. The factory returns a lambda that captures which
    // state to draw.
    auto checkBox = [](bool checked) {
        return [checked](QPainter& p, const QRectF& r) {
            const QRectF box = r.adjusted(2.5, 2.5, -2.5, -2.5);
            p.setPen(QPen(QColor(0x9a, 0xa0, 0xa8), 1.2));
            p.setBrush(checked ? QColor(0x2f, 0x80, 0xd8) : QColor(0xfa, 0xfa, 0xfa));
            p.drawRoundedRect(box, 3, 3);
            if (checked) {
                p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                // The tick's points are fixed coordinates inside the 22x22 box.
                p.drawPolyline(QPolygonF({QPointF(6.5, 11), QPointF(9.5, 14.5), QPointF(15.5, 7.5)}));
            }
        };
    };
    out("Buttons/checked.png", {22, 22}, checkBox(true));
    out("Buttons/unchecked.png", {22, 22}, checkBox(false));
    out("Buttons/imageSize.png", {26, 26}, [](QPainter& p, const QRectF& r) {
        // A frame with arrows pointing out of two corners: the area's size.
        p.setPen(QPen(QColor(0xe8, 0xe8, 0xe8), 1.5, Qt::DashLine));
        // A dashed frame inset 5.5 leaves room in each 26-pixel corner for the arrows. One arrow
        // points to (2, 2) and the other to (24, 24).
        p.drawRect(r.adjusted(5.5, 5.5, -5.5, -5.5));
        p.setPen(QPen(QColor(0xe8, 0xe8, 0xe8), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(2, 2), QPointF(9, 9));
        p.drawPolyline(QPolygonF({QPointF(2, 7), QPointF(2, 2), QPointF(7, 2)}));
        p.drawLine(QPointF(24, 24), QPointF(17, 17));
        p.drawPolyline(QPolygonF({QPointF(24, 19), QPointF(24, 24), QPointF(19, 24)}));
    });
    // All face buttons share one size, 26x25, so a button and its hover image line up.
    const QSize big(26, 25);
    out("Buttons/close.png", big, face(buttonFace, crossGlyph));
    out("Buttons/close_hover.png", big, face(QColor(0xd0, 0x3a, 0x3a), crossGlyph));
    out("Buttons/save.png", big, face(buttonFace, saveGlyph));
    out("Buttons/save_hover.png", big, face(buttonHover, saveGlyph));
    out("Buttons/upload.png", big, face(buttonFace, arrowUpGlyph));
    out("Buttons/upload_hover.png", big, face(buttonHover, arrowUpGlyph));
    out("Buttons/share.png", big, face(buttonFace, shareGlyph));
    out("Buttons/share_hover.png", big, face(buttonHover, shareGlyph));
    out("Buttons/trim.png", big, face(buttonFace, scissorsGlyph));
    out("Buttons/trim_hover.png", big, face(buttonHover, scissorsGlyph));
}

// The history window's row buttons.
void writeHistoryButtons(const Out& out)
{
    out("Buttons/history_close.png", {14, 14}, [](QPainter& p, const QRectF& r) {
        p.setPen(QPen(QColor(0x70, 0x70, 0x70), 1.8, Qt::SolidLine, Qt::RoundCap));
        // Both diagonals are inset 3 from the corners, giving an 8x8 cross in the 14-pixel image.
        p.drawLine(r.topLeft() + QPointF(3, 3), r.bottomRight() - QPointF(3, 3));
        p.drawLine(r.topRight() + QPointF(-3, 3), r.bottomLeft() + QPointF(3, -3));
    });
    const QSize small(16, 17);
    const QColor ink(0x55, 0x5b, 0x63);
    // The history icons ignore the rectangle and use fixed coordinates chosen for the 16x17 size.
    out("Buttons/clipboard.png", small, [ink](QPainter& p, const QRectF&) {
        p.setPen(QPen(ink, 1.3));
        p.setBrush(QColor(0xf4, 0xf4, 0xf4));
        p.drawRoundedRect(QRectF(2.5, 3.5, 11, 12.5), 1.5, 1.5);
        p.setBrush(ink);
        p.drawRoundedRect(QRectF(5, 1.5, 6, 3.5), 1, 1);
        p.drawLine(QPointF(5, 8.5), QPointF(11, 8.5));
        p.drawLine(QPointF(5, 11.5), QPointF(11, 11.5));
    });
    out("Buttons/web.png", small, [ink](QPainter& p, const QRectF&) {
        const QRectF g(1.5, 2.0, 13, 13);
        p.setPen(QPen(ink, 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(g);
        // A 6-wide ellipse the full height of the circle, plus a horizontal and a vertical line
        // through the centre.
        p.drawEllipse(QRectF(g.center().x() - 3, g.top(), 6, g.height()));
        p.drawLine(QPointF(g.left(), g.center().y()), QPointF(g.right(), g.center().y()));
        p.drawLine(QPointF(g.center().x(), g.top()), QPointF(g.center().x(), g.bottom()));
    });
    out("Buttons/recycle.png", small, [ink](QPainter& p, const QRectF&) {
        // A waste bin.
        p.setPen(QPen(ink, 1.3));
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(2, 4.5), QPointF(14, 4.5));
        p.drawRect(QRectF(6, 2, 4, 2.5));
        QPolygonF bin({QPointF(3.5, 5), QPointF(4.5, 15.5), QPointF(11.5, 15.5), QPointF(12.5, 5)});
        p.drawPolygon(bin);
        p.drawLine(QPointF(6.5, 7.5), QPointF(6.8, 13));
        p.drawLine(QPointF(9.5, 7.5), QPointF(9.2, 13));
    });
}

// The share panel.
void writeSocialMarks(const Out& out)
{
    out("Social/facebook.png", {24, 24},
        [](QPainter& p, const QRectF& r) { letterMark(p, r, QColor(0x3b, 0x59, 0x98), "f", 18); });
    out("Social/twitter.png", {24, 24},
        [](QPainter& p, const QRectF& r) { letterMark(p, r, QColor(0x1d, 0xa1, 0xf2), "t", 17); });
    out("Social/google+.png", {24, 24},
        [](QPainter& p, const QRectF& r) { letterMark(p, r, QColor(0xdd, 0x4b, 0x39), "g+", 12); });
}

// The language menu.
void writeFlags(const Out& out)
{
    out("Flags/br.png", {16, 16}, [](QPainter& p, const QRectF&) {
        // Every 16x16 flag fills only a 16x12 field starting at y 2, leaving two transparent rows
        // above and below.
        const QRectF field(0, 2, 16, 12);
        p.fillRect(field, QColor(0x00, 0x9c, 0x3b));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xff, 0xdf, 0x00));
        p.drawPolygon(QPolygonF({QPointF(8, 3.2), QPointF(14.6, 8), QPointF(8, 12.8), QPointF(1.4, 8)}));
        p.setBrush(QColor(0x00, 0x27, 0x76));
        p.drawEllipse(QPointF(8, 8), 2.8, 2.8);
    });
    out("Flags/es.png", {16, 16}, [](QPainter& p, const QRectF&) {
        p.fillRect(QRectF(0, 2, 16, 12), QColor(0xaa, 0x15, 0x1b));
        p.fillRect(QRectF(0, 5, 16, 6), QColor(0xf1, 0xbf, 0x00));
    });
    out("Flags/us.png", {16, 16}, [](QPainter& p, const QRectF&) {
        p.fillRect(QRectF(0, 2, 16, 12), Qt::white);
        // Stepping i by 2 over 0..6 fills four stripes, each 12/7 (about 1.71) tall. The rest of
        // the field stays white from the fill above.
        for (int i = 0; i < 7; i += 2)
            p.fillRect(QRectF(0, 2 + i * 12.0 / 7, 16, 12.0 / 7), QColor(0xb2, 0x22, 0x34));
        // The block covers the top four stripes, a height of 12x4/7, about 6.86, and 7 pixels of
        // width. The 3x3 dots inside it are 2.2 apart across and 2.1 apart down.
        p.fillRect(QRectF(0, 2, 7, 12.0 * 4 / 7), QColor(0x3c, 0x3b, 0x6e));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x)
                p.drawEllipse(QPointF(1.3 + x * 2.2, 3.2 + y * 2.1), 0.45, 0.45);
    });
}

// The floating record button at each edge, pressed and moving.
void writeSnapButton(const Out& out)
{
    const QSize tall(80, 140), wide(140, 80);
    out("SnapButton/top.png", tall, snapTab(Qt::TopEdge, false));
    out("SnapButton/top_pressed.png", tall, snapTab(Qt::TopEdge, true));
    out("SnapButton/bottom.png", tall, snapTab(Qt::BottomEdge, false));
    out("SnapButton/bottom_pressed.png", tall, snapTab(Qt::BottomEdge, true));
    out("SnapButton/left.png", wide, snapTab(Qt::LeftEdge, false));
    out("SnapButton/left_pressed.png", wide, snapTab(Qt::LeftEdge, true));
    out("SnapButton/right.png", wide, snapTab(Qt::RightEdge, false));
    out("SnapButton/right_pressed.png", wide, snapTab(Qt::RightEdge, true));
    // Unlike snapTab, the moving image has no docked edge. The glyph is centred and the gradient
    // always runs top to bottom, but the ring (radius 22) and the 34-pixel dot match the docked
    // tabs.
    out("SnapButton/moving.png", {80, 80}, [](QPainter& p, const QRectF& r) {
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, QColor(0x5a, 0x60, 0x6a));
        g.setColorAt(1, QColor(0x33, 0x37, 0x3d));
        p.setPen(QPen(QColor(0x1c, 0x1e, 0x22), 1.5));
        p.setBrush(g);
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 18, 18);
        p.setPen(QPen(QColor(255, 255, 255, 200), 3));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(r.center(), 22, 22);
        recordDot(p, QRectF(r.center().x() - 17, r.center().y() - 17, 34, 34), recordRed);
    });
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // "--icons DIR" writes only the desktop icons. Any other call must have exactly one argument,
    // the output folder. Failure to write returns 1, and a usage error returns 2.
    if (args.size() == 3 && args.at(1) == QLatin1String("--icons"))
        return writeDesktopIcons(args.at(2)) ? 0 : 1;
    if (args.size() != 2) {
        QTextStream(stderr) << "usage: artgen OUTPUT_DIR   (for example resources/Resources)\n"
                               "       artgen --icons DIR   (the desktop's icon theme, for example packaging/icons)\n";
        return 2;
    }
    const QString root = args.at(1);
    bool ok = true;
    // The lambda captures root and ok by reference. It is only called within main, while both
    // exist. paint runs first, so one failed image does not skip the rest.
    const Out out = [&](const QString& path, QSize size, const Draw& draw) {
        ok = paint(root, path, size, draw) && ok;
    };

    // The same windowIcon drawing as the desktop icons, at 128 pixels.
    out("windowIcon.png", {128, 128}, windowIcon);
    writePanelButtons(out);
    writeHistoryButtons(out);
    writeSocialMarks(out);
    writeFlags(out);
    writeSnapButton(out);
    return ok ? 0 : 1;
}
