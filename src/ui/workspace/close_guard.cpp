#include "ui/workspace/close_guard.hpp"

#include "ui/support/prompts.hpp"

namespace tsvo::ui {

bool confirm_close(WorkerSet& workers, QWidget* parent, const WorkerSet::StatusReport& status)
{
    if (!workers.has_running_work()) {
        return true;
    }
    MessageRequest question;
    question.kind = MessageKind::question;
    question.title = WorkerSet::CLOSE_QUESTION_TITLE;
    question.text = WorkerSet::CLOSE_QUESTION_TEXT;
    question.buttons = QMessageBox::Cancel | QMessageBox::Close;
    question.default_button = QMessageBox::Cancel;
    // The answer decides, not what runs once it is given: work that ended
    // while the question was open does not turn "Cancel" into "may close".
    if (prompts().message(parent, question) != QMessageBox::Close) {
        return false;
    }
    return workers.close(true, status);
}

} // namespace tsvo::ui
