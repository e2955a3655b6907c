// The Qt form of what a window's handlers ask of it: the file dialog and the
// messages of AppServices over this window, the wait cursor, closing.
#pragma once

#include <QEvent>
#include <QString>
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
    int ask(const Question& question) override;
    void showNote(std::string_view note) override;
    void beginBusy() override;
    void endBusy() override;
    void closeWindow() override;
    void setTitle(std::string_view title) override;

    // How long a note stays in the title.
    static constexpr int kNoteMilliseconds = 6000;

private:
    QWidget& window_;
    AppServices& services_;
    QString title_;       // the window's own title while a note shows
    unsigned notes_ = 0;  // notes shown since the title was last its own
};

QString fromUtf8(std::string_view text);

// Whether event, sent to receiver while a handler holds the thread, is the
// user's input (a click, a key, a close box), which is dropped then.
bool droppedWhileBusy(const QObject* receiver, const QEvent& event);

}  // namespace vormelin
