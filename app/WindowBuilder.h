// The Qt form of the window definitions: a window and its controls, each a
// child widget at the pixel rectangle its definition gives, named after it.
#pragma once

#include <cassert>
#include <vector>

#include <QFont>
#include <QSize>
#include <QWidget>

#include "desktop/WindowDefinition.h"
#include "desktop/WindowPort.h"

namespace vormelin {

// The controls of one window in the order of its definition, so that each
// form takes its typed members from them by definition.
class BuiltControls {
public:
    BuiltControls(const WindowDefinition& definition, std::vector<QWidget*> widgets)
        : definition_(definition), widgets_(std::move(widgets))
    {
    }

    QWidget* widget(const ControlDefinition& control) const { return widgets_[controlIndex(definition_, control)]; }

    template <typename Widget>
    Widget* get(const ControlDefinition& control) const
    {
        auto* widget = qobject_cast<Widget*>(widgets_[controlIndex(definition_, control)]);
        assert(widget);
        return widget;
    }

private:
    const WindowDefinition& definition_;
    std::vector<QWidget*> widgets_;
};

QSize qtClientSize(const WindowDefinition& definition);

QFont definitionFont(FontRole role);

// Titles the window, fixes its size, places it and creates every control as
// a child of window, named after its definition.
BuiltControls buildWindow(QWidget& window, const WindowDefinition& definition);

// The controls of a built window as the handlers read and set them.
class QtControlAccess final : public ControlAccess {
public:
    explicit QtControlAccess(BuiltControls built) : built_(std::move(built)) {}

    std::string text(const ControlDefinition& control) const override;
    void setText(const ControlDefinition& control, std::string_view text) override;
    bool checked(const ControlDefinition& control) const override;
    void setChecked(const ControlDefinition& control, bool checked) override;
    int choice(const ControlDefinition& control) const override;
    void setChoice(const ControlDefinition& control, int index) override;
    void setEnabled(const ControlDefinition& control, bool enabled) override;

    const BuiltControls& built() const noexcept { return built_; }

private:
    BuiltControls built_;
};

// Switches the themed look on. Qt widgets are always drawn by the platform
// style, so there is nothing to switch; the windows still call it where the
// program has always done so.
void enableVisualTheme(int on);

}  // namespace vormelin
