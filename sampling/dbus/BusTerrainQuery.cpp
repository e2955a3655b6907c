#include "sampling/dbus/BusTerrainQuery.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusPendingReply>
#include <QElapsedTimer>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "earth1interface.h"
#include "sampling/PlatformTerrain.h"
#include "table/CellText.h"

namespace vormelin {
namespace bus {
namespace {

// A viewer that is alive answers every call within kCallTimeoutMs: while
// terrain data is still on its way (world tiles) it says so with
// Error.Timeout after a few seconds, and the query asks again, as long as
// the data keeps arriving, up to this long in all.
constexpr int kDataWaitTotalMs = 120000;
const char* const kStillReading = "org.vormelin.Earth1.Error.Timeout";
const char* const kConnectionName = "vormelin-terrain-query";

bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The application object of EarthHandles on Linux: the bus connection and
// the proxy of vormelin-earth's object. A program without a Qt application
// object (vormelin-cli) gets one for as long as the connection lives.
class EarthConnection final : public EarthApplication {
public:
    static TerrainResult<std::unique_ptr<EarthConnection>> connect()
    {
        auto made = std::unique_ptr<EarthConnection>(new EarthConnection());
        QDBusConnection connection =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QString::fromLatin1(kConnectionName));
        if (!connection.isConnected())
            return terrainFailure("cannot reach the session bus (" + connection.lastError().message().toStdString()
                                  + "): vormelin-earth answers there; start vormelin-earth first in this desktop "
                                    "session");
        made->proxy_ = std::make_unique<OrgVormelinEarth1Interface>(QString::fromLatin1(kEarthService),
                                                                    QString::fromLatin1(kEarthPath), connection);
        made->proxy_->setTimeout(kCallTimeoutMs);
        return made;
    }

    ~EarthConnection() override
    {
        proxy_.reset();
        QDBusConnection::disconnectFromBus(QString::fromLatin1(kConnectionName));
    }

    EarthConnection(const EarthConnection&) = delete;
    EarthConnection& operator=(const EarthConnection&) = delete;

    OrgVormelinEarth1Interface& proxy() noexcept { return *proxy_; }

private:
    EarthConnection()
    {
        if (!QCoreApplication::instance())
            ownApplication_ = std::make_unique<QCoreApplication>(argc_, argv_);
    }

    inline static int argc_ = 1;
    inline static char argv0_[] = "vormelin";
    inline static char* argv_[] = {argv0_, nullptr};
    std::unique_ptr<QCoreApplication> ownApplication_;
    std::unique_ptr<OrgVormelinEarth1Interface> proxy_;
};

Failure<TerrainFailure> earthFailure(const std::string& name, const std::string& message)
{
    return terrainFailure(describeEarthError(name, message), earthErrorProblem(name));
}

Failure<TerrainFailure> earthFailure(const QDBusError& error)
{
    return earthFailure(error.name().toStdString(), error.message().toStdString());
}

// Sends a call again while the viewer answers that its data is still on the
// way, within kDataWaitTotalMs; the last reply, whatever it says.
// Each time it asks again, waiting is told how often it has asked.
template <typename Call, typename Waiting>
auto askWhileReading(const Call& call, const Waiting& waiting)
{
    QElapsedTimer waited;
    waited.start();
    for (int asked = 1;; ++asked) {
        auto reply = call();
        reply.waitForFinished();
        if (!reply.isError() || reply.error().name() != QLatin1String(kStillReading)
            || waited.elapsed() >= kDataWaitTotalMs)
            return reply;
        waiting(asked + 1);
    }
}

// Appends the first count answers of a reply; a reply of another length is
// a viewer gone wrong.
TerrainResult<void> takeAnswers(std::size_t count, const QList<double>& latitudes, const QList<double>& longitudes,
                                const QList<double>& altitudes, std::vector<TerrainPoint>& answers)
{
    const auto n = static_cast<qsizetype>(count);
    if (latitudes.size() != n || longitudes.size() != n || altitudes.size() != n)
        return terrainFailure("vormelin-earth answered " + std::to_string(latitudes.size()) + " positions of "
                              + std::to_string(count) + ": restart vormelin-earth and sample again");
    for (qsizetype k = 0; k < n; ++k)
        answers.push_back({latitudes[k], longitudes[k], altitudes[k]});
    return {};
}

class BusTerrainQuery final : public TerrainQuery {
public:
    explicit BusTerrainQuery(EarthHandles& handles) noexcept : handles_(handles) {}

    TerrainResult<TerrainPoint> pointOnTerrain(ViewPosition at) override
    {
        auto earth = proxy();
        if (!earth)
            return fail(std::move(earth).error());
        QDBusPendingReply<double, double, double> reply = askWhileReading(
            [&] { return QDBusPendingReply<double, double, double>((*earth)->PointOnTerrain(at.x, at.y)); }, waiting());
        if (reply.isError())
            return earthFailure(reply.error());
        return TerrainPoint{reply.argumentAt<0>(), reply.argumentAt<1>(), reply.argumentAt<2>()};
    }

