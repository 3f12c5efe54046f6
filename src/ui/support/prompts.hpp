#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include <QFileDialog>
#include <QMessageBox>
#include <QString>
#include <QStringList>

class QFontMetrics;
class QInputDialog;
class QWidget;

namespace tsvo::ui {

enum class MessageKind { information, warning, critical, question };

// A message box as the workspace asks for it.
struct MessageRequest {
    MessageKind kind = MessageKind::information;
    QString title{};
    QString text{};
    QString informative_text{};
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton default_button = QMessageBox::NoButton;

    bool operator==(const MessageRequest&) const = default;
};

// A file or folder dialog request.
struct FileRequest {
    QString caption{};
    QString directory{};
    QString filter{};

    bool operator==(const FileRequest&) const = default;
};

// A text, choice or number input request.
struct InputRequest {
    QString title{};
    QString label{};
    QString text{};
    QStringList items{};
    int current = 0;
    bool editable = false;
    int minimum = 0;
    int maximum = 0;

    bool operator==(const InputRequest&) const = default;
};

// The narrowest a name, choice or number prompt gets.
inline constexpr int PROMPT_MIN_WIDTH = 360;

// Options of every file and folder chooser: Qt's own dialog, styled by the
// workspace sheet, rather than the platform's (light) one; macOS keeps its
// native panel, as it keeps its native menu bar.
QFileDialog::Options file_dialog_options();

// The theme's icon file (below assets/icons) for a message of this kind.
QString message_icon_file(MessageKind kind);

// The width a prompt needs so its window title shows in full: the title's
// width in `metrics` with room for the window buttons, at least
// PROMPT_MIN_WIDTH.
int prompt_minimum_width(const QString& title, const QFontMetrics& metrics);

// The dialogs QtPrompts runs, built but not shown: the message box with the
// theme's icon for its kind, and the text, choice and number prompts with
// their minimum width.
std::unique_ptr<QMessageBox> build_message_box(QWidget* parent, const MessageRequest& request);
std::unique_ptr<QInputDialog> build_text_prompt(QWidget* parent, const InputRequest& request);
std::unique_ptr<QInputDialog> build_choice_prompt(QWidget* parent, const InputRequest& request);
std::unique_ptr<QInputDialog> build_integer_prompt(QWidget* parent, const InputRequest& request);

// Every dialog the workspace opens goes through this interface: file and
// folder choosers, message boxes and input dialogs. An empty or missing
// answer means the operator cancelled.
class Prompts {
public:
    virtual ~Prompts() = default;

    virtual QString open_file(QWidget* parent, const FileRequest& request) = 0;
    virtual QStringList open_files(QWidget* parent, const FileRequest& request) = 0;
    virtual QString save_file(QWidget* parent, const FileRequest& request) = 0;
    virtual QString existing_directory(QWidget* parent, const FileRequest& request) = 0;
    virtual QMessageBox::StandardButton message(QWidget* parent, const MessageRequest& request) = 0;
    virtual std::optional<QString> text_input(QWidget* parent, const InputRequest& request) = 0;
    virtual std::optional<QString> item_choice(QWidget* parent, const InputRequest& request) = 0;
    virtual std::optional<int> integer_input(QWidget* parent, const InputRequest& request) = 0;
};

// The real dialogs.
class QtPrompts : public Prompts {
public:
    QString open_file(QWidget* parent, const FileRequest& request) override;
    QStringList open_files(QWidget* parent, const FileRequest& request) override;
    QString save_file(QWidget* parent, const FileRequest& request) override;
    QString existing_directory(QWidget* parent, const FileRequest& request) override;
    QMessageBox::StandardButton message(QWidget* parent, const MessageRequest& request) override;
    std::optional<QString> text_input(QWidget* parent, const InputRequest& request) override;
    std::optional<QString> item_choice(QWidget* parent, const InputRequest& request) override;
    std::optional<int> integer_input(QWidget* parent, const InputRequest& request) override;
};

// A stand-in for tests: answers from queues filled beforehand and records
// every request. An empty queue answers as if the operator cancelled; a
// message box without a queued answer returns its default button, or the
// first of Ok, Yes, No, Cancel it offers.
class ScriptedPrompts : public Prompts {
public:
    std::deque<QString> file_answers{};
    std::deque<QStringList> files_answers{};
    std::deque<QMessageBox::StandardButton> message_answers{};
    std::deque<std::optional<QString>> text_answers{};
    std::deque<std::optional<int>> integer_answers{};

    std::vector<FileRequest> file_requests{};
    std::vector<MessageRequest> messages{};
    std::vector<InputRequest> inputs{};

    QString open_file(QWidget* parent, const FileRequest& request) override;
    QStringList open_files(QWidget* parent, const FileRequest& request) override;
    QString save_file(QWidget* parent, const FileRequest& request) override;
    QString existing_directory(QWidget* parent, const FileRequest& request) override;
    QMessageBox::StandardButton message(QWidget* parent, const MessageRequest& request) override;
    std::optional<QString> text_input(QWidget* parent, const InputRequest& request) override;
    std::optional<QString> item_choice(QWidget* parent, const InputRequest& request) override;
    std::optional<int> integer_input(QWidget* parent, const InputRequest& request) override;

private:
    QString next_file(const FileRequest& request);
};

// The prompts in use: the Qt dialogs unless replaced.
Prompts& prompts();
// Replaces the prompts in use (nullptr restores the Qt dialogs); returns
// the previous replacement. The caller keeps ownership.
Prompts* set_prompts(Prompts* replacement);

// Installs a replacement for the lifetime of the object.
class ScopedPrompts {
public:
    explicit ScopedPrompts(Prompts& replacement) : previous_(set_prompts(&replacement)) {}
    ~ScopedPrompts() { set_prompts(previous_); }
    ScopedPrompts(const ScopedPrompts&) = delete;
    ScopedPrompts& operator=(const ScopedPrompts&) = delete;

private:
    Prompts* previous_;
};

} // namespace tsvo::ui
