#include "app/QtWindowPort.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

namespace vormelin {

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::optional<std::string> QtWindowPort::chooseFile(FileDialogMode mode, std::string_view proposal,
                                                    std::string_view filter)
{
    const std::optional<QString> chosen = services_.files.chooseFile(&window_, mode, fromUtf8(proposal), fromUtf8(filter));
    if (!chosen)
        return std::nullopt;
    return chosen->toStdString();
}

void QtWindowPort::showFailure(std::string_view message)
{
    services_.messages.showFailure(&window_, fromUtf8(message));
}

int QtWindowPort::ask(const Question& question)
{
    return services_.messages.ask(&window_, question);
}

void QtWindowPort::showNote(std::string_view note)
{
    if (notes_ == 0)
        title_ = window_.windowTitle();
    if (note.empty()) {
        window_.setWindowTitle(title_);
        notes_ = 0;
        return;
    }
    window_.setWindowTitle(title_ + QStringLiteral(" — ") + fromUtf8(note));
    const unsigned shown = ++notes_;
    // Only the last note's timer gives the title back.
    QTimer::singleShot(kNoteMilliseconds, &window_, [this, shown] {
        if (shown != notes_)
            return;
        window_.setWindowTitle(title_);
        notes_ = 0;
    });
}

void QtWindowPort::beginBusy()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

bool droppedWhileBusy(const QObject* receiver, const QEvent& event)
{
    switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
        return true;
    case QEvent::Close:
        // A close box clicked meanwhile; a window the program closes
        // itself is closed after this.
        return receiver->isWindowType();
    default:
        return false;
    }
}

namespace {

// Swallows what the user clicked, typed or closed while a handler held the
// thread.
class InputDropper final : public QObject {
public:
    bool eventFilter(QObject* receiver, QEvent* event) override { return droppedWhileBusy(receiver, *event); }
};

}  // namespace

void QtWindowPort::endBusy()
{
    // Clicks and keys that arrived while the handler held the thread were
    // meant for windows that could not answer: a click on "退出" during a
    // run must not end the program once the run is over. Everything that
    // waited is delivered now, the input to no one; the rest (paints, the
    // window system's other events) as usual.
    InputDropper dropper;
    qApp->installEventFilter(&dropper);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    qApp->removeEventFilter(&dropper);
    QApplication::restoreOverrideCursor();
}

void QtWindowPort::setTitle(std::string_view title)
{
    if (notes_ > 0)
        title_ = fromUtf8(title);  // given back when the note's time is up
    else
        window_.setWindowTitle(fromUtf8(title));
}

void QtWindowPort::closeWindow()
{
    // A dialog's close ends its modal exec; the main window's ends the program.
    window_.close();
}

}  // namespace vormelin
