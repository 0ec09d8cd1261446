#include "platform/ui/message_box.h"

#include "platform/terminal_text.h"
#include "platform/ui/layer_internal.h"
#include "platform/ui/test_seams.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace {

struct ButtonChoice {
    int id;
    QMessageBox::StandardButton button;
    const char *label = nullptr; // instead of the button's own text
};

std::vector<ButtonChoice> ButtonsOf(MessageButtons buttons)
{
    switch (buttons) {
    case MessageButtons::Ok: return {{kIdOk, QMessageBox::Ok}};
    case MessageButtons::OkCancel: return {{kIdOk, QMessageBox::Ok}, {kIdCancel, QMessageBox::Cancel}};
    case MessageButtons::YesNo: return {{kIdYes, QMessageBox::Yes}, {kIdNo, QMessageBox::No}};
    case MessageButtons::YesNoCancel:
        return {{kIdYes, QMessageBox::Yes}, {kIdNo, QMessageBox::No}, {kIdCancel, QMessageBox::Cancel}};
    case MessageButtons::ResumeOverwriteCancel:
        return {{kIdResume, QMessageBox::Yes, "&Resume"},
                {kIdOverwrite, QMessageBox::No, "&Overwrite"},
                {kIdCancel, QMessageBox::Cancel}};
    }
    return {{kIdOk, QMessageBox::Ok}};
}

QMessageBox::Icon ToolkitIcon(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Question: return QMessageBox::Question;
    case MessageIcon::Warning: return QMessageBox::Warning;
    case MessageIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

// A box opens over the window that asked, where the user is looking, once
// it knows its own size.
class CentredMessageBox : public QMessageBox {
public:
    CentredMessageBox(Icon icon, const QString &caption, const QString &text, QWidget *owner)
        : QMessageBox(icon, caption, text), owner_(owner)
    {
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        QMessageBox::showEvent(event);
        uilayer::CentreOnOwner(this, owner_);
    }

private:
    QPointer<QWidget> owner_;
};

} // namespace

int ShowMessageBox(const std::string &caption, const std::string &text, MessageButtons buttons, MessageIcon icon,
                   int defaultId)
{
    if (qApp && QThread::currentThread() != qApp->thread()) {
        int result = kIdCancel;
        QMetaObject::invokeMethod(
            qApp, [&] { result = ShowMessageBox(caption, text, buttons, icon, defaultId); },
            Qt::BlockingQueuedConnection);
        return result;
    }
    std::vector<ButtonChoice> choices = ButtonsOf(buttons);
    if (std::none_of(choices.begin(), choices.end(), [&](const ButtonChoice &c) { return c.id == defaultId; }))
        defaultId = choices.front().id;
    auto action = uilayer::TakeDialogAction();
    if (!action && uilayer::Unattended()) {
        // The text often quotes a server's reply; a window shows it as text, a terminal would obey it.
        const std::string line = TerminalSafeText(caption) + ": " + TerminalSafeText(text, LineBreaks::Keep) + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        return defaultId;
    }

    // The box is a window of the layer too, its buttons controls with the result ids,
    // so a test answers it as it answers any dialog.
    Window box;
    auto widget = std::make_unique<CentredMessageBox>(ToolkitIcon(icon), QString::fromUtf8(caption.c_str()),
                                                      QString::fromUtf8(text.c_str()), uilayer::BoxOwner(nullptr));
    // The text often quotes a server's reply or a file name: read as rich
    // text, "<a href=...>" in a 530 reply would show a link that opens a browser.
    widget->setTextFormat(Qt::PlainText);
    box.widget = widget.get();
    for (const ButtonChoice &choice : choices) {
        auto control = std::make_unique<Window>();
        control->parent = &box;
        control->controlClass = ControlClass::Button;
        control->id = choice.id;
        QPushButton *button = widget->addButton(choice.button);
        if (choice.label)
            button->setText(QString::fromUtf8(choice.label));
        control->widget = button;
        box.children.push_back(std::move(control));
    }
    for (auto &control : box.children)
        if (control->id == defaultId)
            widget->setDefaultButton(static_cast<QPushButton *>(control->widget.data()));

    if (action)
        QTimer::singleShot(0, widget.get(), [&box, &widget, action, defaultId] {
            action(&box);
            if (widget->isVisible() && uilayer::Unattended())
                widget->done(defaultId);
        });
    widget->exec();
    for (auto &control : box.children)
        if (widget->clickedButton() == control->widget)
            return control->id;
    return defaultId;
}

MessageIcon MessageBoxIcon(WindowHandle box)
{
    auto *widget = box ? qobject_cast<QMessageBox *>(box->widget.data()) : nullptr;
    if (!widget)
        return MessageIcon::None;
    switch (widget->icon()) {
    case QMessageBox::Question: return MessageIcon::Question;
    case QMessageBox::Warning: return MessageIcon::Warning;
    default: return MessageIcon::None;
    }
}
