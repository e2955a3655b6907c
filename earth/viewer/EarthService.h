// The D-Bus face of vormelin-earth: the methods of org.vormelin.Earth1
// (interfaces/dbus/org.vormelin.Earth1.xml), called through the generated
// adaptor. Queries are answered later (delayed replies) from the query
// thread of EarthState, so a query that waits for data never holds up the
// window or the other calls.
#pragma once

#include <QDBusContext>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <vector>

#include "sampling/TerrainQuery.h"

namespace vormelin::earth {

class EarthState;

inline constexpr const char* kServiceName = "org.vormelin.Earth1";
inline constexpr const char* kObjectPath = "/org/vormelin/Earth1";
inline constexpr const char* kNoTerrainError = "org.vormelin.Earth1.Error.NoTerrain";
inline constexpr const char* kReadFailedError = "org.vormelin.Earth1.Error.ReadFailed";
inline constexpr const char* kTimeoutError = "org.vormelin.Earth1.Error.Timeout";
inline constexpr const char* kCannotOpenError = "org.vormelin.Earth1.Error.CannotOpen";

// How long a query waits for its data before it fails.
inline constexpr int kDataWaitSeconds = 4;
// At most this many positions in one PointsOnTerrain call.
inline constexpr int kMostPositionsACall = 1'000'000;

class EarthService : public QObject, protected QDBusContext {
    Q_OBJECT

public:
    explicit EarthService(EarthState& state, QObject* parent = nullptr);

    // How long queries wait for their data; tests make it short.
    void setDataWait(int milliseconds) noexcept { dataWaitMs_ = milliseconds; }

    // What a call answered: values, or an error's name and message. A
    // position that failed is failedIndex; the values then answer the
    // positions before it, and positionMessage is the error's message
    // without PointsOnTerrain's "index K (x = X, y = Y): " in front.
    struct Reply {
        QString errorName;
        QString errorMessage;
        QList<double> latitude;
        QList<double> longitude;
        QList<double> altitude;
        int failedIndex = -1;
        QString positionMessage;
        bool failed() const noexcept { return !errorName.isEmpty(); }
        static Reply error(const QString& name, const QString& message)
        {
            Reply reply;
            reply.errorName = name;
            reply.errorMessage = message;
            return reply;
        }
    };
    // The reply of the last call made directly, not from the bus (tests).
    const Reply& lastDirectReply() const noexcept { return lastDirect_; }

public slots:
    // Called from the bus these answer later; called directly they wait for
    // the answer and return it.
    double PointOnTerrain(double x, double y, double& longitude, double& altitude);
    QList<double> PointsOnTerrain(const QList<double>& x, const QList<double>& y, QList<double>& longitude,
                                  QList<double>& altitude);
    // As PointsOnTerrain, with a failing position answered, not as an
    // error: its index in failed (-1 when none failed), its error's name and
    // message, and the values of the positions before it.
    QList<double> PointsOnTerrainUpToFailure(const QList<double>& x, const QList<double>& y, QList<double>& longitude,
                                             QList<double>& altitude, int& failed, QString& errorName,
                                             QString& errorMessage);
    double View(double& longitude, double& width);
    QString Heights(int& epsg);
    void SetView(double latitude, double longitude, double width);
    void OpenDem(const QString& path);
    QString DemPath();
    void Raise();

signals:
    void raiseRequested();

private:
    using Deliver = std::function<void(const Reply&)>;
    // Asks for the positions; deliver gets the reply, or the Timeout error
    // once the wait is over, exactly once.
    void ask(std::vector<ViewPosition> positions, bool many, Deliver deliver);
    // The positions of a PointsOnTerrain call, checked; an empty list, with
    // the error sent, when they are not usable.
    std::vector<ViewPosition> checkedPositions(const QList<double>& x, const QList<double>& y);
    // How the reply reaches the caller: later on the bus, or now to a direct one.
    void respond(const std::function<void(Deliver)>& work);
    void fail(const QString& name, const QString& message);
    // For a bus call while terrain opens: answers it later with reply and
    // says so; false when the call is to be answered now.
    bool answerWhenSettled(std::function<QDBusMessage(const QDBusMessage& call)> reply);

    EarthState& state_;
    int dataWaitMs_ = kDataWaitSeconds * 1000;
    Reply lastDirect_;
};

}  // namespace vormelin::earth
