// AboutWindow: the program's name and version with three lines about it.
#pragma once

#include <array>

#include <QDialog>

class QLabel;
class QPushButton;

namespace vormelin {

class AboutWindow final : public QDialog {
    Q_OBJECT

public:
    explicit AboutWindow(QWidget* owner);

private:
    struct Controls {
        std::array<QLabel*, 4> labels{};
        QPushButton* close = nullptr;
    };
    Controls controls_;
};

}  // namespace vormelin
