#include "earth/viewer/EarthService.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QEventLoop>
#include <QTimer>
#include <memory>
#include <stdexcept>

#include "earth/viewer/EarthState.h"
#include "earth/viewer/QueryReply.h"
#include "table/CellText.h"

namespace vormelin::earth {
namespace {

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

std::string indexPrefix(std::size_t index, const ViewPosition& at)
{
    return "index " + wholeNumberText(static_cast<std::int64_t>(index)) + " (x = " + realText(at.x)
        + ", y = " + realText(at.y) + "): ";
}

// The reply to a query from what the state answered (QueryReply.h, as the
// COM server's host answers too), in the bus's terms.
EarthService::Reply replyOf(const std::vector<ViewPosition>& positions, bool many, const dem::ViewFrame& view,
                            const PositionAnswers& result, const std::string& openFailure)
{
    const QueryReply answered = queryReplyOf(positions, view, result, openFailure);
    EarthService::Reply reply;
    for (const TerrainPoint& point : answered.points) {
        reply.latitude << point.latitude;
        reply.longitude << point.longitude;
        reply.altitude << point.altitude;
    }
    if (answered.failed()) {
        const auto index = static_cast<std::size_t>(answered.failedIndex);
        reply.errorName = QString::fromLatin1(answered.error == QueryReply::Error::readFailed ? kReadFailedError
                                                                                              : kNoTerrainError);
        reply.errorMessage = text((many ? indexPrefix(index, positions[index]) : std::string()) + answered.message);
        reply.failedIndex = answered.failedIndex;
        reply.positionMessage = text(answered.message);
    }
    return reply;
}

}  // namespace

EarthService::EarthService(EarthState& state, QObject* parent) : QObject(parent), state_(state) {}

void EarthService::fail(const QString& name, const QString& message)
{
    if (calledFromDBus())
        sendErrorReply(name, message);
    lastDirect_ = Reply::error(name, message);
}

void EarthService::respond(const std::function<void(Deliver)>& work)
{
    if (calledFromDBus()) {
        setDelayedReply(true);
        work([connection = connection(), message = message()](const Reply& reply) {
            QList<QVariant> values;
            if (message.member() == QStringLiteral("PointsOnTerrainUpToFailure") && (!reply.failed() || reply.failedIndex >= 0)) {
                values << QVariant::fromValue(reply.latitude) << QVariant::fromValue(reply.longitude)
                       << QVariant::fromValue(reply.altitude) << reply.failedIndex << reply.errorName
                       << reply.positionMessage;
                connection.send(message.createReply(values));
                return;
            }
            if (reply.failed()) {
                connection.send(message.createErrorReply(reply.errorName, reply.errorMessage));
                return;
            }
            if (message.member() == QStringLiteral("PointOnTerrain"))
                values << reply.latitude.value(0) << reply.longitude.value(0) << reply.altitude.value(0);
            else if (message.member() == QStringLiteral("PointsOnTerrain"))
                values << QVariant::fromValue(reply.latitude) << QVariant::fromValue(reply.longitude)
                       << QVariant::fromValue(reply.altitude);
            connection.send(message.createReply(values));
        });
        return;
    }
    // A direct call waits here, with the window's events going on.
    auto done = std::make_shared<bool>(false);
    QEventLoop loop;
    work([this, done, &loop](const Reply& reply) {
        lastDirect_ = reply;
        *done = true;
        loop.quit();
    });
    if (!*done)
        loop.exec();
}

void EarthService::ask(std::vector<ViewPosition> positions, bool many, Deliver deliver)
{
    auto replied = std::make_shared<bool>(false);
    auto once = std::make_shared<Deliver>(std::move(deliver));
    QTimer::singleShot(dataWaitMs_, this, [replied, once, seconds = dataWaitMs_ / 1000.0] {
        if (*replied)
            return;
        *replied = true;
        (*once)(Reply::error(QString::fromLatin1(kTimeoutError),
                      QStringLiteral("vormelin-earth waited %1 s for the terrain data of this query without getting "
                                     "it all: the network is slow or down, or the data is large; what arrived is "
                                     "kept, so asking again goes further")
                          .arg(seconds)));
    });
    EarthState* state = &state_;
    state_.answerPositions(positions, [state, replied, once, positions, many](const dem::ViewFrame& view,
                                                                               PositionAnswers result) {
        // The points are drawn whether or not the caller still waits.
        state->recordQueries(queriedPointsOf(positions, result));
        if (*replied)
            return;
        *replied = true;
        (*once)(replyOf(positions, many, view, result, state->openFailure()));
    });
}

double EarthService::PointOnTerrain(double x, double y, double& longitude, double& altitude)
{
    longitude = 0;
    altitude = 0;
    if (!dem::isViewPoint(x, y)) {
        fail(QDBusError::errorString(QDBusError::InvalidArgs),
             text("x and y must be finite numbers from -1 to +1, not x = " + realText(x) + ", y = " + realText(y)));
        return 0;
    }
    respond([&](Deliver deliver) { ask({ViewPosition{x, y}}, false, std::move(deliver)); });
    if (calledFromDBus() || lastDirect_.failed())
        return 0;
    longitude = lastDirect_.longitude.value(0);
    altitude = lastDirect_.altitude.value(0);
    return lastDirect_.latitude.value(0);
}

std::vector<ViewPosition> EarthService::checkedPositions(const QList<double>& x, const QList<double>& y)
{
    const QString invalid = QDBusError::errorString(QDBusError::InvalidArgs);
    if (x.size() != y.size()) {
        fail(invalid, QStringLiteral("x and y must hold as many numbers, not %1 and %2").arg(x.size()).arg(y.size()));
        return {};
    }
    if (x.size() > kMostPositionsACall) {
        fail(invalid, QStringLiteral("at most %1 positions go into one call, not %2").arg(kMostPositionsACall).arg(x.size()));
        return {};
    }
    std::vector<ViewPosition> positions;
    positions.reserve(static_cast<std::size_t>(x.size()));
    for (qsizetype k = 0; k < x.size(); ++k) {
        if (!dem::isViewPoint(x[k], y[k])) {
            fail(invalid, text("index " + wholeNumberText(k) + ": x and y must be finite numbers from -1 to +1, not x = "
                               + realText(x[k]) + ", y = " + realText(y[k])));
            return {};
        }
        positions.push_back({x[k], y[k]});
    }
    if (positions.empty() && !calledFromDBus())
        lastDirect_ = Reply{};
    return positions;
}

QList<double> EarthService::PointsOnTerrain(const QList<double>& x, const QList<double>& y, QList<double>& longitude,
                                            QList<double>& altitude)
{
    longitude.clear();
    altitude.clear();
    std::vector<ViewPosition> positions = checkedPositions(x, y);
    if (positions.empty())
        return {};
    respond([&](Deliver deliver) { ask(std::move(positions), true, std::move(deliver)); });
    if (calledFromDBus() || lastDirect_.failed())
        return {};
    longitude = lastDirect_.longitude;
    altitude = lastDirect_.altitude;
    return lastDirect_.latitude;
}

QList<double> EarthService::PointsOnTerrainUpToFailure(const QList<double>& x, const QList<double>& y,
                                                       QList<double>& longitude, QList<double>& altitude, int& failed,
                                                       QString& errorName, QString& errorMessage)
{
    longitude.clear();
    altitude.clear();
    failed = -1;
    errorName.clear();
    errorMessage.clear();
    std::vector<ViewPosition> positions = checkedPositions(x, y);
    if (positions.empty())
        return {};
    respond([&](Deliver deliver) { ask(std::move(positions), true, std::move(deliver)); });
    if (calledFromDBus() || (lastDirect_.failed() && lastDirect_.failedIndex < 0))
        return {};
    failed = lastDirect_.failedIndex;
    if (failed >= 0) {
        errorName = lastDirect_.errorName;
        errorMessage = lastDirect_.positionMessage;
    }
    longitude = lastDirect_.longitude;
    altitude = lastDirect_.altitude;
    return lastDirect_.latitude;
}

bool EarthService::answerWhenSettled(std::function<QDBusMessage(const QDBusMessage& call)> reply)
{
    // While terrain opens, the view it will be shown in and its path are not
    // settled yet: a caller on the bus is answered once they are, or once
    // the data wait is over with what is shown then (an opening may stall
    // for minutes, and a caller must not wait that long for it).
    if (!calledFromDBus() || !state_.opening())
        return false;
    setDelayedReply(true);
    auto answer = [replied = std::make_shared<bool>(false), reply = std::move(reply), connection = connection(),
                   call = message()] {
        if (*replied)
            return;
        *replied = true;
        connection.send(reply(call));
    };
    QTimer::singleShot(dataWaitMs_, this, answer);
    state_.afterOpening(answer);
    return true;
}

double EarthService::View(double& longitude, double& width)
{
    if (answerWhenSettled([state = &state_](const QDBusMessage& call) {
            const dem::ViewFrame& view = state->view();
            return call.createReply(QList<QVariant>{view.latitude, view.longitude, view.width});
        }))
        return 0;
    longitude = state_.view().longitude;
    width = state_.view().width;
    return state_.view().latitude;
}

void EarthService::SetView(double latitude, double longitude, double width)
{
    try {
        state_.setView({latitude, longitude, width});
    } catch (const std::invalid_argument& error) {
        fail(QDBusError::errorString(QDBusError::InvalidArgs), text(error.what()));
    }
}

void EarthService::OpenDem(const QString& path)
{
    respond([&](Deliver deliver) {
        auto replied = std::make_shared<bool>(false);
        auto once = std::make_shared<Deliver>(std::move(deliver));
        QTimer::singleShot(dataWaitMs_, this, [replied, once, path, seconds = dataWaitMs_ / 1000] {
            if (*replied)
                return;
            *replied = true;
            (*once)(Reply::error(QString::fromLatin1(kTimeoutError),
                          QStringLiteral("opening %1 takes longer than %2 s; it goes on, and the viewer shows it once "
                                         "it is open (DemPath tells)")
                              .arg(path)
                              .arg(seconds)));
        });
        state_.openDem(path, false, [replied, once](OpenEnd end, const QString& message) {
            if (*replied)
                return;
            *replied = true;
            (*once)(end == OpenEnd::opened ? Reply{} : Reply::error(QString::fromLatin1(kCannotOpenError), message));
        });
    });
}

QString EarthService::DemPath()
{
    if (answerWhenSettled([state = &state_](const QDBusMessage& call) {
            return call.createReply(QString::fromStdString(state->sourcePath()));
        }))
        return {};
    return QString::fromStdString(state_.sourcePath());
}

QString EarthService::Heights(int& epsg)
{
    if (answerWhenSettled([state = &state_](const QDBusMessage& call) {
            const HeightSystem heights = state->sourceHeights();
            return call.createReply(QList<QVariant>{QString::fromStdString(heights.name), heights.epsg.value_or(0)});
        }))
        return {};
    const HeightSystem heights = state_.sourceHeights();
    epsg = heights.epsg.value_or(0);
    return QString::fromStdString(heights.name);
}

void EarthService::Raise()
{
    emit raiseRequested();
}

}  // namespace vormelin::earth
