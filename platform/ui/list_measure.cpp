// Text widths and the sideways extent of list boxes.
#include "platform/ui/layer_internal.h"

#include <QFontMetrics>
#include <QListWidget>

int TextWidth(WindowHandle control, std::string_view text)
{
    QFontMetrics metrics(control->widget->font());
    return metrics.horizontalAdvance(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void SetHorizontalExtent(WindowHandle list, int pixels)
{
    list->horizontalExtent = pixels;
    // The toolkit sizes its own scroll range from the items it shows; the
    // extent decides whether the bar must be there at all.
    if (auto *widget = qobject_cast<QListWidget *>(list->widget))
        widget->setHorizontalScrollBarPolicy(pixels > widget->viewport()->width() ? Qt::ScrollBarAlwaysOn
                                                                                   : Qt::ScrollBarAsNeeded);
}

int GetHorizontalExtent(WindowHandle list) { return list->horizontalExtent; }
