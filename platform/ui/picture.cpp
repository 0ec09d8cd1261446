/*
 * Copies an indexed picture into a toolkit image, paints the chosen region onto a transparent
 * canvas as large as the label, and gives the label that canvas as its pixmap.
 */
#include "platform/ui/picture.h"

#include "platform/ui/layer_internal.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

void ShowPicture(WindowHandle control, const IndexedPicture &picture, const Rect &source, Point at)
{
    auto *label = qobject_cast<QLabel *>(control->widget);
    // The row copy below relies on this check: a buffer shorter than width * height would be read
    // past its end.
    if (!label || picture.width <= 0 || picture.height <= 0 ||
        picture.pixels.size() < static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height))
        return;
    QImage image(picture.width, picture.height, QImage::Format_Indexed8);
    QList<QRgb> colours(256, qRgb(0, 0, 0));
    for (size_t i = 0; i < picture.palette.size() && i < 256; ++i)
        colours[static_cast<qsizetype>(i)] = qRgb(picture.palette[i].red, picture.palette[i].green, picture.palette[i].blue);
    image.setColorTable(colours);
    // Copied row by row because the image pads each line to four bytes: a row 5 pixels wide takes
    // 8 bytes there and 5 in pixels.
    for (int y = 0; y < picture.height; ++y)
        std::copy_n(picture.pixels.begin() + static_cast<ptrdiff_t>(y) * picture.width, picture.width,
                    image.scanLine(y));

    QPixmap canvas(label->size());
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.drawImage(QPoint(at.x, at.y), image, QRect(source.x, source.y, source.width, source.height));
    painter.end();
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setPixmap(canvas);
}
