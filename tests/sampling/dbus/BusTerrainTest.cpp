// End to end on a private session bus (run under dbus-run-session):
// vormelin-earth offscreen, the bus terrain query and vormelin-cli sample.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <QElapsedTimer>
#include <atomic>
#include <cmath>
#include <csignal>
#include <memory>
#include <optional>

#include "sampling/dbus/BusTerrainQuery.h"
#include "files/CollectionFile.h"
#include "sampling/EarthHandles.h"
#include "sampling/GridSampling.h"
#include "sampling/PlatformTerrain.h"
#include "bench/support/LoopbackHttpServer.h"
#include "support/RunProgram.h"
#include "support/ScratchFolder.h"
#include "support/WorldTiles.h"
#include "table/PointTable.h"

namespace vormelin {
namespace {

const QString kEarth = QStringLiteral(VORMELIN_EARTH);
const QString kSampleDem = QStringLiteral(VORMELIN_SAMPLE_DEM);
const GridDensity k21x16{20, 15};

bool serviceRegistered()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(QString::fromLatin1(bus::kEarthService));
}

// vormelin-earth on the test's bus, offscreen, on a known view of the sample
// DEM (never the world terrain: a test does not go on the internet).
class Viewer {
public:
    explicit Viewer(const QStringList& arguments = {kSampleDem, QStringLiteral("--view"),
                                                    QStringLiteral("49.6,6.1,20000")})
    {
        process_.start(kEarth, QStringList{QStringLiteral("--offscreen")} + arguments);
        EXPECT_TRUE(process_.waitForStarted(10000));
        QDeadlineTimer deadline(60000);
        while (!serviceRegistered() && !deadline.hasExpired() && process_.state() == QProcess::Running)
            QThread::msleep(20);
        EXPECT_TRUE(serviceRegistered()) << "vormelin-earth did not take its name on the bus";
    }
    ~Viewer() { stop(); }

    QByteArray saidSoFar()
    {
        process_.setReadChannel(QProcess::StandardError);
        QByteArray said;
        while (process_.waitForReadyRead(1000))
            said += process_.readAllStandardError();
        return said + process_.readAllStandardError();
    }
    Viewer(const Viewer&) = delete;
    Viewer& operator=(const Viewer&) = delete;

    // A viewer that hangs: it keeps its name on the bus and answers nothing.
    void freeze() { ::kill(static_cast<pid_t>(process_.processId()), SIGSTOP); }
    void thaw() { ::kill(static_cast<pid_t>(process_.processId()), SIGCONT); }

