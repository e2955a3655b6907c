// What the handlers of a window ask of the form that shows it: the file
// dialog and the messages over that window, the busy state while a handler
// holds the thread, closing the window, and (the collection window) its
// progress bar. The Qt form and the Win32 form implement these for each of
// their windows; the table views follow their PointTable as its observer.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/WindowDefinition.h"

namespace vormelin {

enum class FileDialogMode { Open = 0, Save = 1 };

// A question with a few answers, one button each, left to right.
struct Question {
    std::string text;
    std::vector<std::string> buttons;
    int defaultButton = 0;  // what Enter picks
    int escapeButton = 0;   // what Esc and the close box pick
};

class WindowPort {
public:
    virtual ~WindowPort() = default;

    // The platform's open or save dialog over this window, proposing the
    // file name proposal, with a filter "description|pattern". The path the
    // user confirmed, or nullopt when they cancelled. A save dialog asks
    // before replacing a file; an open dialog takes only existing files.
    // Paths are UTF-8.
    virtual std::optional<std::string> chooseFile(FileDialogMode mode, std::string_view proposal,
                                                  std::string_view filter) = 0;

    // One modal message about a failure; returns when the user has read it.
    virtual void showFailure(std::string_view message) = 0;

    // Asks over this window and waits; the index of the button picked.
    virtual int ask(const Question& question) = 0;

    // Says what a step did without stopping the user: a note after the
    // window's title for a few seconds. An empty note gives the window its
    // own title back at once.
    virtual void showNote(std::string_view note) = 0;

    // The busy cursor while a handler holds the thread. Input that arrives
    // meanwhile (clicks, keys, a close box) is dropped at endBusy, not acted
    // on afterwards: it was meant for windows that could not answer. Both
    // forms do so.
    virtual void beginBusy() = 0;
    virtual void endBusy() = 0;

    // Destroys the window (the modal load that opened it returns).
    virtual void closeWindow() = 0;

    // The window's own title from now on (a note shown meanwhile stays
    // after it until its time is up).
    virtual void setTitle(std::string_view title) = 0;
};

// What the handlers of the windows beyond the original ones read and set of
// their controls, each named by its definition. Texts are UTF-8.
class ControlAccess {
public:
    virtual ~ControlAccess() = default;
    // A one-line field, a label, a result text.
    virtual std::string text(const ControlDefinition& control) const = 0;
    virtual void setText(const ControlDefinition& control, std::string_view text) = 0;
    // A check box or radio button; checking a radio button unchecks the
    // others of its group.
    virtual bool checked(const ControlDefinition& control) const = 0;
    virtual void setChecked(const ControlDefinition& control, bool checked) = 0;
    // A drop-down list: the index of its entry.
    virtual int choice(const ControlDefinition& control) const = 0;
    virtual void setChoice(const ControlDefinition& control, int index) = 0;
    virtual void setEnabled(const ControlDefinition& control, bool enabled) = 0;
};

class ProgressView {
public:
    virtual ~ProgressView() = default;
    // Moves the bar to percent and shows it at once, while the run still
    // holds the thread: the collection window and the main window under it
    // are repainted then, so that neither shows stale pixels during a run.
    // Of the input that arrived meanwhile only a click on the window's
    // "取消" and the Esc key are acted on (they stop the run); the rest is
    // dropped when the run ends.
    virtual void setProgress(int percent) = 0;
};

class BusyScope {
public:
    explicit BusyScope(WindowPort& window) : window_(window) { window_.beginBusy(); }
    ~BusyScope() { window_.endBusy(); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    WindowPort& window_;
};

}  // namespace vormelin
