// The mark of the control with the keyboard focus. The toolkit's styles
// (Fusion offscreen and on most X desktops) draw it only after the focus
// moved by the toolkit's own Tab handling, and a mouse click takes it away
// again; the main window moves the focus itself, so most of its buttons and
// drop-downs never showed which one Enter or Space would press. Here every
// control with the focus is drawn as the keyboard had put it there.
#include "platform/ui/layer_internal.h"
#include "platform/ui/test_seams.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleOption>

namespace {

template <class Option, class Draw> bool DrawAs(const QStyleOption *option, Draw draw)
{
    const auto *typed = qstyleoption_cast<const Option *>(option);
    if (!typed)
        return false;
    Option marked = *typed;
    marked.state |= QStyle::State_KeyboardFocusChange;
    draw(&marked);
    return true;
}

// The option as drawn with the keyboard's focus mark, for the kinds of
// option the focusable controls give; any other is drawn as it came.
template <class Draw> void DrawMarked(const QStyleOption *option, Draw draw)
{
    if (!option || !(option->state & QStyle::State_HasFocus) || (option->state & QStyle::State_KeyboardFocusChange)) {
        draw(option);
        return;
    }
    if (!DrawAs<QStyleOptionButton>(option, draw) && !DrawAs<QStyleOptionComboBox>(option, draw) &&
        !DrawAs<QStyleOptionFocusRect>(option, draw) && !DrawAs<QStyleOptionFrame>(option, draw))
        draw(option);
}

class FocusMarkStyle : public QProxyStyle {
public:
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        DrawMarked(option, [&](const QStyleOption *o) { QProxyStyle::drawPrimitive(element, o, painter, widget); });
    }

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        DrawMarked(option, [&](const QStyleOption *o) { QProxyStyle::drawControl(element, o, painter, widget); });
        if (!option || !(option->state & State_HasFocus))
            return;
        // The default button's frame already has the focus colour: a dotted
        // line inside the face marks the push button with the focus, any one.
        if (element == CE_PushButton && qstyleoption_cast<const QStyleOptionButton *>(option)) {
            const QRect inside = subElementRect(SE_PushButtonFocusRect, option, widget)
                                     .intersected(option->rect.adjusted(3, 3, -3, -3));
            if (inside.width() < 2 || inside.height() < 2)
                return;
            QPen dotted(option->palette.color(QPalette::ButtonText));
            dotted.setStyle(Qt::DotLine);
            dotted.setCosmetic(true);
            painter->save();
            painter->setPen(dotted);
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(inside.adjusted(0, 0, -1, -1));
            painter->restore();
        }
        // A list's focus shows only on its current item, and an empty list has
        // none: its frame takes the colour a focused entry field's frame has.
        if (element == CE_ShapedFrame && qobject_cast<const QAbstractItemView *>(widget)) {
            painter->save();
            painter->setPen(option->palette.color(QPalette::Highlight));
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
            painter->restore();
        }
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget) const override
    {
        DrawMarked(option, [&](const QStyleOption *o) {
            QProxyStyle::drawComplexControl(control, qstyleoption_cast<const QStyleOptionComplex *>(o), painter,
                                            widget);
        });
    }
};

} // namespace

namespace uilayer {

void InstallFocusMarks()
{
    // The application owns its style; the proxy wraps the style it had.
    QApplication::setStyle(new FocusMarkStyle);
}

} // namespace uilayer

std::vector<uint32_t> ControlPixels(WindowHandle control)
{
    const QImage image = control->widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    std::vector<uint32_t> pixels;
    pixels.reserve(static_cast<size_t>(image.width()) * static_cast<size_t>(image.height()));
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const uint32_t *>(image.constScanLine(y));
        pixels.insert(pixels.end(), row, row + image.width());
    }
    return pixels;
}