    void stop()
    {
        if (process_.state() != QProcess::NotRunning) {
            thaw();
            process_.kill();
            process_.waitForFinished(10000);
        }
        QDeadlineTimer deadline(10000);
        while (serviceRegistered() && !deadline.hasExpired())
            QThread::msleep(10);
    }

private:
    QProcess process_;
};

PointTable tableWithRowsFromAFile()
{
    PointTable table;
    appendCollectionText(table, "7,30.5,114.25,22\r\n8,30.6,114.3,25.5\r\n");
    return table;
}

std::string terrainErrorOf(TerrainQuery& query, double x, double y)
{
    const TerrainResult<TerrainPoint> point = query.pointOnTerrain({x, y});
    return point ? "(no error)" : point.error().reason;
}

// One 21 × 16 run through the platform's terrain query, as the desktop
// program makes it; the references are released after it.
Result<void, SamplingFailure> sampleOverTheBus(PointTable& table)
{
    EarthHandles handles;
    Result<void, SamplingFailure> run;
    {
        const auto query = makePlatformTerrainQuery(handles).value();
        run = sampleGrid(table, *query, k21x16);
    }
    releaseEarthHandles(handles);
    return run;
}

TEST(BusTerrain, GridOverTheBusEqualsTheCliOnTheDem)
{
    Viewer viewer;
    EarthHandles handles;
    PointTable table = tableWithRowsFromAFile();
    {
        const auto query = makePlatformTerrainQuery(handles).value();
        std::vector<int> progress;
        const auto run = sampleGrid(table, *query, k21x16, [&](int p) { progress.push_back(p); });
        ASSERT_TRUE(run) << run.error().message();
        EXPECT_EQ(progress.back(), 100);
        // The viewer says the heights of the DEM it shows.
        const TerrainResult<HeightSystem> heights = query->heightSystem();
        ASSERT_TRUE(heights) << heights.error().reason;
        EXPECT_EQ(heights->text(), "EGM96 height (EPSG:5773)");
    }
    EXPECT_EQ(table.rowCount(), 336);
    EXPECT_TRUE(handles.application);
    releaseEarthHandles(handles);

    const testing::ProgramRun cli = testing::runProgram(
        VORMELIN_CLI, {"sample", "--dem", VORMELIN_SAMPLE_DEM, "--center", "49.6,6.1", "--width", "20000", "--density",
                       "21x16"});
    ASSERT_EQ(cli.status, 0) << cli.err;
    EXPECT_EQ(buildCollectionText(table), cli.out);
    // sample --earth through the viewer writes those bytes and names the
    // heights as sample --dem does.
    const testing::ProgramRun earth = testing::runProgram(VORMELIN_CLI, {"sample", "--earth", "--density", "21x16"});
    ASSERT_EQ(earth.status, 0) << earth.err;
    EXPECT_EQ(earth.out, cli.out);
    EXPECT_NE(earth.err.find("note: heights: EGM96 height (EPSG:5773)\n"), std::string::npos) << earth.err;
    EXPECT_NE(cli.err.find("note: heights: EGM96 height (EPSG:5773)\n"), std::string::npos) << cli.err;
}

QDBusInterface earthInterface()
{
    return QDBusInterface(QString::fromLatin1(bus::kEarthService), QString::fromLatin1(bus::kEarthPath),
                          QString::fromLatin1(bus::kEarthService));
}

TEST(BusTerrain, ABatchFailsAtItsNodeAsOneAtATimeDoes)
{
    Viewer viewer;
    QDBusInterface earth = earthInterface();
    ASSERT_NE(earth.call(QStringLiteral("SetView"), 50.1, 6.1, 20000.0).type(), QDBusMessage::ErrorMessage);

    // The viewer names the position of a batch that has no terrain.
    const QDBusMessage batch = earth.call(QStringLiteral("PointsOnTerrain"), QVariant::fromValue(QList<double>{0, 0, 0.1}),
                                          QVariant::fromValue(QList<double>{0, -1, -1}));
    EXPECT_EQ(batch.errorName(), QStringLiteral("org.vormelin.Earth1.Error.NoTerrain"));
    EXPECT_TRUE(batch.errorMessage().startsWith(QStringLiteral("index 2 (x = 0.1, y = -1): no terrain at latitude ")))
        << batch.errorMessage().toStdString();
    // The newer call answers the failure with its index a number, and the
    // positions before it.
    const QDBusMessage upTo = earth.call(QStringLiteral("PointsOnTerrainUpToFailure"),
                                         QVariant::fromValue(QList<double>{0, 0, 0.1}),
                                         QVariant::fromValue(QList<double>{0, -1, -1}));
    ASSERT_EQ(upTo.arguments().size(), 6) << upTo.errorMessage().toStdString();
    EXPECT_EQ(qdbus_cast<QList<double>>(upTo.arguments()[2]).size(), 2);
    EXPECT_EQ(upTo.arguments()[3].toInt(), 2);
    EXPECT_EQ(upTo.arguments()[4].toString(), batch.errorName());
    EXPECT_EQ(QStringLiteral("index 2 (x = 0.1, y = -1): ") + upTo.arguments()[5].toString(), batch.errorMessage());
    const QDBusMessage whole = earth.call(QStringLiteral("PointsOnTerrainUpToFailure"),
                                          QVariant::fromValue(QList<double>{0, 0}),
                                          QVariant::fromValue(QList<double>{0, -1}));
    ASSERT_EQ(whole.arguments().size(), 6) << whole.errorMessage().toStdString();
    EXPECT_EQ(qdbus_cast<QList<double>>(whole.arguments()[2]).size(), 2);
    EXPECT_EQ(whole.arguments()[3].toInt(), -1);
    EXPECT_EQ(whole.arguments()[4].toString(), QString());

    // The run stops at the node the in-process run stops at, with its message.
    PointTable table = tableWithRowsFromAFile();
    const std::string before = buildCollectionText(table);
    const Result<void, SamplingFailure> run = sampleOverTheBus(table);
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error().column, 12);
    EXPECT_EQ(buildCollectionText(table), before);
    const testing::ProgramRun cli = testing::runProgram(
        VORMELIN_CLI, {"sample", "--dem", VORMELIN_SAMPLE_DEM, "--center", "50.1,6.1", "--width", "20000", "--density",
                       "21x16"});
    EXPECT_EQ(cli.status, 1);
    EXPECT_EQ(cli.err, "vormelin-cli: note: heights: EGM96 height (EPSG:5773)\nvormelin-cli: " + run.error().message()
                           + "\n");
}