    // A grid row in one call: a query over the bus costs wake-ups of three
    // processes, far more than the terrain read behind it. The viewer
    // answers the positions before a failing one with the failure, its index
    // a number of its own.
    TerrainResult<void> pointsOnTerrain(std::span<const ViewPosition> positions,
                                        std::vector<TerrainPoint>& answers) override
    {
        if (batches_ == Batches::none)
            return TerrainQuery::pointsOnTerrain(positions, answers);
        auto earth = proxy();
        if (!earth)
            return fail(std::move(earth).error());
        QList<double> xs, ys;
        xs.reserve(static_cast<qsizetype>(positions.size()));
        ys.reserve(static_cast<qsizetype>(positions.size()));
        for (const ViewPosition& at : positions) {
            xs << at.x;
            ys << at.y;
        }
        if (batches_ == Batches::untilFailure) {
            using Reply = QDBusPendingReply<QList<double>, QList<double>, QList<double>, int, QString, QString>;
            Reply reply
                = askWhileReading([&] { return Reply((*earth)->PointsOnTerrainUpToFailure(xs, ys)); }, waiting());
            if (!reply.isError()) {
                const int failed = reply.argumentAt<3>();
                if (failed >= static_cast<int>(positions.size()))
                    return terrainFailure("vormelin-earth answered a failure at position " + std::to_string(failed)
                                          + " of " + std::to_string(positions.size())
                                          + ": restart vormelin-earth and sample again");
                const std::size_t answered = failed < 0 ? positions.size() : static_cast<std::size_t>(failed);
                if (TerrainResult<void> taken = takeAnswers(answered, reply.argumentAt<0>(), reply.argumentAt<1>(),
                                                            reply.argumentAt<2>(), answers);
                    !taken)
                    return taken;
                if (failed >= 0)
                    return earthFailure(reply.argumentAt<4>().toStdString(), reply.argumentAt<5>().toStdString());
                return {};
            }
            if (reply.error().type() != QDBusError::UnknownMethod)
                return earthFailure(reply.error());
            batches_ = Batches::whole;  // a viewer from before PointsOnTerrainUpToFailure
        }
        using Reply = QDBusPendingReply<QList<double>, QList<double>, QList<double>>;
        Reply reply = askWhileReading([&] { return Reply((*earth)->PointsOnTerrain(xs, ys)); }, waiting());
        if (reply.isError()) {
            const QDBusError error = reply.error();
            if (error.type() == QDBusError::UnknownMethod)
                batches_ = Batches::none;  // a viewer from before batches
            else if (error.name() != QLatin1String("org.vormelin.Earth1.Error.NoTerrain")
                     && error.name() != QLatin1String("org.vormelin.Earth1.Error.ReadFailed"))
                return earthFailure(error);
            // The grid row one position at a time: the positions before the
            // failing one are answered, and the failure is its own.
            return TerrainQuery::pointsOnTerrain(positions, answers);
        }
        return takeAnswers(positions.size(), reply.argumentAt<0>(), reply.argumentAt<1>(), reply.argumentAt<2>(),
                           answers);
    }

    // A run is taken from one view of one terrain: both before it, compared
    // after each grid row (opening the world terrain keeps the view, so the
    // view alone would not tell). The two questions go out together.
    TerrainResult<void> beginRun() override
    {
        TerrainResult<State> now = currentState();
        if (!now)
            return fail(std::move(now).error());
        runState_ = *now;
        return {};
    }

    TerrainResult<void> checkRun() override
    {
        const TerrainResult<State> now = currentState();
        if (!now)
            return fail(now.error());
        const View& was = runState_.view;
        if (now->view.latitude != was.latitude || now->view.longitude != was.longitude || now->view.width != was.width)
            return terrainFailure("the view of vormelin-earth changed during the run (it was centred on "
                                      + realText(was.latitude) + ", " + realText(was.longitude) + " and "
                                      + realText(was.width) + " m wide): the rows would come from two views; "
                                        "leave the view as it is while sampling, and sample again",
                                  TerrainProblem::ViewChanged);
        if (now->terrain != runState_.terrain)
            return terrainFailure("vormelin-earth opened other terrain during the run (" + now->terrain
                                      + " in place of "
                                      + (runState_.terrain.empty() ? std::string("none") : runState_.terrain)
                                      + "): the rows would come from two terrains; sample again",
                                  TerrainProblem::OtherTerrain);
        return {};
    }

