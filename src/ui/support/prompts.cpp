/*
 * Builds and runs the dialogs behind the Prompts interface, and supplies a scripted double that
 * opens no windows. prompts() picks the installed replacement or a shared QtPrompts. For messages
 * and inputs, QtPrompts configures a dialog through a build function and hands it to run_modal(),
 * reading an input's value only after it was accepted; file choosers go straight to QFileDialog's
 * static functions. ScriptedPrompts logs each request, then takes an answer from a queue.
 */
#include "ui/support/prompts.hpp"

#include <algorithm>

#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLayout>
#include <QPointer>

#include "ui/theme/resource_icons.hpp"

namespace tsvo::ui {

namespace {

// Not owned: whoever installs a replacement must keep it alive until it is taken out again.
Prompts* replacement_prompts = nullptr;

// The message icons are drawn at this size next to the text.
constexpr int MESSAGE_ICON_SIZE = 32;
// Room beside a prompt's title for the window's icon and buttons.
constexpr int TITLE_ALLOWANCE = 160;

// A titled prompt in the given mode.
std::unique_ptr<QInputDialog> new_prompt(QWidget* parent, const InputRequest& request, QInputDialog::InputMode mode)
{
    auto dialog = std::make_unique<QInputDialog>(parent);
    dialog->setInputMode(mode);
    dialog->setWindowTitle(request.title);
    dialog->setLabelText(request.label);
    return dialog;
}

// Widens a configured prompt so its title shows in full.
void fit_to_title(QInputDialog& dialog)
{
    // The window title is drawn by the window manager, usually in a larger
    // and bolder font than the dialog's own.
    QFont title_font = QApplication::font();
    title_font.setBold(true);
    // A font sized in pixels reports -1 here and keeps its size; a 10 pt font is measured at 12
    // pt.
    if (title_font.pointSizeF() > 0) {
        title_font.setPointSizeF(title_font.pointSizeF() * 1.2);
    }
    int width = std::max(prompt_minimum_width(dialog.windowTitle(), dialog.fontMetrics()),
                         prompt_minimum_width(dialog.windowTitle(), QFontMetrics(title_font)));
    // QInputDialog builds its layout on first need (asking for a size hint
    // is one) and pins its size to the layout's; with the default
    // constraint the layout still sets the minimum height and an explicit
    // minimum width is kept.
    (void)dialog.minimumSizeHint();
    if (QLayout* layout = dialog.layout()) {
        layout->setSizeConstraint(QLayout::SetDefaultConstraint);
        // A long label or wide input can need more room than the title, so the larger of the two
        // widths wins.
        width = std::max(width, layout->totalMinimumSize().width());
    }
    dialog.setMinimumWidth(width);
}

// Runs the dialog modally. A parent destroyed while it runs takes the
// dialog with it; then nothing is answered and the pointer lets go.
template <typename Dialog>
std::optional<int> run_modal(std::unique_ptr<Dialog>& dialog)
{
    // Becomes null by itself when the dialog is destroyed, which the unique_ptr cannot notice.
    const QPointer<Dialog> guard(dialog.get());
    const int result = dialog->exec();
    if (guard.isNull()) {
        (void)dialog.release();
        // The unique_ptr is empty from here on, so callers must not touch the dialog after a
        // nullopt. Without the release it would delete the dialog a second time.
        return std::nullopt;
    }
    return result;
}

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

QFileDialog::Options file_dialog_options()
{
#ifdef Q_OS_MACOS
    return {};
#else
    return QFileDialog::DontUseNativeDialog;
#endif
}

QString message_icon_file(MessageKind kind)
{
    switch (kind) {
    case MessageKind::warning:
        return QStringLiteral("messages/warning.svg");
    case MessageKind::critical:
        return QStringLiteral("messages/critical.svg");
    case MessageKind::question:
        return QStringLiteral("messages/question.svg");
    case MessageKind::information:
        break;
    }
    return QStringLiteral("messages/information.svg");
}

int prompt_minimum_width(const QString& title, const QFontMetrics& metrics)
{
    // A title 150 pixels wide gives 310 and is raised to 360; one 300 pixels wide gives 460.
    return std::max(PROMPT_MIN_WIDTH, metrics.horizontalAdvance(title) + TITLE_ALLOWANCE);
}

std::unique_ptr<QMessageBox> build_message_box(QWidget* parent, const MessageRequest& request)
{
    // Built with the stock icon first, so the box keeps the kind's sound and
    // accessible role, then shown with the theme's drawing of it.
    auto box = std::make_unique<QMessageBox>(icon_for(request.kind), request.title, request.text, request.buttons,
                                             parent);
    const QPixmap icon =
        resource_pixmap(message_icon_file(request.kind), MESSAGE_ICON_SIZE, box->devicePixelRatioF());
    // A null pixmap leaves the stock icon in place.
    if (!icon.isNull()) {
        box->setIconPixmap(icon);
    }
    if (!request.informative_text.isEmpty()) {
        box->setInformativeText(request.informative_text);
    }
    // With NoButton the choice of default is left to QMessageBox.
    if (request.default_button != QMessageBox::NoButton) {
        box->setDefaultButton(request.default_button);
    }
    return box;
}

std::unique_ptr<QInputDialog> build_text_prompt(QWidget* parent, const InputRequest& request)
{
    auto dialog = new_prompt(parent, request, QInputDialog::TextInput);
    dialog->setTextEchoMode(QLineEdit::Normal);
    dialog->setTextValue(request.text);
    // Comes last because the layout minimum it reads depends on the label and input widget already
    // set up.
    fit_to_title(*dialog);
    return dialog;
}

std::unique_ptr<QInputDialog> build_choice_prompt(QWidget* parent, const InputRequest& request)
{
    // QInputDialog has no separate mode for choices: it is a text input that shows a combo box
    // once it has items.
    auto dialog = new_prompt(parent, request, QInputDialog::TextInput);
    dialog->setComboBoxItems(request.items);
    // value() yields an empty string for an index outside the list, so a current of 5 with two
    // items does not read out of bounds.
    dialog->setTextValue(request.items.value(request.current));
    dialog->setComboBoxEditable(request.editable);
    fit_to_title(*dialog);
    return dialog;
}

std::unique_ptr<QInputDialog> build_integer_prompt(QWidget* parent, const InputRequest& request)
{
    auto dialog = new_prompt(parent, request, QInputDialog::IntInput);
    // The spin box keeps its value inside this range: with 1 to 10, a current of 25 shows as 10. A
    // request left at its default limits of 0 and 0 accepts only 0.
    dialog->setIntRange(request.minimum, request.maximum);
    dialog->setIntValue(request.current);
    dialog->setIntStep(1);
    fit_to_title(*dialog);
    return dialog;
}

Prompts& prompts()
{
    // Built on the first call, even if a replacement is installed at that moment, and shared by
    // later calls.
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
    return QFileDialog::getOpenFileName(parent, request.caption, request.directory, request.filter, nullptr,
                                        file_dialog_options());
}

QStringList QtPrompts::open_files(QWidget* parent, const FileRequest& request)
{
    return QFileDialog::getOpenFileNames(parent, request.caption, request.directory, request.filter, nullptr,
                                         file_dialog_options());
}

QString QtPrompts::save_file(QWidget* parent, const FileRequest& request)
{
    return QFileDialog::getSaveFileName(parent, request.caption, request.directory, request.filter, nullptr,
                                        file_dialog_options());
}

QString QtPrompts::existing_directory(QWidget* parent, const FileRequest& request)
{
    // ShowDirsOnly is the default of this Qt call, and passing other options replaces that
    // default, so it has to be added back.
    return QFileDialog::getExistingDirectory(parent, request.caption, request.directory,
                                             file_dialog_options() | QFileDialog::ShowDirsOnly);
}

QMessageBox::StandardButton QtPrompts::message(QWidget* parent, const MessageRequest& request)
{
    auto box = build_message_box(parent, request);
    const std::optional<int> answer = run_modal(box);
    // For a message box the result of exec() is the value of the standard button that was clicked.
    // A box destroyed along with its parent reports NoButton.
    return answer ? static_cast<QMessageBox::StandardButton>(*answer) : QMessageBox::NoButton;
}

std::optional<QString> QtPrompts::text_input(QWidget* parent, const InputRequest& request)
{
    auto dialog = build_text_prompt(parent, request);
    // An empty optional compares unequal to Accepted, so the dialog is not dereferenced after
    // run_modal() has let go of it. Accepting an empty field still returns a string, distinct from
    // cancelling.
    return run_modal(dialog) == QDialog::Accepted ? std::optional<QString>(dialog->textValue()) : std::nullopt;
}

std::optional<QString> QtPrompts::item_choice(QWidget* parent, const InputRequest& request)
{
    auto dialog = build_choice_prompt(parent, request);
    return run_modal(dialog) == QDialog::Accepted ? std::optional<QString>(dialog->textValue()) : std::nullopt;
}

std::optional<int> QtPrompts::integer_input(QWidget* parent, const InputRequest& request)
{
    auto dialog = build_integer_prompt(parent, request);
    return run_modal(dialog) == QDialog::Accepted ? std::optional<int>(dialog->intValue()) : std::nullopt;
}

QString ScriptedPrompts::next_file(const FileRequest& request)
{
    // Logged before the queue is checked, so a request that gets no answer is recorded too.
    // Opening, saving and folder requests share this one queue, so answers must be queued in the
    // order the calls come.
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
    // Uses its own answer queue, but the same request log as the single-file calls.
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
    // A queued answer is returned as it stands, even if the request does not offer that button.
    if (!message_answers.empty()) {
        const QMessageBox::StandardButton answer = message_answers.front();
        message_answers.pop_front();
        return answer;
    }
    if (request.default_button != QMessageBox::NoButton) {
        return request.default_button;
    }
    // The order of this list decides: a request with Yes and Cancel and no default button answers
    // Yes. If it offers none of the four, the result is NoButton.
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
    // The entry is copied out before pop_front() destroys it. A queued nullopt is used up as one
    // cancelled prompt, while a queued empty string counts as an answer.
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
    // Choices draw on the same queue and log as text prompts, and the answer is not checked
    // against the request's items.
    return text_input(parent, request);
}

std::optional<int> ScriptedPrompts::integer_input(QWidget*, const InputRequest& request)
{
    inputs.push_back(request);
    if (integer_answers.empty()) {
        return std::nullopt;
    }
    // A queued nullopt passes through as a cancel; numbers are not checked against the request's
    // minimum and maximum.
    const std::optional<int> answer = integer_answers.front();
    integer_answers.pop_front();
    return answer;
}

} // namespace tsvo::ui
