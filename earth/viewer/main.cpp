// vormelin-earth: shows terrain as shaded relief (a DEM, or the world terrain
// of the Copernicus DEM) and answers terrain queries for the view on the
// session bus (org.vormelin.Earth1).
#include <QApplication>
#include <QCommandLineParser>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "earth/viewer/BusReading.h"
#include "earth/viewer/EarthService.h"
#include "earth/viewer/EarthState.h"
#include "earth/viewer/EarthWindow.h"
#include "earth/viewer/JobThread.h"
#include "earth/viewer/TerrainView.h"
#include "earth/world/WorldBackend.h"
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
    installViewerLanguage(app, QLocale());

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Shows terrain as shaded relief and answers terrain queries for the view on the session bus "
        "(service org.vormelin.Earth1). Without a DEM it shows the world terrain: the Copernicus DEM "
        "(GLO-30), read over the network from ") + QString::fromLatin1(vormelin::world::kDefaultWorldPrefix)
        + QStringLiteral(" and kept in a cache, so that places once seen work offline."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("DEM"),
                                 QStringLiteral("Any raster GDAL reads; with --world, the address of the world "
                                                "terrain's tiles instead."),
                                 QStringLiteral("[DEM | PREFIX]"));
    // The world options as vormelin-cli declares them, written as the
    // viewer's other helps are; the prefix is the positional argument here.
    const auto help = [](const vormelin::OptionDeclaration& option) {
        QString text = QString::fromUtf8(option.help).replace(QLatin1Char('\n'), QLatin1Char(' '));
        text[0] = text[0].toUpper();
        return text + QLatin1Char('.');
    };
    parser.addOption({QString::fromLatin1(vormelin::kWorldOption.name), help(vormelin::kWorldOption)});
    for (const vormelin::OptionDeclaration* option :
         {&vormelin::kWorldFallbackOption, &vormelin::kCacheOption, &vormelin::kCacheSizeOption})
        parser.addOption({QString::fromLatin1(option->name), help(*option), QString::fromLatin1(option->value)});
    parser.addOption({QStringLiteral("view"), QStringLiteral("Start on this view: centre latitude and longitude "
                                                             "in degrees, width in metres."),
                      QStringLiteral("LAT,LON,WIDTH")});
    parser.addOption({QStringLiteral("offscreen"), QStringLiteral("Run without a display (for scripts and tests).")});
    parser.addOption({QStringLiteral("screenshot"),
                      QStringLiteral("Save a picture of the window to FILE (PNG) once its terrain is drawn, then "
                                     "quit."),
                      QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("screenshot-timeout"),
                      QStringLiteral("Give up --screenshot when the terrain is not drawn within SECONDS (default "
                                     "120), and fail."),
                      QStringLiteral("SECONDS")});
    parser.process(app);
    if (parser.positionalArguments().size() > 1) {
        say(QStringLiteral("give at most one DEM (or, with --world, one prefix)"));
        return 2;
    }
    const bool worldAsked = parser.isSet(QString::fromLatin1(vormelin::kWorldOption.name));
    vormelin::WorldArguments worldArguments;
    if (worldAsked && !parser.positionalArguments().isEmpty())
        worldArguments.prefix = parser.positionalArguments().value(0).toStdString();
    if (parser.isSet(QString::fromLatin1(vormelin::kWorldFallbackOption.name)))
        worldArguments.fallback =
            parser.value(QString::fromLatin1(vormelin::kWorldFallbackOption.name)).toStdString();
    worldArguments.cache = parser.value(QString::fromLatin1(vormelin::kCacheOption.name)).toStdString();
    worldArguments.cacheSize = parser.value(QString::fromLatin1(vormelin::kCacheSizeOption.name)).toStdString();
    const auto worldOptions = vormelin::world::worldOptionsFrom(worldArguments);
    if (!worldOptions) {
        say(QString::fromStdString(worldOptions.error()));
        return 2;
    }
    int screenshotSeconds = 120;
    if (parser.isSet(QStringLiteral("screenshot-timeout"))) {
        bool ok = false;
        screenshotSeconds = parser.value(QStringLiteral("screenshot-timeout")).toInt(&ok);
        if (!ok || screenshotSeconds < 1 || screenshotSeconds > 24 * 3600) {
            say(QStringLiteral("--screenshot-timeout takes whole seconds from 1 to 86400, such as 300"));
            return 2;
        }
    }
    vormelin::dem::ViewFrame startView;
    const bool haveView = parser.isSet(QStringLiteral("view"));
    if (haveView) {
        if (!parseView(parser.value(QStringLiteral("view")), startView)) {
            say(QStringLiteral("--view takes LAT,LON,WIDTH, such as 49.61,6.13,20000"));
            return 2;
        }
        if (const auto usable = vormelin::dem::checkView(startView); !usable) {
            say(QStringLiteral("--view: ") + QString::fromStdString(usable.error().message));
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

    if (!holdLargeCalls(bus))
        say(QStringLiteral("this Qt DBus cannot let the bus connection hold large calls: a call of more than "
                           "63 MB would stop the viewer answering"));

    EarthState state(*worldOptions);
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

    // What opens: the DEM given, else the world terrain. Either opens on a
    // thread of its own; queries that come meanwhile wait for it.
    if (haveView)
        state.setView(startView);
    const QString path = worldAsked ? QString() : parser.positionalArguments().value(0);
    const auto reportOpen = [&window](OpenEnd, const QString& message) {
        if (!message.isEmpty())
            say(message);
        window.showNote(message);
    };
    if (!path.isEmpty()) {
        state.openDem(path, haveView, reportOpen);
    } else {
        state.openWorld({}, [&window](OpenEnd end, const QString& message) {
            if (end == OpenEnd::opened) {
                say(message);
                window.showNote(message);
                return;
            }
            const QString sample = sampleDemPath();
            const QString advice = sample.isEmpty()
                ? qtText({"；请从“文件”菜单打开 DEM，或带一个 DEM 启动 vormelin-earth",
                         "; open a DEM from the File menu, or start vormelin-earth with one"})
                : qtText({"；请从“文件”菜单打开 DEM，或带一个 DEM 启动 vormelin-earth，如附带的样例：vormelin-earth %1",
                         "; open a DEM from the File menu, or start vormelin-earth with one, such as the bundled "
                         "sample: vormelin-earth %1"})
                      .arg(sample);
            say(message + advice);
            window.showNote(message + advice);
        });
    }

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
        // Once the view's terrain is drawn at full resolution; a run that
        // never gets there fails and says why.
        window.saveWhenDrawn(parser.value(QStringLiteral("screenshot")), screenshotSeconds * 1000,
                             [](bool saved, const QString& why) {
                                 if (!saved)
                                     say(why);
                                 QApplication::exit(saved ? 0 : 1);
                             });
    }
    const int status = QApplication::exec();
    state.shutDown();
    // A thread still waiting on the network past its timeout is not waited
    // for at the end: the program ends without running its destructors.
    if (JobThread::detached()) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
