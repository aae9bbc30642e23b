/*
 * Builds the style sheet strings the overlay's panels share: dark() or light() supplies a box's
 * properties, which forObject() scopes to one named widget; imageSize() reads an image's
 * dimensions.
 */
#include "PanelStyle.h"

#include <QImageReader>

namespace PanelStyle {

QString fontFamily() { return QStringLiteral("Arial Semibold"); }

QString dark()
{
    return QStringLiteral("background-color: rgba(0, 0, 0, 127.5);\t"
                          "border-width: 1px;\tborder-style: solid;\t"
                          "border-color: white;\tborder-radius: 5px;");
}

QString light()
{
    return QStringLiteral("background-color: rgba(255, 255, 255, 229.5);\t"
                          "border-width: 1px;\tborder-style: solid;\t"
                          "border-color: black;\tborder-radius: 5px;");
}

QString forObject(const QString &objectName, const QString &style)
{
    return QStringLiteral("QWidget#%1 { %2 }").arg(objectName, style);
}

QSize imageSize(const QString &path)
{
    const QSize size = QImageReader(path).size();
    // QImageReader gives an invalid size when the file cannot be read; that becomes 0x0.
    return size.isValid() ? size : QSize(0, 0);
}

} // namespace PanelStyle
