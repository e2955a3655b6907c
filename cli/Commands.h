// The vormelin-cli commands. Each takes the arguments after its name and
// returns the exit status; UsageError escapes to main, which prints the
// command's usage.
#pragma once

#include <string_view>

#include "cli/CliSupport.h"

namespace vormelin::cli {

struct Command {
    std::string_view name;
    std::string_view summary;
    std::string_view usage;  // full help text
    int (*run)(const Arguments& args);
};

int runConvert(const Arguments& args);
int runMerge(const Arguments& args);
int runProject(const Arguments& args);
int runSample(const Arguments& args);

extern const std::string_view kConvertUsage;
extern const std::string_view kMergeUsage;
extern const std::string_view kProjectUsage;
extern const std::string_view kSampleUsage;

}  // namespace vormelin::cli