    TerrainResult<HeightSystem> heightSystem() override
    {
        auto earth = proxy();
        if (!earth)
            return fail(std::move(earth).error());
        QDBusPendingReply<QString, int> heights = (*earth)->Heights();
        heights.waitForFinished();
        if (heights.isError()) {
            // A viewer from before Heights: it does not say them.
            if (heights.error().name() == QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"))
                return HeightSystem::unknown();
            return earthFailure(heights.error());
        }
        HeightSystem system{heights.argumentAt<0>().toStdString(), std::nullopt};
        if (const int epsg = heights.argumentAt<1>(); epsg > 0)
            system.epsg = epsg;
        return system;
    }

private:
    struct View {
        double latitude = 0;
        double longitude = 0;
        double width = 0;
    };

    struct State {
        View view;
        std::string terrain;  // what DemPath answers
    };

    // Which batch calls the viewer has: the one with failures in its answer,
    // only the one that fails as a whole, or none.
    enum class Batches { untilFailure, whole, none };

    // What askWhileReading tells while the viewer's data is on its way.
    std::function<void(int)> waiting() const
    {
        return [this](int asked) { noteWaiting(asked); };
    }

    TerrainResult<OrgVormelinEarth1Interface*> proxy()
    {
        TerrainResult<EarthConnection*> connection =
            applicationIn<EarthConnection>(handles_, "vormelin-earth", [] { return EarthConnection::connect(); });
        if (!connection)
            return fail(std::move(connection).error());
        return &(*connection)->proxy();
    }

    TerrainResult<State> currentState()
    {
        auto earth = proxy();
        if (!earth)
            return fail(std::move(earth).error());
        QDBusPendingReply<double, double, double> view = (*earth)->View();
        QDBusPendingReply<QString> terrain = (*earth)->DemPath();
        view.waitForFinished();
        terrain.waitForFinished();
        if (view.isError())
            return earthFailure(view.error());
        if (terrain.isError())
            return earthFailure(terrain.error());
        return State{{view.argumentAt<0>(), view.argumentAt<1>(), view.argumentAt<2>()},
                     terrain.argumentAt<0>().toStdString()};
    }

    EarthHandles& handles_;
    Batches batches_ = Batches::untilFailure;
    State runState_;
};

}  // namespace

TerrainProblem earthErrorProblem(const std::string& name)
{
    if (name == "org.freedesktop.DBus.Error.ServiceUnknown" || name == "org.freedesktop.DBus.Error.NameHasNoOwner"
        || startsWith(name, "org.freedesktop.DBus.Error.Spawn."))
        return TerrainProblem::NotRunning;
    if (name == "org.freedesktop.DBus.Error.NoReply" || name == "org.freedesktop.DBus.Error.Disconnected"
        || name == "org.freedesktop.DBus.Error.Timeout" || name == "org.freedesktop.DBus.Error.TimedOut")
        return TerrainProblem::NotAnswering;
    if (name == std::string(kEarthService) + ".Error.NoTerrain")
        return TerrainProblem::NoTerrain;
    if (name == "org.freedesktop.DBus.Error.NoMemory")
        return TerrainProblem::OutOfMemory;
    return TerrainProblem::Other;
}

std::string describeEarthError(const std::string& name, const std::string& message)
{
    const std::string said = message.empty() ? name : message;
    if (name == "org.freedesktop.DBus.Error.ServiceUnknown" || name == "org.freedesktop.DBus.Error.NameHasNoOwner")
        return "vormelin-earth is not running on the session bus: start vormelin-earth first, then sample again";
    if (startsWith(name, "org.freedesktop.DBus.Error.Spawn."))
        return "vormelin-earth is not running and the session bus could not start it (" + said
            + "): start vormelin-earth first, then sample again";
    if (name == "org.freedesktop.DBus.Error.NoReply" || name == "org.freedesktop.DBus.Error.Disconnected"
        || name == "org.freedesktop.DBus.Error.Timeout" || name == "org.freedesktop.DBus.Error.TimedOut")
        return "vormelin-earth stopped answering (" + said
            + "): start vormelin-earth again and repeat the run";
    if (name == "org.freedesktop.DBus.Error.UnknownMethod" || name == "org.freedesktop.DBus.Error.UnknownObject"
        || name == "org.freedesktop.DBus.Error.UnknownInterface")
        return std::string("the program that owns ") + kEarthService
            + " on the session bus is not a vormelin-earth this program can use (" + said + ")";
    if (startsWith(name, std::string(kEarthService) + ".Error."))
        return said;
    if (name == "org.freedesktop.DBus.Error.InvalidArgs")
        return "vormelin-earth refused the query: " + said;
    return "vormelin-earth failed the query: " + said + " (" + name + ")";
}

}  // namespace bus

TerrainResult<std::unique_ptr<TerrainQuery>> makePlatformTerrainQuery(EarthHandles& handles)
{
    return std::unique_ptr<TerrainQuery>(std::make_unique<bus::BusTerrainQuery>(handles));
}

}  // namespace vormelin
