// Modeless dialogs, labels taken over by procedures, and work carried to the GUI thread.
#include "platform/ui/modeless.h"

#include "platform/ui/dialog_build.h"
#include "platform/ui/dialog_template.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <map>

struct LabelPainter {
    QPainter *painter;
};

namespace {

// Open modeless dialogs, and those closed whose widgets the toolkit has not
// yet deleted (a dialog may be closed from inside one of its own events).
std::vector<std::unique_ptr<Window>> openDialogs;
std::vector<std::unique_ptr<Window>> closingDialogs;

// The procedure in front of each taken-over label.
std::map<Window *, LabelProc> labelProcs;

class ModelessDialog : public QDialog {
public:
    ModelessDialog(Window *window, QWidget *owner) : QDialog(owner), window_(window) {}

    // The close box and Escape: Cancel, as for every dialog of the program.
    void reject() override { uilayer::SendCommand(window_, kIdCancelButton, kNotifyClicked); }

private:
    Window *window_;
};

// Paint events of a taken-over label go to its procedure first.
class LabelPaintFilter : public QObject {
public:
    LabelPaintFilter(Window *label) : QObject(label->widget), label_(label) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || watched != label_->widget.data())
            return false;
        auto found = labelProcs.find(label_);
        if (found == labelProcs.end())
            return false;
        QPainter painter(label_->widget);
        LabelPainter lp{&painter};
        LabelMessage m;
        m.kind = LabelEvent::Paint;
        m.painter = &lp;
        return found->second(label_, m) != 0;
    }

private:
    Window *label_;
};

QString ViewOf(std::string_view bytes)
{
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

} // namespace

WindowHandle CreateModelessDialog(const DialogTemplate &tmpl, WindowHandle owner, WindowProc proc)
{
    if (!qApp)
        return nullptr;
    auto dialog = std::make_unique<Window>();
    dialog->proc = proc;
    auto widget = std::make_unique<ModelessDialog>(dialog.get(), owner ? owner->widget.data() : nullptr);
    widget->setWindowTitle(ViewOf(tmpl.caption));
    widget->setModal(false);
    // Whoever was typing somewhere keeps typing there.
    widget->setAttribute(Qt::WA_ShowWithoutActivating);
    dialog->widget = widget.get();
    dialog->ownedWidget = std::move(widget);
    Window *d = dialog.get();
    openDialogs.push_back(std::move(dialog));
    uilayer::BuildDialogControls(d, tmpl);
    uilayer::ColorDialogControls(d);
    Message init;
    init.kind = MessageKind::Init;
    uilayer::SendToProc(d, init);
    // The procedure may have closed it while it initialised.
    if (std::none_of(openDialogs.begin(), openDialogs.end(), [d](const auto &w) { return w.get() == d; }))
        return nullptr;
    d->widget->show();
    return d;
}

void DestroyModelessDialog(WindowHandle dialog)
{
    auto found = std::find_if(openDialogs.begin(), openDialogs.end(), [dialog](const auto &w) { return w.get() == dialog; });
    if (found == openDialogs.end())
        return;
    std::unique_ptr<Window> window = std::move(*found);
    openDialogs.erase(found);
    for (auto &child : window->children)
        labelProcs.erase(child.get());
    window->timers.clear();
    // The widget may be delivering the very event that closes it: hide it now,
    // delete it when the toolkit is done with it, and keep the handles (which
    // its event handlers hold) until then.
    QWidget *widget = window->ownedWidget.release();
    widget->hide();
    Window *raw = window.get();
    closingDialogs.push_back(std::move(window));
    QObject::connect(widget, &QObject::destroyed, qApp, [raw] {
        std::erase_if(closingDialogs, [raw](const auto &w) { return w.get() == raw; });
    });
    widget->deleteLater();
}

LabelProc SubclassLabel(WindowHandle label, LabelProc proc)
{
    LabelProc previous = nullptr;
    if (auto found = labelProcs.find(label); found != labelProcs.end())
        previous = found->second;
    if (!proc) {
        labelProcs.erase(label);
        return previous;
    }
    if (!label->widget->findChild<LabelPaintFilter *>(QString(), Qt::FindDirectChildrenOnly))
        label->widget->installEventFilter(new LabelPaintFilter(label)); // owned by the label's widget
    labelProcs[label] = proc;
    return previous;
}

intptr_t CallLabelProc(LabelProc previous, WindowHandle label, const LabelMessage &message)
{
    if (previous)
        return previous(label, message);
    // The layer's own: a text change shows the text; painting is the label's
    // own (0 lets it paint).
    if (message.kind == LabelEvent::SetText)
        SetControlText(label, message.text);
    return 0;
}

void SendLabelText(WindowHandle label, std::string_view text, intptr_t extra)
{
    LabelMessage m;
    m.kind = LabelEvent::SetText;
    m.text = std::string(text);
    m.extra = extra;
    auto found = labelProcs.find(label);
    CallLabelProc(found == labelProcs.end() ? nullptr : found->second, label, m);
}

void RepaintLabelNow(WindowHandle label) { label->widget->repaint(); }

void FillWithBrush(LabelPainter &painter, const Rect &rect, StockBrush brush)
{
    const QColor color = brush == StockBrush::White ? QColor(255, 255, 255) : QColor(192, 192, 192);
    painter.painter->fillRect(QRect(rect.x, rect.y, rect.width, rect.height), color);
}

void DrawCentredText(LabelPainter &painter, const Rect &rect, std::string_view text)
{
    QPainter *p = painter.painter;
    p->setBackgroundMode(Qt::TransparentMode);
    if (auto *widget = dynamic_cast<QWidget *>(p->device()))
        p->setPen(widget->palette().color(QPalette::WindowText));
    p->drawText(QRect(rect.x, rect.y, rect.width, rect.height), Qt::AlignCenter | Qt::TextSingleLine, ViewOf(text));
}

void Beep()
{
    if (qApp)
        QApplication::beep();
}

Color PixelOf(WindowHandle window, Point at)
{
    const QColor c = window->widget->grab().toImage().pixelColor(at.x, at.y);
    return {static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()), static_cast<uint8_t>(c.blue())};
}
