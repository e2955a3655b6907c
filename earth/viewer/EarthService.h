// The D-Bus face of vormelin-earth: the methods of org.vormelin.Earth1
// (org.vormelin.Earth1.xml), called through the generated adaptor.
#pragma once

#include <QDBusContext>
#include <QObject>
#include <QString>

namespace vormelin::earth {

class EarthState;

inline constexpr const char* kServiceName = "org.vormelin.Earth1";
inline constexpr const char* kObjectPath = "/org/vormelin/Earth1";
inline constexpr const char* kNoTerrainError = "org.vormelin.Earth1.Error.NoTerrain";
inline constexpr const char* kReadFailedError = "org.vormelin.Earth1.Error.ReadFailed";
inline constexpr const char* kCannotOpenError = "org.vormelin.Earth1.Error.CannotOpen";

class EarthService : public QObject, protected QDBusContext {
    Q_OBJECT

public:
    explicit EarthService(EarthState& state, QObject* parent = nullptr);

public slots:
    double PointOnTerrain(double x, double y, double& longitude, double& altitude);
    double View(double& longitude, double& width);
    void SetView(double latitude, double longitude, double width);
    void OpenDem(const QString& path);
    QString DemPath();
    void Raise();

signals:
    void raiseRequested();

private:
    void fail(const QString& name, const QString& message);

    EarthState& state_;
};

}  // namespace vormelin::earth
