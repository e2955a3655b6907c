#include "app/CollectionWindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWindow>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include "app/QtWindowPort.h"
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

namespace {

// During a run: lets through a click on the window's "取消" and turns Esc
// into one; every other input waits, to be dropped when the run ends.
class RunInput final : public QObject {
public:
    RunInput(QWidget& window, QPushButton& cancel) : window_(window), cancel_(cancel) {}
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
            return receiver != window_.windowHandle() && receiver != &cancel_;
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && !escaped_) {
                escaped_ = true;
                QMetaObject::invokeMethod(&cancel_, &QPushButton::click, Qt::QueuedConnection);
            }
            return true;
        default:
            return droppedWhileBusy(receiver, *event);
        }
    }

private:
    QWidget& window_;
    QPushButton& cancel_;
    bool escaped_ = false;
};

}  // namespace

void CollectionWindow::setProgress(int percent)
{
    controls_.progress->setValue(percent);
    // The run holds the thread, so nothing repaints by itself: the main
    // window, which the window system may have asked to redraw meanwhile,
    // and this window with its bar are painted now.
    if (QWidget* owner = parentWidget())
        owner->window()->repaint();
    repaint();
    // A click on "取消" or Esc stops the run after this row: only those are
    // taken in now.
    RunInput input(*this, *controls_.cancel);
    qApp->installEventFilter(&input);
    QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    qApp->removeEventFilter(&input);
}

}  // namespace vormelin
