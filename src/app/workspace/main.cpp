#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include "core/constants.hpp"
#include "utilities/logging/logging_setup.hpp"

// The workspace window grows issue by issue; until the full main window
// lands this shows the product name and the project given on the command line.
int main(int argc, char** argv)
{
    tsvo::logging::configure_logging();
    tsvo::logging::install_qt_message_handler();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(tsvo::APP_NAME.data(), tsvo::APP_NAME.size()));
    QApplication::setApplicationVersion(QString::fromUtf8(tsvo::APP_VERSION.data(), tsvo::APP_VERSION.size()));

    const QString display_name = QString::fromUtf8(tsvo::APP_DISPLAY_NAME.data(), tsvo::APP_DISPLAY_NAME.size());
    QWidget window;
    window.setWindowTitle(display_name);
    auto* layout = new QVBoxLayout(&window);
    auto* title = new QLabel(display_name);
    title->setStyleSheet("font-size: 22px; font-weight: 600;");
    layout->addWidget(title);
    const QStringList arguments = QApplication::arguments();
    layout->addWidget(new QLabel(arguments.size() > 1 ? "Project folder: " + arguments.at(1)
                                                      : QStringLiteral("No project open. Use 'tsvo init FOLDER --name NAME' to create one.")));
    window.resize(640, 200);
    window.show();
    return QApplication::exec();
}
