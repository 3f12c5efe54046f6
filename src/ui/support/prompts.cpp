#include "ui/support/prompts.hpp"

#include <QFileDialog>
#include <QInputDialog>

namespace tsvo::ui {

namespace {

Prompts* replacement_prompts = nullptr;

QMessageBox::Icon icon_for(MessageKind kind)
{
    switch (kind) {
    case MessageKind::warning:
        return QMessageBox::Warning;
    case MessageKind::critical:
        return QMessageBox::Critical;
    case MessageKind::question:
        return QMessageBox::Question;
    case MessageKind::information:
        break;
    }
    return QMessageBox::Information;
}

} // namespace

Prompts& prompts()
{
    static QtPrompts qt_prompts;
    return replacement_prompts != nullptr ? *replacement_prompts : qt_prompts;
}

Prompts* set_prompts(Prompts* replacement)
{
    Prompts* previous = replacement_prompts;
    replacement_prompts = replacement;
    return previous;
}

QString QtPrompts::open_file(QWidget* parent, const FileRequest& request)
{
    return QFileDialog::getOpenFileName(parent, request.caption, request.directory, request.filter);
}

QStringList QtPrompts::open_files(QWidget* parent, const FileRequest& request)
{
    return QFileDialog::getOpenFileNames(parent, request.caption, request.directory, request.filter);
}

QString QtPrompts::save_file(QWidget* parent, const FileRequest& request)
{
    return QFileDialog::getSaveFileName(parent, request.caption, request.directory, request.filter);
}

QString QtPrompts::existing_directory(QWidget* parent, const FileRequest& request)
{
    return QFileDialog::getExistingDirectory(parent, request.caption, request.directory);
}

QMessageBox::StandardButton QtPrompts::message(QWidget* parent, const MessageRequest& request)
{
    QMessageBox box(icon_for(request.kind), request.title, request.text, request.buttons, parent);
    if (!request.informative_text.isEmpty()) {
        box.setInformativeText(request.informative_text);
    }
    if (request.default_button != QMessageBox::NoButton) {
        box.setDefaultButton(request.default_button);
    }
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

std::optional<QString> QtPrompts::text_input(QWidget* parent, const InputRequest& request)
{
    bool ok = false;
    const QString text = QInputDialog::getText(parent, request.title, request.label, QLineEdit::Normal, request.text, &ok);
    return ok ? std::optional<QString>(text) : std::nullopt;
}

std::optional<QString> QtPrompts::item_choice(QWidget* parent, const InputRequest& request)
{
    bool ok = false;
    const QString item =
        QInputDialog::getItem(parent, request.title, request.label, request.items, request.current, request.editable, &ok);
    return ok ? std::optional<QString>(item) : std::nullopt;
}

std::optional<int> QtPrompts::integer_input(QWidget* parent, const InputRequest& request)
{
    bool ok = false;
    const int value = QInputDialog::getInt(parent, request.title, request.label, request.current, request.minimum,
                                           request.maximum, 1, &ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

QString ScriptedPrompts::next_file(const FileRequest& request)
{
    file_requests.push_back(request);
    if (file_answers.empty()) {
        return {};
    }
    QString answer = file_answers.front();
    file_answers.pop_front();
    return answer;
}

QString ScriptedPrompts::open_file(QWidget*, const FileRequest& request)
{
    return next_file(request);
}

QStringList ScriptedPrompts::open_files(QWidget*, const FileRequest& request)
{
    file_requests.push_back(request);
    if (files_answers.empty()) {
        return {};
    }
    QStringList answer = files_answers.front();
    files_answers.pop_front();
    return answer;
}

QString ScriptedPrompts::save_file(QWidget*, const FileRequest& request)
{
    return next_file(request);
}

QString ScriptedPrompts::existing_directory(QWidget*, const FileRequest& request)
{
    return next_file(request);
}

QMessageBox::StandardButton ScriptedPrompts::message(QWidget*, const MessageRequest& request)
{
    messages.push_back(request);
    if (!message_answers.empty()) {
        const QMessageBox::StandardButton answer = message_answers.front();
        message_answers.pop_front();
        return answer;
    }
    if (request.default_button != QMessageBox::NoButton) {
        return request.default_button;
    }
    for (const auto button : {QMessageBox::Ok, QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}) {
        if (request.buttons.testFlag(button)) {
            return button;
        }
    }
    return QMessageBox::NoButton;
}

std::optional<QString> ScriptedPrompts::text_input(QWidget*, const InputRequest& request)
{
    inputs.push_back(request);
    if (text_answers.empty()) {
        return std::nullopt;
    }
    const bool answered = text_answers.front().has_value();
    const QString text = text_answers.front().value_or(QString());
    text_answers.pop_front();
    if (!answered) {
        return std::nullopt;
    }
    return text;
}

std::optional<QString> ScriptedPrompts::item_choice(QWidget* parent, const InputRequest& request)
{
    return text_input(parent, request);
}

std::optional<int> ScriptedPrompts::integer_input(QWidget*, const InputRequest& request)
{
    inputs.push_back(request);
    if (integer_answers.empty()) {
        return std::nullopt;
    }
    const std::optional<int> answer = integer_answers.front();
    integer_answers.pop_front();
    return answer;
}

} // namespace tsvo::ui
