#include <QCoreApplication>

#include <iostream>

#include "cli.hpp"
#include "utilities/logging/logging_setup.hpp"

int main(int argc, char** argv)
{
    // Taken before Qt sees them: Qt's own decoding would turn bytes that
    // are not UTF-8 into replacement characters.
    QStringList arguments = tsvo::cli::native_arguments(argc, argv);
    // The state folder decides where the log goes, so it comes first.
    if (const auto refused = tsvo::cli::apply_data_root(arguments, std::cerr)) {
        return *refused;
    }
    // The application log is set up before Qt so nothing Qt says is lost.
    tsvo::logging::configure_logging();
    tsvo::logging::install_qt_message_handler();
    QCoreApplication app(argc, argv);
    return tsvo::cli::run(arguments, std::cout, std::cerr);
}
