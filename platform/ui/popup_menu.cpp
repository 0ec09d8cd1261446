/*
 * Turns a tree of menu entries into a toolkit menu kept on the window, opens it, reads it back and
 * triggers items in it. Each item's id is stored as its action's data, where the read-back and the
 * lookup find it. A chosen item queues its command to the event loop, which sends it only if the
 * window is still live. SetPopupMenu has to come first: without a menu the other calls open, list
 * and choose nothing.
 */
#include "platform/ui/popup_menu.h"

#include "platform/ui/layer_internal.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

namespace {

void AddEntries(QMenu *menu, Window *window, const std::vector<MenuEntry> &entries)
{
    for (const MenuEntry &entry : entries) {
        if (!entry.submenu.empty()) {
            QMenu *sub = menu->addMenu(uilayer::ViewOf(entry.text));
            sub->setEnabled(entry.enabled);
            AddEntries(sub, window, entry.submenu);
            continue;
        }
        // Submenus were handled above, so their own id is never used. An id of 0 with a text still
        // makes an ordinary item.
        if (entry.id == 0 && entry.text.empty()) {
            menu->addSeparator();
            continue;
        }
        QAction *action = menu->addAction(uilayer::ViewOf(entry.text));
        action->setData(entry.id);
        action->setEnabled(entry.enabled);
        const int id = entry.id;
        // Queued: the menu has closed and its own event handling is over by
        // the time the command runs, which may open dialogs or close the window.
        QObject::connect(action, &QAction::triggered, menu, [window, id] {
            // IsLiveTopWindow compares addresses only. The guarded widget pointer goes null with
            // the old window's widget, so a later window at the same address does not get this
            // command.
            QPointer<QWidget> alive = window->widget;
            QMetaObject::invokeMethod(
                qApp,
                [window, id, alive] {
                    if (alive && uilayer::IsLiveTopWindow(window))
                        uilayer::SendCommand(window, id, kNotifyClicked);
                },
                Qt::QueuedConnection);
        });
    }
}

std::vector<MenuEntry> EntriesOf(const QMenu *menu)
{
    std::vector<MenuEntry> entries;
    for (QAction *action : menu->actions()) {
        MenuEntry entry;
        if (action->isSeparator()) {
            entries.push_back(entry);
            continue;
        }
        entry.text = action->text().toStdString();
        entry.enabled = action->isEnabled();
        if (QMenu *sub = action->menu())
            entry.submenu = EntriesOf(sub);
        else
            entry.id = action->data().toInt();
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Searches depth first. An action that opens a submenu is searched inside but never matches
// itself.
QAction *FindAction(QMenu *menu, int id)
{
    for (QAction *action : menu->actions()) {
        if (action->isSeparator())
            continue;
        if (QMenu *sub = action->menu()) {
            if (QAction *found = FindAction(sub, id))
                return found;
        } else if (action->data().toInt() == id) {
            return action;
        }
    }
    return nullptr;
}

} // namespace

void SetPopupMenu(WindowHandle window, const std::vector<MenuEntry> &entries)
{
    // Deleted later, since the old menu may still be handling an event when it is replaced.
    if (window->popupMenu)
        window->popupMenu->deleteLater();
    auto *menu = new QMenu(uilayer::TopWidget(window)); // owned by the window's widget
    AddEntries(menu, window, entries);
    window->popupMenu = menu;
}

void ShowPopupMenu(WindowHandle window, Point screen)
{
    QMenu *menu = window->popupMenu;
    if (!menu)
        return;
    // A menu 120 pixels wide opened at x = 500 gets its left edge at 440.
    const QPoint topLeft(screen.x - menu->sizeHint().width() / 2, screen.y);
    window->popupOpenedAt = Point{topLeft.x(), topLeft.y()};
    if (!uilayer::Unattended())
        menu->popup(topLeft);
}

std::vector<MenuEntry> PopupMenuEntries(WindowHandle window)
{
    return window->popupMenu ? EntriesOf(window->popupMenu) : std::vector<MenuEntry>{};
}

std::optional<Point> PopupMenuOpenedAt(WindowHandle window) { return window->popupOpenedAt; }

void ChoosePopupMenuItem(WindowHandle window, int id)
{
    if (!window->popupMenu)
        return;
    if (QAction *action = FindAction(window->popupMenu, id); action && action->isEnabled())
        action->trigger();
}
