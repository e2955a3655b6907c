// vormelin-earth: shows a DEM as shaded relief and answers terrain queries
// for the view on the session bus (org.vormelin.Earth1).
#include <QApplication>
#include <QCommandLineParser>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "earth/viewer/EarthService.h"
#include "earth/viewer/EarthState.h"
#include "earth/viewer/EarthWindow.h"
#include "earth1adaptor.h"

namespace {

using namespace vormelin::earth;

void say(const QString& message)
{
    std::fprintf(stderr, "vormelin-earth: %s\n", message.toLocal8Bit().constData());
}

// The bundled sample DEM: beside an installed program, or in the source tree
// of a build.
QString sampleDemPath()
{
    const QString name = QStringLiteral("luxembourg-30s.tif");
    QStringList folders;
    const QByteArray fromEnvironment = qgetenv("VORMELIN_DATA_DIR");
    if (!fromEnvironment.isEmpty())
        folders << QString::fromLocal8Bit(fromEnvironment);
    folders << QCoreApplication::applicationDirPath() + QStringLiteral("/../" VORMELIN_RELATIVE_DATA_DIR)
            << QStringLiteral(VORMELIN_INSTALL_DATA_DIR) << QStringLiteral(VORMELIN_SOURCE_DATA_DIR);
    for (const QString& folder : folders) {
        const QString path = QDir(folder).filePath(name);
        if (QFileInfo::exists(path))
            return QDir::cleanPath(path);
    }
    return QString();
}

bool parseView(const QString& text, vormelin::dem::ViewFrame& view)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 3)
        return false;
    bool ok[3] = {};
    view = {parts[0].toDouble(&ok[0]), parts[1].toDouble(&ok[1]), parts[2].toDouble(&ok[2])};
    return ok[0] && ok[1] && ok[2];
}

}  // namespace

int main(int argc, char** argv)
{
    // Qt starts its platform before the options are parsed: --offscreen, and
    // the options that only print, must choose the offscreen one first.
    for (int i = 1; i < argc; ++i)
        for (const char* option : {"--offscreen", "--help", "-h", "--help-all", "--version", "-v"})
            if (std::strcmp(argv[i], option) == 0)
                qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vormelin-earth"));
    QApplication::setApplicationVersion(QStringLiteral(VORMELIN_VERSION));
    // The desktop entry the window belongs to (the Wayland app id).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.vormelin.Earth"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Shows a DEM as shaded relief and answers terrain queries for the view on the session bus "
        "(service org.vormelin.Earth1)."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("DEM"),
                                 QStringLiteral("Any raster GDAL reads; the bundled sample DEM when absent."),
                                 QStringLiteral("[DEM]"));
    parser.addOption({QStringLiteral("view"), QStringLiteral("Start on this view: centre latitude and longitude "
                                                             "in degrees, width in metres."),
                      QStringLiteral("LAT,LON,WIDTH")});
    parser.addOption({QStringLiteral("offscreen"), QStringLiteral("Run without a display (for scripts and tests).")});
    parser.addOption({QStringLiteral("screenshot"),
                      QStringLiteral("Save a picture of the window to FILE (PNG) once it is shown, then quit."),
                      QStringLiteral("FILE")});
    parser.process(app);
    if (parser.positionalArguments().size() > 1) {
        say(QStringLiteral("give at most one DEM"));
        return 2;
    }
    vormelin::dem::ViewFrame startView;
    const bool haveView = parser.isSet(QStringLiteral("view"));
    if (haveView) {
        if (!parseView(parser.value(QStringLiteral("view")), startView)) {
            say(QStringLiteral("--view takes LAT,LON,WIDTH, such as 49.61,6.13,20000"));
            return 2;
        }
        if (const auto problem = vormelin::dem::viewProblem(startView)) {
            say(QStringLiteral("--view: ") + QString::fromStdString(*problem));
            return 2;
        }
    }

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        say(QStringLiteral("cannot connect to the session bus (%1); terrain queries reach vormelin-earth "
                           "through it: start it inside a desktop session, or under dbus-run-session")
                .arg(bus.lastError().message()));
        return 1;
    }

    EarthState state;
    EarthService service(state);
    new Earth1Adaptor(&service);
    if (!bus.registerObject(QString::fromLatin1(kObjectPath), &service)) {
        say(QStringLiteral("cannot register %1 on the session bus: %2")
                .arg(QString::fromLatin1(kObjectPath), bus.lastError().message()));
        return 1;
    }
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> registered =
        bus.interface()->registerService(QString::fromLatin1(kServiceName), QDBusConnectionInterface::DontQueueService,
                                         QDBusConnectionInterface::DontAllowReplacement);
    if (!registered.isValid()) {
        say(QStringLiteral("cannot take the name %1 on the session bus: %2")
                .arg(QString::fromLatin1(kServiceName), registered.error().message()));
        return 1;
    }
    if (registered.value() != QDBusConnectionInterface::ServiceRegistered) {
        say(QStringLiteral("another vormelin-earth already serves %1 on this session bus; use that one "
                           "(it is brought to the front)")
                .arg(QString::fromLatin1(kServiceName)));
        bus.call(QDBusMessage::createMethodCall(QString::fromLatin1(kServiceName), QString::fromLatin1(kObjectPath),
                                                QString::fromLatin1(kServiceName), QStringLiteral("Raise")),
                 QDBus::Block, 2000);
        return 1;
    }

    EarthWindow window(state);
    QObject::connect(&service, &EarthService::raiseRequested, &window, [&window] {
        window.showNormal();
        window.raise();
        window.activateWindow();
    });

    QString path = parser.positionalArguments().value(0);
    if (path.isEmpty()) {
        path = sampleDemPath();
        if (path.isEmpty()) {
            say(QStringLiteral("the sample DEM luxembourg-30s.tif was not found beside the program or in "
                               VORMELIN_INSTALL_DATA_DIR "; open a DEM from the File menu"));
            window.showNote(QStringLiteral("The sample DEM was not found: open a DEM from the File menu."));
        }
    }
    if (!path.isEmpty()) {
        try {
            state.openDem(path);
            for (const QString& note : state.demNotes())
                say(note);
        } catch (const std::exception& error) {
            // The viewer keeps running: another DEM can be opened from the menu.
            say(QString::fromStdString(error.what()));
            window.showNote(QString::fromStdString(error.what()));
        }
    }
    if (haveView)
        state.setView(startView);

    // Without its bus the viewer serves nobody: it ends with the session.
    QTimer busWatch;
    QObject::connect(&busWatch, &QTimer::timeout, &app, [] {
        if (!QDBusConnection::sessionBus().isConnected()) {
            say(QStringLiteral("the session bus has gone away; vormelin-earth ends"));
            QApplication::exit(0);
        }
    });
    busWatch.start(2000);

    window.resize(820, 680);
    window.show();
    if (parser.isSet(QStringLiteral("screenshot"))) {
        const QString picture = parser.value(QStringLiteral("screenshot"));
        QTimer::singleShot(200, &window, [&window, picture] {
            if (!window.grab().save(picture, "PNG")) {
                say(QStringLiteral("cannot write the picture %1").arg(picture));
                QApplication::exit(1);
                return;
            }
            QApplication::quit();
        });
    }
    return QApplication::exec();
}
