// Lists of the program's own windows as drag sources and drop targets, and
// what a drop becomes for the window's procedure.
#include "platform/file_urls.h"
#include "platform/ui/layer_internal.h"
#include "platform/ui/test_seams.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>

namespace {

// Marks a drag that began in a list: the process, the window and the list's id.
constexpr char kListMark[] = "application/x-tessivane-list";
constexpr char kUriList[] = "text/uri-list";

std::function<std::vector<std::string>(WindowHandle list)> dragPathsHook;

QByteArray MarkOf(const Window *list)
{
    return QByteArray::number(QCoreApplication::applicationPid()) + ' ' +
           QByteArray::number(reinterpret_cast<quintptr>(list->parent)) + ' ' + QByteArray::number(list->id);
}

std::unique_ptr<QMimeData> DragMimeOf(Window *list)
{
    auto mime = std::make_unique<QMimeData>();
    mime->setData(kListMark, MarkOf(list));
    if (dragPathsHook) {
        const std::vector<std::string> paths = dragPathsHook(list);
        if (!paths.empty())
            mime->setData(kUriList, QByteArray::fromStdString(UriListOf(paths)));
    }
    return mime;
}

// Whether the window's procedure wants drops at all (AcceptDroppedFiles).
bool WindowTakesDrops(const Window *window) { return window && window->widget && window->widget->acceptDrops(); }

// A list of the program's own top-level windows: what it shows can be dragged
// out, and what is dragged onto it reaches the window's procedure. The handle
// is looked up, never kept: a destroyed list's widget lives on until the
// toolkit deletes it.
class DragList : public QListWidget {
public:
    DragList(Window *top, QWidget *parent) : QListWidget(parent), top_(top)
    {
        setDragEnabled(true);
        setAcceptDrops(true);
        viewport()->setAcceptDrops(true);
        setDropIndicatorShown(false);
    }

    Window *Handle() const
    {
        if (!uilayer::IsLiveTopWindow(top_))
            return nullptr;
        for (const auto &child : top_->children)
            if (child->widget == this)
                return child.get();
        return nullptr;
    }

protected:
    void startDrag(Qt::DropActions) override
    {
        Window *list = Handle();
        if (!list)
            return;
        // Parented, as the toolkit deletes a drag itself once it has ended.
        auto *drag = new QDrag(this);
        drag->setMimeData(DragMimeOf(list).release());
        // A copy, never a move: a file manager must not delete what it was given.
        drag->exec(Qt::CopyAction, Qt::CopyAction);
    }
    void dragEnterEvent(QDragEnterEvent *event) override { Consider(event); }
    void dragMoveEvent(QDragMoveEvent *event) override { Consider(event); }
    void dropEvent(QDropEvent *event) override
    {
        Window *list = Handle();
        if (!list || !Takes(list, event->mimeData())) {
            event->ignore();
            return;
        }
        event->setDropAction(Qt::CopyAction);
        event->accept();
        uilayer::DeliverDrop(top_, uilayer::DropMessage(top_, list->id, event->mimeData()));
    }

private:
    static bool Takes(const Window *list, const QMimeData *mime)
    {
        if (!WindowTakesDrops(list->parent))
            return false;
        const int source = uilayer::DragSourceList(list->parent, mime);
        if (source != 0)
            return source != list->id; // onto itself means nothing
        return mime->hasFormat(kUriList);
    }
    void Consider(QDragMoveEvent *event)
    {
        Window *list = Handle();
        if (list && Takes(list, event->mimeData())) {
            event->setDropAction(Qt::CopyAction);
            event->accept();
        } else {
            event->ignore();
        }
    }

    Window *top_;
};

// Enter, move and drop, as the toolkit sends them to the widget under the pointer.
bool SendDrop(QWidget *target, const QMimeData *mime)
{
    const QPoint at(5, 5);
    QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    if (!move.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

QWidget *DropTargetOf(WindowHandle onto)
{
    if (auto *list = qobject_cast<QAbstractScrollArea *>(onto->widget))
        return list->viewport();
    return onto->widget;
}

} // namespace

namespace uilayer {

QListWidget *MakeListWidget(Window *control, QWidget *parent)
{
    if (control->parent && control->parent->frame)
        return new DragList(control->parent, parent);
    return new QListWidget(parent);
}

int DragSourceList(const Window *window, const QMimeData *mime)
{
    if (!window || !mime->hasFormat(kListMark))
        return 0;
    const QList<QByteArray> parts = mime->data(kListMark).split(' ');
    if (parts.size() != 3 || parts[0] != QByteArray::number(QCoreApplication::applicationPid()) ||
        parts[1] != QByteArray::number(reinterpret_cast<quintptr>(window)))
        return 0;
    bool number = false;
    const int id = parts[2].toInt(&number);
    return number ? id : 0;
}

Message DropMessage(const Window *window, int targetId, const QMimeData *mime)
{
    Message m;
    m.kind = MessageKind::Drop;
    m.id = targetId;
    m.notification = DragSourceList(window, mime);
    // Items of the window's own lists are known by their selection there.
    if (m.notification == 0 && mime->hasFormat(kUriList)) {
        m.text = mime->data(kUriList).toStdString();
        m.files = ParseFileUriList(m.text).paths;
    }
    return m;
}

void DeliverDrop(Window *window, Message drop)
{
    // The procedure may run a whole transfer and ask questions on the way:
    // the program the drag came from gets its answer first, not after it.
    QMetaObject::invokeMethod(
        qApp,
        [window, drop = std::move(drop)] {
            if (IsLiveTopWindow(window))
                SendToProc(window, drop);
        },
        Qt::QueuedConnection);
}

} // namespace uilayer

void SetDragPathsHook(std::function<std::vector<std::string>(WindowHandle list)> hook)
{
    dragPathsHook = std::move(hook);
}

std::string DraggedUriList(WindowHandle list)
{
    return DragMimeOf(list)->data(kUriList).toStdString();
}

bool DragItems(WindowHandle from, WindowHandle onto)
{
    const std::unique_ptr<QMimeData> mime = DragMimeOf(from);
    return SendDrop(DropTargetOf(onto), mime.get());
}

bool DropUriList(WindowHandle onto, const std::string &uriList)
{
    QMimeData mime;
    mime.setData(kUriList, QByteArray::fromStdString(uriList));
    return SendDrop(DropTargetOf(onto), &mime);
}

void PressAndDragItem(WindowHandle list, int index)
{
    auto *widget = qobject_cast<QListWidget *>(list->widget);
    QListWidgetItem *item = widget ? widget->item(index) : nullptr;
    if (!item)
        return;
    QWidget *viewport = widget->viewport();
    const QPoint from = widget->visualItemRect(item).center();
    const QPoint to = from + QPoint(QApplication::startDragDistance() + 8, 0);
    QMouseEvent press(QEvent::MouseButtonPress, from, viewport->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(viewport, &press);
    // The first move makes the view a dragging one, the next one past the distance starts the drag.
    for (const QPoint at : {from + QPoint(1, 0), to}) {
        QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, to, viewport->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(viewport, &release);
}
