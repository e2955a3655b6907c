#include "app/FileDialog.h"

#include <QFile>

namespace vormelin {

FileDialog::FileDialog(FilePrompt& prompt, QString defaultFileName, QString filter)
    : prompt_(prompt), fileName_(std::move(defaultFileName)), filter_(std::move(filter))
{
}

bool FileDialog::show(QWidget* parent)
{
    std::optional<QString> chosen = prompt_.chooseFile(parent, mode_, fileName_, filter_);
    if (!chosen)
        return false;
    fileName_ = std::move(*chosen);
    return true;
}

std::filesystem::path toFilesystemPath(const QString& fileName)
{
#ifdef _WIN32
    return std::filesystem::path(fileName.toStdWString());
#else
    const QByteArray bytes = QFile::encodeName(fileName);
    return std::filesystem::path(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
#endif
}

}  // namespace vormelin
