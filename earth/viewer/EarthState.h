// What vormelin-earth shows and answers from: the terrain source (a DEM or
// the world terrain), the view, and the points of the latest sampling run.
//
// Nothing here reads terrain on the window's thread. Opening a source, the
// pictures of the view and the answers to terrain queries are read on
// threads of their own, each with a reader of its own, and handed back to
// the window's thread when ready; the window keeps working meanwhile.
#pragma once

#include <QImage>
#include <atomic>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <span>
#include <unordered_set>
#include <utility>
#include <vector>

#include "earth/dem/TerrainSource.h"
#include "earth/dem/ViewGeometry.h"
#include "earth/world/TileStore.h"
#include "sampling/GridDensity.h"
#include "sampling/TerrainQuery.h"

namespace vormelin::earth {

struct QueriedPoint {
    double x = 0;
    double y = 0;
    bool hasTerrain = false;
};

// The answer for one position of a query.
struct PositionAnswer {
    GeodeticPoint position;
    dem::DemSample sample;
};

// The answers for the positions of a query, in order, up to and including
// the first position without terrain; or why they could not be read.
struct PositionAnswers {
    std::string describedAs;  // the source that answered, for messages
    std::vector<PositionAnswer> answers;
    std::string readFailure;  // the data could not be read for position answers.size()
    bool noSource = false;    // nothing is open to answer from
};

// A picture of a view, as far as it has been read.
struct Picture {
    dem::ViewFrame view;
    QSize size;
    unsigned sourceNumber = 0;
    QImage relief;
    dem::ViewRaster raster;  // elevations under the picture's pixels
    QString problem;         // why it is missing or incomplete; empty if neither
    bool complete = false;   // false while it is still being read
};

// Which nodes of a grid over a view have terrain, before any run.
struct GridPreview {
    dem::ViewFrame view;
    GridDensity density;
    unsigned sourceNumber = 0;
    std::vector<unsigned char> hasTerrain;  // one a node, in the order of the grid walk
    QString problem;                        // why the nodes could not be read
};

class EarthState : public QObject {
    Q_OBJECT

public:
    // A run has at most this many points: the densest grid.
    static constexpr std::size_t kMostRunPoints = 81 * 61;

    explicit EarthState(world::WorldOptions worldOptions = {}, QObject* parent = nullptr);
    ~EarthState() override;
    // Ends every fetch and thread (the destructor does it too); nothing is
    // read or answered after it.
    void shutDown();

    // Opens a DEM or the world terrain on a thread of its own; the source
    // shown so far stays until the new one is open, and openFinished says
    // how it went. A DEM is shown whole unless keepView; the world keeps the
    // view. prefix empty: the world options' own.
    using OpenDone = std::function<void(bool opened, const QString& message)>;
    void openDem(const QString& path, bool keepView = false, OpenDone done = {});
    void openWorld(const QString& prefix = {}, OpenDone done = {});
    bool opening() const noexcept { return openings_ > 0; }
    // Runs then on the window's thread once no opening is under way (at
    // once if none is): what the view and the terrain are then is settled.
    void afterOpening(std::function<void()> then);
    const world::WorldOptions& worldOptions() const noexcept { return worldOptions_; }

    const std::shared_ptr<dem::TerrainSource>& source() const noexcept { return source_; }
    // Counts the sources opened; pictures and previews say which they show.
    unsigned sourceNumber() const noexcept { return sourceNumber_; }
    QString sourcePath() const;
    QString sourceName() const;
    QStringList sourceNotes() const;
    QString attribution() const;
    // Why the last opening failed, empty after one that worked.
    const QString& openFailure() const noexcept { return openFailure_; }

    const dem::ViewFrame& view() const noexcept { return view_; }
    // Throws std::invalid_argument with the reason for an unusable view.
    void setView(const dem::ViewFrame& view);
    void showWholeSource();

    // Asks for a picture of the current view at size; picture() holds the
    // latest one handed back (pictureChanged says when).
    void requestPicture(QSize size);
    const Picture& picture() const noexcept { return picture_; }

    // Answers positions of the current view from the current source, on the
    // query thread, waiting for an opening under way first; done is called
    // on the window's thread with the view the answers are for.
    using AnswersDone = std::function<void(const dem::ViewFrame& view, PositionAnswers answers)>;
    void answerPositions(std::vector<ViewPosition> positions, AnswersDone done);

    // Reads which nodes of a grid over the current view have terrain.
    void requestPreview(GridDensity density);
    const GridPreview& preview() const noexcept { return preview_; }

    // The points of the latest run: a run starts at (−1, −1), its first
    // node, or where a point repeats one of the run, and holds at most
    // kMostRunPoints; the points are dropped when the view or source changes.
    void recordQueries(std::span<const QueriedPoint> points);
    const std::vector<QueriedPoint>& runPoints() const noexcept { return runPoints_; }
    // Counts the times the points were dropped.
    unsigned runNumber() const noexcept { return runNumber_; }

signals:
    void sourceChanged();
    void viewChanged();
    void runPointsChanged();
    void openingChanged();
    void openFinished(bool opened, const QString& message);
    void pictureChanged();
    void previewChanged();

private:
    struct Lane;
    struct Pending {
        std::vector<ViewPosition> positions;
        AnswersDone done;
    };

    void openWith(std::function<Result<std::shared_ptr<dem::TerrainSource>, std::string>()> open, bool keepView,
                  OpenDone done);
    void dispatch(Pending pending);
    void clearRunPoints();
    // Runs a functor on the window's thread, unless this state has ended by then.
    void deliver(std::function<void()> functor);

    world::WorldOptions worldOptions_;
    std::shared_ptr<std::atomic<bool>> stop_;
    std::shared_ptr<int> alive_;
    std::shared_ptr<dem::TerrainSource> source_;
    unsigned sourceNumber_ = 0;
    int openings_ = 0;
    QString openFailure_;
    std::vector<Pending> waiting_;  // queries that came while opening
    std::vector<std::function<void()>> afterOpening_;

    dem::ViewFrame view_{49.8, 6.1, 100'000};
    std::vector<QueriedPoint> runPoints_;
    // The positions of the run's points, to tell a repeat (a new run).
    struct PositionHash {
        std::size_t operator()(const std::pair<double, double>& at) const noexcept
        {
            return std::hash<double>()(at.first) * 31 + std::hash<double>()(at.second);
        }
    };
    std::unordered_set<std::pair<double, double>, PositionHash> runPositions_;
    unsigned runNumber_ = 0;

    Picture picture_;
    std::shared_ptr<std::atomic<unsigned>> pictureWanted_;
    GridPreview preview_;
    std::shared_ptr<std::atomic<unsigned>> previewWanted_;

    // A thread each, so that none waits for another: pictures, the bus's
    // queries, grid previews (which may read as much as a run), openings.
    std::shared_ptr<Lane> pictures_;
    std::shared_ptr<Lane> queries_;
    std::shared_ptr<Lane> previews_;
    std::shared_ptr<Lane> opener_;
};

}  // namespace vormelin::earth
