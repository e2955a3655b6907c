// Locales the tests switch to, compiled with localedef into a folder of
// their own (named by LOCPATH) where the system has none installed.
#pragma once

#include <locale.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace vormelin::testing {

// True when newlocale and setlocale know name ("zh_CN.UTF-8"), made from
// the locale source source ("zh_CN") in UTF-8. Compiled locales are kept in
// the temporary folder for the next test process; a compilation goes to a
// folder of its own first, so that tests compiling at once do not meet
// half-written files. Sets LOCPATH, which the process's later locale lookups
// follow.
inline bool provideLocale(const char* name, const char* source)
{
    const auto known = [name] {
        const locale_t locale = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
        if (locale)
            freelocale(locale);
        return locale != nullptr;
    };
    if (known())
        return true;
    namespace fs = std::filesystem;
    std::error_code ignored;
    const fs::path folder = fs::temp_directory_path(ignored) / "vormelin-locales";
    const std::string compiled = std::string(source) + ".utf8";
    if (!fs::exists(folder / compiled)) {
        const fs::path scratch = folder / (".compiling-" + std::to_string(::getpid()) + "-" + compiled);
        fs::create_directories(scratch, ignored);
        const std::string command = "localedef -i " + std::string(source) + " -f UTF-8 '"
            + (scratch / compiled).string() + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) == 0)
            fs::rename(scratch / compiled, folder / compiled, ignored);  // loses to a finished one: fine
        fs::remove_all(scratch, ignored);
    }
    ::setenv("LOCPATH", folder.c_str(), 1);
    return known();
}

}  // namespace vormelin::testing