// A call of more positions than one call may hold, 72 MB of them (more than
// libdbus holds of a connection's unanswered calls by default), is refused,
// and the viewer goes on answering.
TEST(BusTerrain, AHugeBatchIsRefusedAndTheViewerGoesOn)
{
    Viewer viewer;
    QDBusInterface earth = earthInterface();
    earth.setTimeout(120000);
    const QList<double> many(4'500'000, 0.0);
    const QDBusMessage huge = earth.call(QStringLiteral("PointsOnTerrain"), QVariant::fromValue(many),
                                         QVariant::fromValue(many));
    EXPECT_EQ(huge.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
    EXPECT_EQ(huge.errorMessage(), QStringLiteral("at most 1000000 positions go into one call, not 4500000"));

    EarthHandles handles;
    const auto query = makePlatformTerrainQuery(handles).value();
    EXPECT_EQ(terrainErrorOf(*query, 0, 0), "(no error)");
    releaseEarthHandles(handles);
}

TEST(BusTerrain, AViewChangedDuringARunEndsIt)
{
    Viewer viewer;
    QDBusInterface earth = earthInterface();
    EarthHandles handles;
    PointTable table = tableWithRowsFromAFile();
    const std::string before = buildCollectionText(table);
    Result<void, SamplingFailure> run;
    {
        const auto query = makePlatformTerrainQuery(handles).value();
        int rowsDone = 0;
        run = sampleGrid(table, *query, k21x16, [&](int) {
            if (++rowsDone == 3)
                earth.call(QStringLiteral("SetView"), 49.61, 6.1, 20000.0);  // someone pans the viewer
        });
    }
    releaseEarthHandles(handles);
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error().message(),
              "sampling stopped after grid row 4: the view of vormelin-earth changed during the run (it was centred "
              "on 49.6, 6.1 and 20000 m wide): the rows would come from two views; leave the view as it is while "
              "sampling, and sample again");
    EXPECT_EQ(buildCollectionText(table), before);

    // Other terrain opened mid-run, the view the same: as wrong a mix.
    testing::ScratchFolder folder("bus-other-terrain");
    const std::string other = (folder / "other.vrt").string();
    {
        dem::registerGdal();
        GDALDatasetUniquePtr sample(GDALDataset::Open(VORMELIN_SAMPLE_DEM, GDAL_OF_RASTER | GDAL_OF_READONLY));
        GDALDatasetUniquePtr(GetGDALDriverManager()->GetDriverByName("VRT")->CreateCopy(
            other.c_str(), sample.get(), FALSE, nullptr, nullptr, nullptr));
    }
    earth.call(QStringLiteral("SetView"), 49.6, 6.1, 20000.0);
    {
        const auto query = makePlatformTerrainQuery(handles).value();
        int rowsDone = 0;
        run = sampleGrid(table, *query, k21x16, [&](int) {
            if (++rowsDone == 2) {
                earth.call(QStringLiteral("OpenDem"), QString::fromStdString(other));
                earth.call(QStringLiteral("SetView"), 49.6, 6.1, 20000.0);
            }
        });
    }
    releaseEarthHandles(handles);
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error().gridRow, 3);
    EXPECT_NE(run.error().reason.find("vormelin-earth opened other terrain during the run"), std::string::npos)
        << run.error().reason;
    EXPECT_EQ(buildCollectionText(table), before);
}

