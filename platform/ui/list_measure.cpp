// Text widths in a control's font.
#include "platform/ui/layer_internal.h"

#include <QFontMetrics>

int TextWidth(WindowHandle control, std::string_view text)
{
    QFontMetrics metrics(control->widget->font());
    return metrics.horizontalAdvance(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}
