// What vormelin-earth shows and answers from: the open DEM, the view, and the
// points of the latest sampling run.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "earth/dem/Dem.h"
#include "earth/dem/ViewGeometry.h"

namespace vormelin::earth {

struct QueriedPoint {
    double x = 0;
    double y = 0;
    bool hasTerrain = false;
};

class EarthState : public QObject {
    Q_OBJECT

public:
    explicit EarthState(QObject* parent = nullptr);
    ~EarthState() override;

    // Opens a DEM and shows the whole of it; on failure throws dem::DemError
    // and keeps the DEM shown before.
    void openDem(const QString& path);
    dem::Dem* dem() const noexcept { return dem_.get(); }
    QString demPath() const;
    // What was said on opening, and why the last open failed (if it did).
    QStringList demNotes() const;

    const dem::ViewFrame& view() const noexcept { return view_; }
    // Throws std::invalid_argument with the reason for an unusable view.
    void setView(const dem::ViewFrame& view);
    void showWholeDem();

    // A run starts at (−1, −1), its first node: the points of the run before
    // are dropped then, and when the view changes.
    void recordQuery(double x, double y, bool hasTerrain);
    const std::vector<QueriedPoint>& runPoints() const noexcept { return runPoints_; }
    // Counts the times the points were dropped.
    unsigned runNumber() const noexcept { return runNumber_; }

signals:
    void demChanged();
    void viewChanged();
    void runPointsChanged();

private:
    std::unique_ptr<dem::Dem> dem_;
    dem::ViewFrame view_{49.8, 6.1, 100'000};
    std::vector<QueriedPoint> runPoints_;
    unsigned runNumber_ = 0;
};

}  // namespace vormelin::earth
