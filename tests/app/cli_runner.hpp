#pragma once

#include <sstream>
#include <string>

#include "core/native_bytes.hpp"
#include "support/temp_dir.hpp"
#include "tsvo/cli.hpp"

namespace tsvo::cli {

struct Result {
    int status = 0;
    std::string out;
    std::string err;
};

// Runs tsvo in this process; application state goes to a temporary folder,
// not beside the programs.
inline Result run_cli(const QStringList& arguments)
{
    static const tsvo::testing::TempDir state;
    std::ostringstream out;
    std::ostringstream err;
    const int status = run(arguments, out, err, Environment{state / "data"});
    return {status, out.str(), err.str()};
}

inline QString text(const std::filesystem::path& path)
{
    return text_from_native_bytes(path.string());
}

} // namespace tsvo::cli
