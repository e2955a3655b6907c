// AboutWindow: the program's name and version with three lines about it.
#pragma once

#include <QDialog>

namespace vormelin {

class AboutWindow final : public QDialog {
    Q_OBJECT

public:
    explicit AboutWindow(QWidget* owner);
};

}  // namespace vormelin
