// FileDialog: the non-visual open/save dialog a window owns. It keeps its
// mode, its filter and one file name for the window's life: the name starts
// as the window's default and holds the path of the last confirmed dialog,
// which is what the next one proposes. A cancelled dialog changes nothing.
#pragma once

#include <filesystem>

#include <QString>

#include "app/AppServices.h"

class QWidget;

namespace vormelin {

class FileDialog {
public:
    FileDialog(FilePrompt& prompt, QString defaultFileName, QString filter);

    void setMode(FileDialogMode mode) noexcept { mode_ = mode; }
    FileDialogMode mode() const noexcept { return mode_; }
    void setFileName(const QString& fileName) { fileName_ = fileName; }
    const QString& fileName() const noexcept { return fileName_; }
    const QString& filter() const noexcept { return filter_; }

    // Shows the dialog over parent, proposing the file name; true when the
    // user confirmed a file, which the file name then holds.
    bool show(QWidget* parent);

private:
    FilePrompt& prompt_;
    FileDialogMode mode_ = FileDialogMode::Open;
    QString fileName_;
    QString filter_;
};

// A file name as the file system takes it (UTF-8 bytes on Linux, UTF-16 on
// Windows).
std::filesystem::path toFilesystemPath(const QString& fileName);

}  // namespace vormelin
