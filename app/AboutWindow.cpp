#include "app/AboutWindow.h"

#include <QLabel>
#include <QPushButton>

#include "app/WindowBuilder.h"

namespace vormelin {

AboutWindow::AboutWindow(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    // No creation handler: this window does not switch the theme on.
    const BuiltControls built = buildWindow(*this, kAboutWindow.window);
    for (std::size_t i = 0; i < controls_.labels.size(); ++i)
        controls_.labels[i] = built.get<QLabel>(*kAboutWindow.labels[i]);
    controls_.close = built.get<QPushButton>(kAboutWindow.close);
    setModal(true);
    connect(controls_.close, &QPushButton::clicked, this, &QDialog::reject);
}

}  // namespace vormelin
