/*
 * Exercises three start-up helpers: finding a project folder among the program arguments, choosing
 * a font family and reporting a failure that nothing else caught. The first works on real folders
 * in a temporary directory; the last is observed through scripted prompts, which record the
 * message box instead of showing it.
 */
#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include "ui/program/program_entry.hpp"
#include "ui/support/prompts.hpp"

namespace tsvo::ui {
namespace {

TEST(ProgramEntryTest, OnlyAFolderHoldingTsvoCountsAsProjectArgument)
{
    tsvo::testing::TempDir dir;
    // The .tsvo subfolder is what marks a project; "Plain" differs from "Project" only in lacking
    // it.
    std::filesystem::create_directories(dir / "Project" / ".tsvo");
    std::filesystem::create_directories(dir / "Plain");
    tsvo::testing::write_file(dir / "file.txt", "x");
    const QString project = QString::fromStdString((dir / "Project").string());

    // Element 0 is the program name, so the list needs a second element before there is a
    // candidate.
    EXPECT_EQ(project_argument({"tessivar-vexo"}), std::nullopt);
    EXPECT_EQ(project_argument({"tessivar-vexo", project}), dir / "Project");
    EXPECT_EQ(project_argument({"tessivar-vexo", project, "/elsewhere"}), dir / "Project") << "only the first counts";
    EXPECT_EQ(project_argument({"tessivar-vexo", QString::fromStdString((dir / "Plain").string())}), std::nullopt);
    EXPECT_EQ(project_argument({"tessivar-vexo", QString::fromStdString((dir / "file.txt").string())}), std::nullopt);
    EXPECT_EQ(project_argument({"tessivar-vexo", "/no/such/folder"}), std::nullopt);
}

TEST(ProgramEntryTest, FirstListedFontFamilyWins)
{
    const QStringList candidates = {"Noto Sans", "DejaVu Sans", "Liberation Sans"};
    // The order of the candidates decides, not that of the installed list, where Liberation Sans
    // comes first.
    EXPECT_EQ(choose_ui_font_family(candidates, {"Liberation Sans", "DejaVu Sans"}), QString("DejaVu Sans"));
    EXPECT_EQ(choose_ui_font_family(candidates, {"Comic Sans"}), std::nullopt);
}

TEST(ProgramEntryTest, AnEscapedFailureIsReportedInOneCriticalBox)
{
    ScriptedPrompts answers;
    // Declared after the answers, so it is destroyed before them.
    ScopedPrompts scoped(answers);
    report_unhandled_failure(QStringLiteral("disk vanished"), QString());
    ASSERT_EQ(answers.messages.size(), 1u);
    EXPECT_EQ(answers.messages[0].kind, MessageKind::critical);
    EXPECT_EQ(answers.messages[0].title, "Tessivar Production Vexo\u2122");
    EXPECT_TRUE(answers.messages[0].text.contains("disk vanished"));
    EXPECT_TRUE(answers.messages[0].text.contains("No file operation was continued silently"));
}

} // namespace
} // namespace tsvo::ui
