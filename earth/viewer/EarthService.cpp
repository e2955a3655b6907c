#include "earth/viewer/EarthService.h"

#include <QDBusError>
#include <stdexcept>

#include "earth/viewer/EarthState.h"
#include "earth/dem/DemTerrainQuery.h"
#include "table/CellText.h"

namespace vormelin::earth {

EarthService::EarthService(EarthState& state, QObject* parent) : QObject(parent), state_(state) {}

void EarthService::fail(const QString& name, const QString& message)
{
    if (calledFromDBus())
        sendErrorReply(name, message);
}

double EarthService::PointOnTerrain(double x, double y, double& longitude, double& altitude)
{
    longitude = 0;
    altitude = 0;
    if (!dem::isViewPoint(x, y)) {
        fail(QDBusError::errorString(QDBusError::InvalidArgs),
             QString::fromStdString("x and y must be finite numbers from -1 to +1, not x = " + realText(x)
                                    + ", y = " + realText(y)));
        return 0;
    }
    const GeodeticPoint position = dem::viewPosition(state_.view(), x, y);
    dem::Dem* dem = state_.dem();
    if (!dem) {
        state_.recordQuery(x, y, false);
        fail(QString::fromLatin1(kNoTerrainError),
             QString::fromStdString("no terrain at latitude " + realText(position.latitude) + ", longitude "
                                    + realText(position.longitude) + ": vormelin-earth has no DEM open"));
        return 0;
    }
    dem::DemSample sample;
    try {
        sample = dem->sample(position);
    } catch (const dem::DemError& error) {
        state_.recordQuery(x, y, false);
        fail(QString::fromLatin1(kReadFailedError), QString::fromStdString(error.what()));
        return 0;
    }
    state_.recordQuery(x, y, sample.hasTerrain());
    if (!sample.hasTerrain()) {
        fail(QString::fromLatin1(kNoTerrainError),
             QString::fromStdString(dem::noTerrainMessage(position, sample.kind, dem->displayName())));
        return 0;
    }
    longitude = position.longitude;
    altitude = sample.altitude;
    return position.latitude;
}

double EarthService::View(double& longitude, double& width)
{
    longitude = state_.view().longitude;
    width = state_.view().width;
    return state_.view().latitude;
}

void EarthService::SetView(double latitude, double longitude, double width)
{
    try {
        state_.setView({latitude, longitude, width});
    } catch (const std::invalid_argument& error) {
        fail(QDBusError::errorString(QDBusError::InvalidArgs), QString::fromStdString(error.what()));
    }
}

void EarthService::OpenDem(const QString& path)
{
    try {
        state_.openDem(path);
    } catch (const dem::DemError& error) {
        fail(QString::fromLatin1(kCannotOpenError), QString::fromStdString(error.what()));
    }
}

QString EarthService::DemPath()
{
    return state_.demPath();
}

void EarthService::Raise()
{
    emit raiseRequested();
}

}  // namespace vormelin::earth