// A service on the bus that answers every position with an altitude that is
// not a number.
class NotANumberEarth : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.vormelin.Earth1")

public slots:
    QString DemPath() { return QStringLiteral("/not/a/number.tif"); }
    QList<double> PointsOnTerrain(const QList<double>& x, const QList<double>&, QList<double>& longitude,
                                  QList<double>& altitude)
    {
        QList<double> latitude;
        for (qsizetype k = 0; k < x.size(); ++k) {
            latitude << 49.6;
            longitude << 6.1;
            altitude << std::nan("");
        }
        return latitude;
    }
    double View(double& longitude, double& width)
    {
        longitude = 6.1;
        width = 20000;
        return 49.6;
    }
};

// A viewer from before PointsOnTerrainUpToFailure: no terrain east of
// x = 0.5, its batch failing as a whole with the "index K" message.
class BatchOnlyEarth : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.vormelin.Earth1")

public slots:
    QString DemPath() { return QStringLiteral("/batch/only.tif"); }
    double PointOnTerrain(double x, double y, double& longitude, double& altitude)
    {
        if (x > 0.5)
            sendErrorReply(QStringLiteral("org.vormelin.Earth1.Error.NoTerrain"), QStringLiteral("no terrain east"));
        longitude = 6.1 + x;
        altitude = 100;
        return 49.6 + y;
    }
    QList<double> PointsOnTerrain(const QList<double>& x, const QList<double>& y, QList<double>& longitude,
                                  QList<double>& altitude)
    {
        QList<double> latitude;
        for (qsizetype k = 0; k < x.size(); ++k) {
            if (x[k] > 0.5) {
                sendErrorReply(QStringLiteral("org.vormelin.Earth1.Error.NoTerrain"),
                               QStringLiteral("index %1 (x = %2, y = %3): no terrain east").arg(k).arg(x[k]).arg(y[k]));
                return {};
            }
            latitude << 49.6 + y[k];
            longitude << 6.1 + x[k];
            altitude << 100;
        }
        return latitude;
    }
    double View(double& longitude, double& width)
    {
        longitude = 6.1;
        width = 20000;
        return 49.6;
    }
};

// One of the services above on the bus, on a thread and a bus connection of
// its own.
template <typename Service>
class ServiceThread : public QThread {
public:
    ~ServiceThread() override
    {
        quit();
        wait();
    }
    std::atomic<bool> ready{false};

protected:
    void run() override
    {
        {
            QDBusConnection connection =
                QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("stand-in-earth"));
            Service earth;
            connection.registerObject(QString::fromLatin1(bus::kEarthPath), &earth, QDBusConnection::ExportAllSlots);
            connection.registerService(QString::fromLatin1(bus::kEarthService));
            ready = true;
            exec();
            connection.unregisterService(QString::fromLatin1(bus::kEarthService));
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("stand-in-earth"));
    }
};

