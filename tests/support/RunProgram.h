// Runs a program as a user would, without a shell: the arguments as given,
// bytes on its standard input, its standard output and error captured.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace vormelin::testing {

struct ProgramInput {
    std::string standardInput;                                     // written, then closed
    std::vector<std::pair<std::string, std::string>> environment;  // added to (or replacing in) the test's own
    std::filesystem::path workingDirectory;                        // empty: the test's own
    std::chrono::seconds timeout{120};                             // then the program is killed
};

struct ProgramRun {
    int status = -1;  // the exit status; -1 when the program did not exit by itself
    int signal = 0;   // the signal that ended it, if one did
    bool timedOut = false;
    std::string out;
    std::string err;
};

// Runs `program` (a path) with `arguments` (without the program's name).
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const ProgramInput& input = {});

}  // namespace vormelin::testing
