/*
 * Answers a request for an existing file from the test queue while that holds anything, else with
 * a cancel in unattended runs, else by running a modal Qt dialog; text crosses to and from Qt as
 * UTF-8.
 */
#include "platform/ui/file_dialog.h"

#include "platform/ui/layer_internal.h"

#include <QFileDialog>
#include <QStringList>
#include <deque>

namespace {

std::deque<std::optional<std::string>> queuedAnswers;

QString ViewOf(const std::string &bytes) { return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())); }

} // namespace

std::optional<std::string> ChooseFileToOpen(WindowHandle owner, const std::string &title,
                                            const std::vector<FileFilter> &filters, const std::string &directory)
{
    // Comes before the Unattended() check, or queued answers would never be reached in a run
    // without a display.
    if (!queuedAnswers.empty()) {
        std::optional<std::string> answer = queuedAnswers.front();
        queuedAnswers.pop_front();
        return answer;
    }
    if (uilayer::Unattended())
        return std::nullopt;
    QStringList nameFilters;
    // Label "Programs" with "*.exe;*.pif" becomes "Programs (*.exe *.pif)", since Qt separates
    // patterns by spaces.
    for (const FileFilter &f : filters)
        nameFilters << ViewOf(f.label) + " (" + ViewOf(f.patterns).split(';').join(' ') + ")";
    QFileDialog dialog(owner ? owner->widget.data() : nullptr, ViewOf(title), ViewOf(directory));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.setNameFilters(nameFilters);
    if (!nameFilters.isEmpty())
        dialog.selectNameFilter(nameFilters.front());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    // Held in a local because constData() points into this array while the string is built.
    const QByteArray path = dialog.selectedFiles().front().toUtf8();
    return std::string(path.constData(), static_cast<size_t>(path.size()));
}

void QueueOpenFileAnswerForTest(std::optional<std::string> answer) { queuedAnswers.push_back(std::move(answer)); }
