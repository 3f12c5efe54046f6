#include <gtest/gtest.h>

#include "ui/support/desktop_services.hpp"
#include "ui/support/prompts.hpp"

namespace tsvo::ui {
namespace {

TEST(Prompts, ScriptedAnswersAreUsedAndRecordedWhileInstalled)
{
    Prompts* qt_prompts = &prompts();
    ScriptedPrompts scripted;
    {
        const ScopedPrompts installed(scripted);
        EXPECT_EQ(&prompts(), &scripted);
        scripted.file_answers.push_back("/films/report.pdf");
        scripted.text_answers.push_back(std::nullopt);

        EXPECT_EQ(prompts().save_file(nullptr, {.caption = "Save Report"}), "/films/report.pdf");
        EXPECT_EQ(prompts().open_file(nullptr, {.caption = "Open"}), ""); // nothing queued: cancelled
        EXPECT_EQ(prompts().text_input(nullptr, {.title = "Rename"}), std::nullopt);

        const MessageRequest question{.kind = MessageKind::question,
                                      .title = "Quit",
                                      .buttons = QMessageBox::Yes | QMessageBox::No,
                                      .default_button = QMessageBox::No};
        EXPECT_EQ(prompts().message(nullptr, question), QMessageBox::No);
        scripted.message_answers.push_back(QMessageBox::Yes);
        EXPECT_EQ(prompts().message(nullptr, question), QMessageBox::Yes);
        EXPECT_EQ(prompts().message(nullptr, {.title = "Saved"}), QMessageBox::Ok);
    }
    EXPECT_EQ(&prompts(), qt_prompts);
    ASSERT_EQ(scripted.file_requests.size(), 2U);
    EXPECT_EQ(scripted.file_requests[0].caption, "Save Report");
    EXPECT_EQ(scripted.messages.size(), 3U);
    EXPECT_EQ(scripted.inputs.size(), 1U);
}

TEST(DesktopServices, RecordingStandInTakesEveryLink)
{
    RecordingDesktopServices recording;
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