// A 21 × 16 run over one of the services above that fails: its failure, the
// table left as it was.
template <typename Service>
SamplingFailure failedRunOver()
{
    ServiceThread<Service> service;
    service.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return service.ready && serviceRegistered(); }, 10000));
    PointTable table = tableWithRowsFromAFile();
    const std::string before = buildCollectionText(table);
    const Result<void, SamplingFailure> run = sampleOverTheBus(table);
    EXPECT_FALSE(run);
    EXPECT_EQ(buildCollectionText(table), before);
    service.quit();
    service.wait();
    EXPECT_TRUE(QTest::qWaitFor([] { return !serviceRegistered(); }, 10000));
    return run ? SamplingFailure{} : run.error();
}

TEST(BusTerrain, AViewerWithoutTheNewerBatchFailsAtTheNodeWithItsOwnMessage)
{
    const SamplingFailure failure = failedRunOver<BatchOnlyEarth>();
    EXPECT_EQ(failure.message(), "sampling stopped at grid row 1, column 17 (x = 0.6, y = -1): no terrain east");
    EXPECT_EQ(failure.problem, TerrainProblem::NoTerrain);
}

TEST(BusTerrain, AServiceAnsweringNotANumberFailsTheNode)
{
    EXPECT_EQ(failedRunOver<NotANumberEarth>().message(),
              "sampling stopped at grid row 1, column 1 (x = -1, y = -1): the terrain service answered a value that "
              "is not a number (latitude 49.6, longitude 6.1, altitude nan)");
}

TEST(BusTerrain, WorldTerrainOverTheBusEqualsTheCli)
{
    testing::ScratchFolder folder("bus-world");
    testing::writeTileFolder(folder / "tiles", {{49, 5, 120, 120}, {49, 6, 120, 120}});
    testing::LoopbackHttpServer server(folder / "tiles");
    const QString prefix = QString::fromStdString(server.url());
    Viewer viewer({QStringLiteral("--world"), prefix, QStringLiteral("--cache"),
                   QString::fromStdString((folder / "viewer-cache").string()), QStringLiteral("--view"),
                   QStringLiteral("49.5,6,20000")});
    EarthHandles handles;
    PointTable table;
    {
        const auto query = makePlatformTerrainQuery(handles).value();
        const auto run = sampleGrid(table, *query, k21x16);
        ASSERT_TRUE(run) << run.error().message();
    }
    releaseEarthHandles(handles);
    const QDBusReply<QString> path = earthInterface().call(QStringLiteral("DemPath"));
    EXPECT_EQ(path.value(), prefix);
    const QDBusMessage heights = earthInterface().call(QStringLiteral("Heights"));
    ASSERT_EQ(heights.arguments().size(), 2) << heights.errorMessage().toStdString();
    EXPECT_EQ(heights.arguments().at(0).toString(), QStringLiteral("EGM2008 height"));
    EXPECT_EQ(heights.arguments().at(1).toInt(), 3855);

    const testing::ProgramRun cli = testing::runProgram(
        VORMELIN_CLI, {"sample", "--world", server.url(), "--cache", (folder / "cli-cache").string(), "--center",
                       "49.5,6", "--width", "20000", "--density", "21x16"});
    ASSERT_EQ(cli.status, 0) << cli.err;
    EXPECT_EQ(buildCollectionText(table), cli.out);
}

