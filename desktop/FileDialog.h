// FileDialog: the non-visual open/save dialog a window owns. It keeps its
// mode, its filter and one file name for the window's life: the name starts
// as the window's default and holds the path of the last confirmed dialog,
// which is what the next one proposes. A cancelled dialog changes nothing.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "desktop/WindowDefinition.h"
#include "desktop/WindowPort.h"

namespace vormelin {

class FileDialog {
public:
    explicit FileDialog(const FileDialogDefinition& definition)
        : fileName_(definition.defaultFileName), filter_(definition.filter)
    {
    }

    void setMode(FileDialogMode mode) noexcept { mode_ = mode; }
    FileDialogMode mode() const noexcept { return mode_; }
    void setFileName(std::string fileName) { fileName_ = std::move(fileName); }
    const std::string& fileName() const noexcept { return fileName_; }  // UTF-8
    const std::string& filter() const noexcept { return filter_; }

    // Shows the dialog over window, proposing the file name; true when the
    // user confirmed a file, which the file name then holds.
    bool show(WindowPort& window);

private:
    FileDialogMode mode_ = FileDialogMode::Open;
    std::string fileName_;
    std::string filter_;
};

// A UTF-8 file name as the file system takes it (its bytes on Linux, UTF-16
// on Windows).
std::filesystem::path fileSystemPath(std::string_view utf8);

}  // namespace vormelin
