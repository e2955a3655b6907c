#include "app/CollectionWindow.h"

#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include "app/WindowBuilder.h"

namespace vormelin {

CollectionWindow::CollectionWindow(PointTable& collectionTable, AppServices& services, QWidget* owner,
                                   CollectionKeeper* keeper)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      port_(*this, services), handlers_(collectionTable, services.terrain, services.handles, port_, *this, keeper)
{
    enableVisualTheme(1);
    const BuiltControls built = buildWindow(*this, kCollectionWindow.window);
    controls_.notes = built.get<QPlainTextEdit>(kCollectionWindow.notes);
    for (std::size_t i = 0; i < controls_.densityRadios.size(); ++i)
        controls_.densityRadios[i] = built.get<QRadioButton>(*kCollectionWindow.densityRadios[i]);
    controls_.cancel = built.get<QPushButton>(kCollectionWindow.cancel);
    controls_.start = built.get<QPushButton>(kCollectionWindow.start);
    controls_.progress = built.get<QProgressBar>(kCollectionWindow.progress);
    setModal(true);
    controls_.densityRadios[0]->setChecked(true);
    connect(controls_.cancel, &QPushButton::clicked, this, [this] { handlers_.cancel(); });
    connect(controls_.start, &QPushButton::clicked, this, &CollectionWindow::startSampling);
}

void CollectionWindow::startSampling()
{
    std::array<bool, 4> selected{};
    for (std::size_t i = 0; i < selected.size(); ++i)
        selected[i] = controls_.densityRadios[i]->isChecked();
    handlers_.startSampling(selected);
}

void CollectionWindow::setProgress(int percent)
{
    controls_.progress->setValue(percent);
    // The run holds the thread, so nothing repaints by itself: the main
    // window, which the window system may have asked to redraw meanwhile,
    // and this window with its bar are painted now. repaint() paints and
    // nothing else; no event, and so no input, is taken in.
    if (QWidget* owner = parentWidget())
        owner->window()->repaint();
    repaint();
}

}  // namespace vormelin
