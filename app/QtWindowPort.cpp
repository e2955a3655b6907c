#include "app/QtWindowPort.h"

#include <QApplication>

namespace vormelin {

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::optional<std::string> QtWindowPort::chooseFile(FileDialogMode mode, std::string_view proposal,
                                                    std::string_view filter)
{
    const std::optional<QString> chosen = services_.files.chooseFile(&window_, mode, fromUtf8(proposal), fromUtf8(filter));
    if (!chosen)
        return std::nullopt;
    return chosen->toStdString();
}

void QtWindowPort::showFailure(std::string_view message)
{
    services_.messages.showFailure(&window_, fromUtf8(message));
}

void QtWindowPort::beginBusy()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void QtWindowPort::endBusy()
{
    QApplication::restoreOverrideCursor();
}

void QtWindowPort::closeWindow()
{
    // A dialog's close ends its modal exec; the main window's ends the program.
    window_.close();
}

}  // namespace vormelin
