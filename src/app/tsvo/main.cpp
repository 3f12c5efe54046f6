#include <QCoreApplication>

#include <iostream>

#include "cli.hpp"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    return tsvo::cli::run(arguments, std::cout, std::cerr);
}
