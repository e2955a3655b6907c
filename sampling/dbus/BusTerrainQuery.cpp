#include "sampling/dbus/BusTerrainQuery.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusPendingReply>
#include <memory>

#include "earth1interface.h"
#include "sampling/PlatformTerrain.h"

namespace vormelin {
namespace bus {
namespace {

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
    EarthConnection()
    {
        if (!QCoreApplication::instance())
            ownApplication_ = std::make_unique<QCoreApplication>(argc_, argv_);
        QDBusConnection connection =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QString::fromLatin1(kConnectionName));
        if (!connection.isConnected()) {
            const QString reason = connection.lastError().message();
            QDBusConnection::disconnectFromBus(QString::fromLatin1(kConnectionName));
            throw TerrainError("cannot reach the session bus (" + reason.toStdString()
                               + "): vormelin-earth answers there; start vormelin-earth first in this desktop "
                                 "session");
        }
        proxy_ = std::make_unique<OrgVormelinEarth1Interface>(QString::fromLatin1(kEarthService),
                                                              QString::fromLatin1(kEarthPath), connection);
        proxy_->setTimeout(kCallTimeoutMs);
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
    inline static int argc_ = 1;
    inline static char argv0_[] = "vormelin";
    inline static char* argv_[] = {argv0_, nullptr};
    std::unique_ptr<QCoreApplication> ownApplication_;
    std::unique_ptr<OrgVormelinEarth1Interface> proxy_;
};

class BusTerrainQuery final : public TerrainQuery {
public:
    explicit BusTerrainQuery(EarthHandles& handles) noexcept : handles_(handles) {}

    std::unique_ptr<TerrainPoint> pointOnTerrain(double x, double y) override
    {
        EarthConnection* const connection = &applicationIn<EarthConnection>(handles_, "vormelin-earth");
        QDBusPendingReply<double, double, double> reply = connection->proxy().PointOnTerrain(x, y);
        reply.waitForFinished();
        if (reply.isError()) {
            const QDBusError error = reply.error();
            const std::string name = error.name().toStdString();
            throw TerrainError(describeEarthError(name, error.message().toStdString()), earthErrorProblem(name));
        }
        return std::make_unique<FixedTerrainPoint>(reply.argumentAt<0>(), reply.argumentAt<1>(), reply.argumentAt<2>());
    }

private:
    EarthHandles& handles_;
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

std::unique_ptr<TerrainQuery> makePlatformTerrainQuery(EarthHandles& handles)
{
    return std::make_unique<bus::BusTerrainQuery>(handles);
}

}  // namespace vormelin
