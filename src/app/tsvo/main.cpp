#include <QCoreApplication>

#include <iostream>

#include "cli.hpp"
#include "utilities/logging/logging_setup.hpp"

int main(int argc, char** argv)
{
    // The application log is set up before Qt so nothing Qt says is lost.
    tsvo::logging::configure_logging();
    tsvo::logging::install_qt_message_handler();
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    return tsvo::cli::run(arguments, std::cout, std::cerr);
}
