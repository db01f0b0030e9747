#pragma once

#include <map>
#include <string>
#include <vector>

namespace velto::test {

struct ProcessResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs a program with the given stdin, collecting stdout and stderr. Environment
// entries in `env` are set (an empty value unsets the variable) on top of ours.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& input = {}, const std::map<std::string, std::string>& env = {});

} // namespace velto::test
