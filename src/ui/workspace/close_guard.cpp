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
    const bool confirmed = prompts().message(parent, question) == QMessageBox::Close;
    return workers.close(confirmed, status);
}

} // namespace tsvo::ui
