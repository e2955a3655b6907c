#include "app/AboutWindow.h"

#include <QPushButton>

#include "app/WindowDefinition.h"

namespace vormelin {

AboutWindow::AboutWindow(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    // No creation handler: this window does not switch the theme on.
    buildWindow(*this, kAboutWindowDefinition);
    setModal(true);
    connect(findChild<QPushButton*>(QStringLiteral("按钮2")), &QPushButton::clicked, this, &QDialog::reject);
}

}  // namespace vormelin
