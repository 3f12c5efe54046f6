#include <gtest/gtest.h>

#include <QComboBox>
#include <QFontMetrics>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "ui/support/desktop_services.hpp"
#include "ui/support/prompts.hpp"
#include "ui/theme/application_stylesheet.hpp"
#include "ui/theme/resource_icons.hpp"

namespace tsvo::ui {
namespace {

TEST(Prompts, ScriptedAnswersAreUsedAndRecordedWhileInstalled)
{
    // Address of the prompts in force before the swap, so the check after the block can prove that
    // this very object is back.
    Prompts* qt_prompts = &prompts();
    // Declared outside the block because its recorded requests are read after ScopedPrompts has
    // been destroyed.
    ScriptedPrompts scripted;
    {
        const ScopedPrompts installed(scripted);
        EXPECT_EQ(&prompts(), &scripted);
        // Save and open draw on this one queue: save_file takes the only path, so open_file finds
        // it empty.
        scripted.file_answers.push_back("/films/report.pdf");
        // A queued nullopt is an answer in itself, a cancelled text prompt, and is not the same as
        // an empty text.
        scripted.text_answers.push_back(std::nullopt);

        EXPECT_EQ(prompts().save_file(nullptr, {.caption = "Save Report"}), "/films/report.pdf");
        EXPECT_EQ(prompts().open_file(nullptr, {.caption = "Open"}), ""); // nothing queued: cancelled
        EXPECT_EQ(prompts().text_input(nullptr, {.title = "Rename"}), std::nullopt);

        // With no answer queued, a message returns its default button, here No. A queued answer
        // goes before the default and is used once.
        const MessageRequest question{.kind = MessageKind::question,
                                      .title = "Quit",
                                      .buttons = QMessageBox::Yes | QMessageBox::No,
                                      .default_button = QMessageBox::No};
        EXPECT_EQ(prompts().message(nullptr, question), QMessageBox::No);
        scripted.message_answers.push_back(QMessageBox::Yes);
        EXPECT_EQ(prompts().message(nullptr, question), QMessageBox::Yes);
        // The queued Yes is used up by now, and this request names no buttons, so the answer is
        // Ok.
        EXPECT_EQ(prompts().message(nullptr, {.title = "Saved"}), QMessageBox::Ok);
    }
    EXPECT_EQ(&prompts(), qt_prompts);
    // ASSERT stops the test before the index below could run past the end. The two requests are
    // the save and the open: one that found no answer is recorded too.
    ASSERT_EQ(scripted.file_requests.size(), 2U);
    EXPECT_EQ(scripted.file_requests[0].caption, "Save Report");
    // Two questions and the "Saved" notice.
    EXPECT_EQ(scripted.messages.size(), 3U);
    EXPECT_EQ(scripted.inputs.size(), 1U);
}

// Each kind shows the theme's own icon, and with the workspace sheet the
// icon stays beside the text: only the text keeps its 280 px minimum.
TEST(Prompts, MessageBoxesShowTheThemeIconBesideTheText)
{
    const QString sheet = application_stylesheet();
    const MessageKind kinds[] = {MessageKind::information, MessageKind::warning, MessageKind::critical,
                                 MessageKind::question};
    std::vector<QImage> icons;
    for (const MessageKind kind : kinds) {
        // Names the icon file in every failure below, as the same checks run for each kind.
        SCOPED_TRACE(message_icon_file(kind).toStdString());
        const auto box = build_message_box(nullptr, {.kind = kind,
                                                     .title = "Template",
                                                     .text = "A template with this name already exists.",
                                                     .informative_text = "Choose another name.",
                                                     .buttons = QMessageBox::Ok | QMessageBox::Cancel,
                                                     .default_button = QMessageBox::Cancel});
        EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), box->button(QMessageBox::Cancel));
        EXPECT_EQ(box->informativeText(), "Choose another name.");
        const QImage shown = box->iconPixmap().toImage();
        // Drawn with the box's own pixel ratio, so the two images stay comparable on a scaled
        // display.
        const QImage drawn =
            resource_pixmap(message_icon_file(kind), 32, box->devicePixelRatioF()).toImage();
        // Two null images compare equal, so without this check a box with no icon at all could
        // pass.
        ASSERT_FALSE(drawn.isNull());
        // QImage equality also compares the pixel format, so both sides are brought to one format
        // first.
        EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32), drawn.convertToFormat(QImage::Format_ARGB32));
        // Compares with the kinds already seen, so four kinds give 0 + 1 + 2 + 3 = 6 pairs.
        for (const QImage& other : icons) {
            EXPECT_NE(shown, other) << "every kind has its own icon";
        }
        icons.push_back(shown);

        // The sheet goes on before show(), so the widths measured below are those of the styled
        // box.
        box->setStyleSheet(sheet);
        box->show();
        QApplication::processEvents();
        // These object names are set inside Qt, not here. findChild returns null when a name does
        // not match, hence the two asserts before the labels are used.
        const auto* icon_label = box->findChild<QLabel*>("qt_msgboxex_icon_label");
        const auto* text_label = box->findChild<QLabel*>("qt_msgbox_label");
        ASSERT_NE(icon_label, nullptr);
        ASSERT_NE(text_label, nullptr);
        EXPECT_LT(icon_label->width(), 80);
        EXPECT_GE(text_label->width(), 280);
        // Measures the space between the labels: an icon ending at x = 50 and a text starting at x
        // = 62 would give 12.
        EXPECT_LT(text_label->geometry().left() - icon_label->geometry().right(), 40) << "no wide gap";
        box->close();
    }
}

