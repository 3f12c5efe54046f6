#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#ifdef TSVO_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv)
{
#ifdef TSVO_TEST_GUI
    // Widgets are tested without a display unless one is asked for
    // (screenshots run under Xvfb with QT_QPA_PLATFORM=xcb).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
#endif
    // Application state (recent projects, notifications, logs, saved
    // templates) goes to a folder of this run's own, never beside the
    // programs; programs the tests start inherit it.
    std::string state;
    if (const char* chosen = std::getenv("TESSIVAR_FILE_VEXO_DATA_ROOT"); chosen == nullptr || *chosen == '\0') {
        state = (std::filesystem::temp_directory_path() / "tsvo-state-XXXXXX").string();
        if (::mkdtemp(state.data()) == nullptr) {
            return 1;
        }
        ::setenv("TESSIVAR_FILE_VEXO_DATA_ROOT", state.c_str(), 1);
    }
    ::testing::InitGoogleTest(&argc, argv);
    int status = 0;
    {
        TestApplication app(argc, argv);
        status = RUN_ALL_TESTS();
    }
    if (!state.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(state, ignored);
    }
    return status;
}
