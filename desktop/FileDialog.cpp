#include "desktop/FileDialog.h"

#include <optional>

namespace vormelin {

bool FileDialog::show(WindowPort& window)
{
    std::optional<std::string> chosen = window.chooseFile(mode_, fileName_, filter_);
    if (!chosen || chosen->empty())
        return false;
    fileName_ = std::move(*chosen);
    return true;
}

std::filesystem::path fileSystemPath(std::string_view utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace vormelin