// A name prompt is at least PROMPT_MIN_WIDTH wide, and wider still when its
// title needs it, whatever it asks for.
TEST(Prompts, PromptsAreWideEnoughForTheirTitle)
{
    const QString long_title = QStringLiteral("Save Project Template for the Second Unit Aerial Photography Crew");
    // The three builders share one signature, so a plain function pointer lets one loop cover them
    // all.
    struct Case {
        const char* name;
        std::unique_ptr<QInputDialog> (*build)(QWidget*, const InputRequest&);
        QString title;
    };
    const Case cases[] = {
        {"text", build_text_prompt, "Save Project Template"},
        {"text, long title", build_text_prompt, long_title},
        {"choice", build_choice_prompt, "Rename"},
        {"number, long title", build_integer_prompt, long_title},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto dialog = c.build(nullptr, {.title = c.title,
                                              .label = "Template name:",
                                              .text = "Night Train Template",
                                              .items = {"Feature", "Series"},
                                              .current = 1,
                                              .minimum = 1,
                                              .maximum = 9});
        dialog->show();
        QApplication::processEvents();
        EXPECT_EQ(dialog->windowTitle(), c.title);
        EXPECT_EQ(dialog->labelText(), "Template name:");
        EXPECT_GE(dialog->width(), PROMPT_MIN_WIDTH);
        // Measured in the dialog's own font. For a short title this bound can fall below
        // PROMPT_MIN_WIDTH, and then the check above is the stricter one.
        EXPECT_GE(dialog->width(), dialog->fontMetrics().horizontalAdvance(c.title) + 100);
        dialog->close();
    }
    // Proves the long title really needs more than the minimum; otherwise the long cases above
    // would show nothing that the short ones do not.
    EXPECT_GT(prompt_minimum_width(long_title, QFontMetrics(QApplication::font())), PROMPT_MIN_WIDTH);

    // Each prompt starts from what the request gives.
    const InputRequest request{.text = "Night Train Template", .items = {"Feature", "Series"}, .current = 1,
                               .minimum = 1, .maximum = 9};
    EXPECT_EQ(build_text_prompt(nullptr, request)->textValue(), "Night Train Template");
    // current counts from zero, so 1 selects "Series".
    const auto choice = build_choice_prompt(nullptr, request);
    EXPECT_EQ(choice->comboBoxItems(), QStringList({"Feature", "Series"}));
    EXPECT_EQ(choice->textValue(), "Series");
    // The start value 12 lies outside 1 to 9 and comes back as 9.
    const auto number = build_integer_prompt(nullptr, {.current = 12, .minimum = 1, .maximum = 9});
    EXPECT_EQ(number->intMaximum(), 9);
    EXPECT_EQ(number->intValue(), 9) << "clamped into its range";
}

// On macOS the body is empty and the test passes without a check. Elsewhere the native dialog must
// be off, since an application style sheet reaches only dialogs that Qt draws itself.
TEST(Prompts, FileChoosersUseTheStyledDialog)
{
#ifndef Q_OS_MACOS
    EXPECT_TRUE(file_dialog_options().testFlag(QFileDialog::DontUseNativeDialog));
#endif
}

TEST(DesktopServices, RecordingStandInTakesEveryLink)
{
    RecordingDesktopServices recording;
    // Handed back by open_url below. The link must be recorded even when the reported result is
    // false.
    recording.result = false;
    {
        const ScopedDesktopServices installed(recording);
        EXPECT_FALSE(desktop_services().open_url(QUrl("mailto:support@example.com")));
    }
    EXPECT_NE(&desktop_services(), &recording);
    ASSERT_EQ(recording.opened.size(), 1U);
    EXPECT_EQ(recording.opened[0], QUrl("mailto:support@example.com"));
}

} // namespace
} // namespace tsvo::ui
