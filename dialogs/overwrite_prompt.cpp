// The question over a file that is there already, asked on the GUI thread
// for whichever thread runs the transfer.
#include "dialogs/overwrite_prompt.h"

#include "dialogs/dialog_helpers.h"
#include "platform/ui/controls_extra.h"
#include "resources/dialogs.h"
#include "resources/overwrite_dialog.h"

#include <ctime>
#include <mutex>

namespace {

// What the open question shows and what it was answered; the asking thread
// fills it and waits in RunDialog while the GUI thread uses it. One question
// is open at a time; a second asker meanwhile gets Cancel rather than a wait,
// since waiting on the GUI thread for a dialog the GUI thread runs would
// never end. Cancel loses nothing.
std::mutex questionLock;
const OverwriteQuestion *shownQuestion = nullptr;
bool tickedForTheRest = false;

constexpr intptr_t kAnswerOverwrite = 1;
constexpr intptr_t kAnswerResume = 2;
constexpr intptr_t kAnswerSkip = 3;
constexpr intptr_t kAnswerRename = 4;

std::string Describe(const FileSizeAndTime &file)
{
    std::string text;
    if (file.size)
        text = std::to_string(*file.size) + " bytes";
    if (file.modified) {
        const time_t when = static_cast<time_t>(*file.modified);
        std::tm local{};
        char shown[32];
        if (localtime_r(&when, &local) && std::strftime(shown, sizeof shown, "%Y-%m-%d %H:%M", &local) > 0)
            text += (text.empty() ? "" : ", ") + std::string(shown);
    }
    return text.empty() ? std::string("size and time not known") : text;
}

void OpenOverwriteDialog(WindowHandle dialog)
{
    using namespace overwritedlg;
    SetControlText(GetControl(dialog, kText), OverwriteQuestionText(*shownQuestion));
    CheckButton(GetControl(dialog, kForTheRest), false);
    SetControlText(GetControl(dialog, kForTheRest),
                   shownQuestion->inQueue ? "for the rest of the queue" : "for the rest of this series");
    EnableControl(GetControl(dialog, kResume), shownQuestion->mayResume);
    CenterDialog(dialog);
    SetFocus(GetControl(dialog, kSkip));
}

void OverwriteCommand(WindowHandle dialog, const Message &message)
{
    intptr_t answer = 0;
    switch (message.id) {
    case overwritedlg::kOverwrite: answer = kAnswerOverwrite; break;
    case overwritedlg::kResume: answer = kAnswerResume; break;
    case overwritedlg::kSkip: answer = kAnswerSkip; break;
    case overwritedlg::kRename: answer = kAnswerRename; break;
    case kIdCancelButton: break;
    default: return;
    }
    // A disabled button cannot be pressed; a command for it is no answer.
    if (answer == kAnswerResume && !shownQuestion->mayResume)
        return;
    tickedForTheRest = IsButtonChecked(GetControl(dialog, overwritedlg::kForTheRest));
    EndDialog(dialog, answer);
}

intptr_t OverwriteMsgProc(WindowHandle dialog, const Message &message)
{
    const intptr_t result = AnswerDialog(dialog, message,
                                         {shownQuestion->helpTopic, OpenOverwriteDialog, OverwriteCommand});
    // 0 after Init keeps the focus on Skip instead of the first button.
    return message.kind == MessageKind::Init ? 0 : result;
}

} // namespace

std::string OverwriteQuestionText(const OverwriteQuestion &question)
{
    const char *thereName = question.onServer ? "On the server: " : "Here: ";
    const char *comingName = question.onServer ? "Here: " : "On the server: ";
    return question.name + (question.onServer ? " is on the server already." : " is here already.") + "\n\n" +
           thereName + Describe(question.there) + "\n" + comingName + Describe(question.coming);
}

OverwriteAnswer AskOverwrite(const OverwriteQuestion &question)
{
    const DialogTemplate *dialog = FindDialogTemplate("DLG_OVERWRITE");
    if (!dialog)
        return {};
    std::unique_lock<std::mutex> hold(questionLock, std::try_to_lock);
    if (!hold.owns_lock())
        return {};
    shownQuestion = &question;
    tickedForTheRest = false;
    const intptr_t answer = RunDialog(*dialog, mainWindow, OverwriteMsgProc);
    shownQuestion = nullptr;
    OverwriteAnswer result;
    result.forTheRest = tickedForTheRest;
    switch (answer) {
    case kAnswerOverwrite: result.choice = OverwriteChoice::Overwrite; break;
    case kAnswerResume: result.choice = OverwriteChoice::Resume; break;
    case kAnswerSkip: result.choice = OverwriteChoice::Skip; break;
    case kAnswerRename: result.choice = OverwriteChoice::Rename; break;
    default: result.choice = OverwriteChoice::Cancel; break;
    }
    return result;
}