TEST(BusTerrain, ServiceErrorsAndASecondViewer)
{
    Viewer viewer;
    EarthHandles handles;
    const auto query = makePlatformTerrainQuery(handles).value();
    EXPECT_EQ(terrainErrorOf(*query, 0, 1.5),
              "vormelin-earth refused the query: x and y must be finite numbers from -1 to +1, not x = 0, y = 1.5");
    EXPECT_NE(terrainErrorOf(*query, NAN, 0).find("refused the query"), std::string::npos);

    QDBusInterface earth = earthInterface();
    const QDBusMessage set = earth.call(QStringLiteral("SetView"), 49.6, 5.5, 20000.0);
    ASSERT_NE(set.type(), QDBusMessage::ErrorMessage) << set.errorMessage().toStdString();
    const QDBusMessage view = earth.call(QStringLiteral("View"));
    ASSERT_EQ(view.arguments().size(), 3);
    EXPECT_EQ(view.arguments()[1].toDouble(), 5.5);
    EXPECT_EQ(terrainErrorOf(*query, 0, 0),
              "no terrain at latitude 49.6, longitude 5.5: outside the DEM luxembourg-30s.tif");
    const QDBusMessage badView = earth.call(QStringLiteral("SetView"), 49.6, 5.5, -1.0);
    EXPECT_EQ(badView.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
    const QDBusMessage badDem = earth.call(QStringLiteral("OpenDem"), QStringLiteral("/nonexistent/dem.tif"));
    EXPECT_EQ(badDem.errorName(), QStringLiteral("org.vormelin.Earth1.Error.CannotOpen"));
    const QDBusReply<QString> path = earth.call(QStringLiteral("DemPath"));
    EXPECT_EQ(path.value(), kSampleDem);  // the viewer keeps its DEM

    const testing::ProgramRun second = testing::runProgram(VORMELIN_EARTH, {"--offscreen", VORMELIN_SAMPLE_DEM});
    EXPECT_NE(second.status, 0);
    EXPECT_NE(second.err.find("another vormelin-earth already serves org.vormelin.Earth1"), std::string::npos)
        << second.err;
    EXPECT_TRUE(serviceRegistered());
    releaseEarthHandles(handles);
}

TEST(BusTerrain, AViewerGivenAnEmptyWorldPrefixRefusesIt)
{
    testing::ProgramInput input;
    input.timeout = std::chrono::seconds(20);
    const testing::ProgramRun run = testing::runProgram(VORMELIN_EARTH, {"--offscreen", "--world", ""}, input);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--world needs PREFIX, not an empty value"), std::string::npos) << run.err;
}

TEST(BusTerrain, ViewerWithAnUnreadableDemKeepsRunning)
{
    Viewer viewer({QStringLiteral("/nonexistent/dem.tif")});
    EarthHandles handles;
    const auto query = makePlatformTerrainQuery(handles).value();
    EXPECT_NE(terrainErrorOf(*query, 0, 0).find(": vormelin-earth has no DEM open"), std::string::npos);
    releaseEarthHandles(handles);
    EXPECT_TRUE(viewer.saidSoFar().contains("cannot open the DEM /nonexistent/dem.tif"));
}

TEST(BusTerrain, AbsentServiceSaysToStartTheViewer)
{
    ASSERT_FALSE(serviceRegistered());
    EarthHandles handles;
    PointTable table = tableWithRowsFromAFile();
    const std::string before = buildCollectionText(table);
    {
        const auto query = makePlatformTerrainQuery(handles).value();
        const auto run = sampleGrid(table, *query, k21x16);
        ASSERT_FALSE(run);
        const SamplingFailure* failure = &run.error();
        EXPECT_EQ(failure->message(),
                  "sampling stopped at grid row 1, column 1 (x = -1, y = -1): vormelin-earth is not running on the "
                  "session bus: start vormelin-earth first, then sample again");
    }
    EXPECT_EQ(buildCollectionText(table), before);
    releaseEarthHandles(handles);

    const testing::ProgramRun cli = testing::runProgram(VORMELIN_CLI, {"sample", "--earth", "--density", "21×16"});
    EXPECT_EQ(cli.status, 1);
    EXPECT_EQ(cli.out, "");
    EXPECT_NE(cli.err.find("start vormelin-earth first"), std::string::npos) << cli.err;
}

TEST(BusTerrain, ViewerKilledMidRunLeavesTheTable)
{
    auto viewer = std::make_unique<Viewer>();
    EarthHandles handles;
    PointTable table = tableWithRowsFromAFile();
    const std::string before = buildCollectionText(table);
    int rowsDone = 0;
    {
        const auto query = makePlatformTerrainQuery(handles).value();
        const auto run = sampleGrid(table, *query, k21x16, [&](int) {
            if (++rowsDone == 3)
                viewer->stop();
        });
        ASSERT_FALSE(run);
        const SamplingFailure* failure = &run.error();
        EXPECT_EQ(failure->gridRow, 4);
        EXPECT_EQ(failure->column, 1);
        EXPECT_TRUE(failure->reason.find("stopped answering") != std::string::npos
                    || failure->reason.find("not running") != std::string::npos)
            << failure->reason;
    }
    EXPECT_EQ(buildCollectionText(table), before);
    releaseEarthHandles(handles);
}

// A viewer that hangs fails the query after the call timeout, not QtDBus's
// 25 s, as one that stopped answering.
TEST(BusTerrain, HungViewerFailsTheQueryAsNotAnswering)
{
    Viewer viewer;
    EarthHandles handles;
    const auto query = makePlatformTerrainQuery(handles).value();
    ASSERT_TRUE(query->pointOnTerrain({0, 0}));  // connected
    viewer.freeze();
    QElapsedTimer waited;
    waited.start();
    const TerrainResult<TerrainPoint> frozen = query->pointOnTerrain({0, 0});
    ASSERT_FALSE(frozen) << "a frozen viewer answered";
    EXPECT_EQ(frozen.error().problem, TerrainProblem::NotAnswering) << frozen.error().reason;
    EXPECT_NE(frozen.error().reason.find("stopped answering"), std::string::npos) << frozen.error().reason;
    // Not QtDBus's default of 25 s (Qt's coarse timer may end it a little early).
    EXPECT_LT(waited.elapsed(), bus::kCallTimeoutMs * 3);
    viewer.thaw();
    releaseEarthHandles(handles);
}

TEST(BusErrors, DescribedForTheUser)
{
    struct Case {
        const char* name;
        const char* message;
        const char* says;
        TerrainProblem problem;
    };
    const Case cases[] = {
        {"org.freedesktop.DBus.Error.ServiceUnknown", "The name is not activatable",
         "vormelin-earth is not running on the session bus: start vormelin-earth first, then sample again",
         TerrainProblem::NotRunning},
        {"org.freedesktop.DBus.Error.Spawn.ChildExited", "exited with 1",
         "vormelin-earth is not running and the session bus could not start it (exited with 1): start "
         "vormelin-earth first, then sample again",
         TerrainProblem::NotRunning},
        {"org.freedesktop.DBus.Error.NoReply", "Remote peer disconnected",
         "vormelin-earth stopped answering (Remote peer disconnected): start vormelin-earth again and repeat the run",
         TerrainProblem::NotAnswering},
        {"org.freedesktop.DBus.Error.Timeout", "timed out",
         "vormelin-earth stopped answering (timed out): start vormelin-earth again and repeat the run",
         TerrainProblem::NotAnswering},
        {"org.vormelin.Earth1.Error.NoTerrain", "no terrain at latitude 1, longitude 2: outside the DEM a.tif",
         "no terrain at latitude 1, longitude 2: outside the DEM a.tif", TerrainProblem::NoTerrain},
        {"org.vormelin.Earth1.Error.ReadFailed", "cannot read a.tif", "cannot read a.tif", TerrainProblem::Other},
        {"org.freedesktop.DBus.Error.UnknownMethod", "No such method",
         "the program that owns org.vormelin.Earth1 on the session bus is not a vormelin-earth this program can use "
         "(No such method)",
         TerrainProblem::Other},
        {"org.example.Odd", "odd", "vormelin-earth failed the query: odd (org.example.Odd)", TerrainProblem::Other},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bus::describeEarthError(c.name, c.message), c.says);
        EXPECT_EQ(bus::earthErrorProblem(c.name), c.problem) << c.name;
    }
}

}  // namespace
}  // namespace vormelin

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "BusTerrainTest.moc"
