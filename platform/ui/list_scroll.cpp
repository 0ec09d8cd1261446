// Where a list is scrolled to, by item.
#include "platform/ui/layer_internal.h"

#include <QListWidget>

int GetTopItem(WindowHandle list)
{
    auto *widget = qobject_cast<QListWidget *>(list->widget);
    if (!widget || widget->count() == 0)
        return -1;
    // No item under this point still gives 0; -1 means no list widget or no items.
    const QModelIndex top = widget->indexAt(QPoint(1, 1));
    return top.isValid() ? top.row() : 0;
}

void SetTopItem(WindowHandle list, int index)
{
    auto *widget = qobject_cast<QListWidget *>(list->widget);
    if (!widget || index < 0 || index >= widget->count())
        return;
    // Scrolling stops at its end, so for late rows GetTopItem may return less than index.
    widget->scrollToItem(widget->item(index), QAbstractItemView::PositionAtTop);
}
