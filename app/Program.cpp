#include "app/Program.h"

#include <QApplication>
#include <QPointer>

#include "app/MainWindow.h"

namespace vormelin {

int runVormelin(AppServices& services)
{
    ReleaseEarthHandlesAtEnd release(services.handles);
    // The program ends when MainWindow is destroyed, not when the last
    // window happens to be hidden.
    QApplication::setQuitOnLastWindowClosed(false);
    QPointer<MainWindow> window = new MainWindow(services);
    window->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(window, &QObject::destroyed, qApp, &QCoreApplication::quit);
    window->show();
    const int code = QApplication::exec();
    // A loop ended otherwise (the session ending) still takes the window down
    // before the references go.
    delete window.data();
    return code;
}

}  // namespace vormelin
