// The Qt form of what a window's handlers ask of it: the file dialog and the
// messages of AppServices over this window, the wait cursor, closing.
#pragma once

#include <QWidget>

#include "app/AppServices.h"
#include "desktop/WindowPort.h"

namespace vormelin {

class QtWindowPort final : public WindowPort {
public:
    QtWindowPort(QWidget& window, AppServices& services) noexcept : window_(window), services_(services) {}

    std::optional<std::string> chooseFile(FileDialogMode mode, std::string_view proposal,
                                          std::string_view filter) override;
    void showFailure(std::string_view message) override;
    void beginBusy() override;
    void endBusy() override;
    void closeWindow() override;

private:
    QWidget& window_;
    AppServices& services_;
};

QString fromUtf8(std::string_view text);

}  // namespace vormelin
