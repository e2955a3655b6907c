// What vormelin-earth shows and answers from, without a toolkit: the
// terrain source (a DEM or the world terrain), the view, the pictures of the
// view, grid previews, terrain queries and the points of the latest
// sampling run. A window form (EarthState for Qt) gives it the way to run a
// functor on its thread, draws what it holds, forwards input, and hears of
// changes through changed() and finishedOpening().
//
// Nothing here reads terrain on the window's thread. Opening a source, the
// pictures, the previews and the answers to queries are read by Workers of
// their own, each thread with a reader of its own, and handed back to the
// window's thread when ready; the latest request of each kind wins.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/Result.h"
#include "earth/dem/TerrainSource.h"
#include "earth/dem/ViewGeometry.h"
#include "earth/viewer/Relief.h"
#include "earth/viewer/Worker.h"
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
    int width = 0;  // the size asked for, in pixels of the window
    int height = 0;
    unsigned sourceNumber = 0;
    ReliefImage relief;
    dem::ViewRaster raster;  // elevations under the picture's pixels
    std::string problem;     // why it is missing or incomplete; empty if neither
    bool complete = false;   // false while it is still being read
    // Read at the size asked for (parts of it may be unread: raster.unread);
    // false for a coarser stand-in and for a picture that could not be read.
    bool fullResolution = false;
};

// Which nodes of a grid over a view have terrain, before any run.
struct GridPreview {
    dem::ViewFrame view;
    GridDensity density;
    unsigned sourceNumber = 0;
    std::vector<unsigned char> hasTerrain;  // one a node, in the order of the grid walk
    std::string problem;                    // why the nodes could not be read
};

// Why the view was not moved where asked.
struct GoToError {
    enum class Kind {
        centre,  // the centre is not latitude and longitude in degrees (parseCentre)
        width,   // the width is not a number of metres
        view,    // the numbers make no usable view (checkView)
    };
    Kind kind = Kind::centre;
    std::string message;
};

// How an opening ended.
enum class OpenEnd {
    opened,     // the message holds the source's notes
    failed,     // the message says why
    overtaken,  // a newer opening was asked for before this one ended; it is given up
};

class ViewerState {
public:
    // A run has at most this many points: the densest grid.
    static constexpr std::size_t kMostRunPoints = 81 * 61;

    // What changed, for the window form to redraw.
    enum class Change { source, view, runPoints, opening, picture, preview };

    ViewerState(Worker::HandBack handBack, world::WorldOptions worldOptions);
    virtual ~ViewerState();
    ViewerState(const ViewerState&) = delete;
    ViewerState& operator=(const ViewerState&) = delete;
    // Ends every fetch and worker (the destructor does it too); nothing is
    // read or answered after it.
    void shutDown();

    // Opens a DEM or the world terrain on a thread of its own; the source
    // shown so far stays until the new one is open, and done and
    // finishedOpening() say how it went. The latest opening wins: one asked
    // for while another is under way gives that one up at once (done hears
    // OpenEnd::overtaken), even when it is stuck in a read. A DEM is shown
    // whole unless keepView; the world keeps the view. prefix empty: the
    // world options' own.
    using OpenDone = std::function<void(OpenEnd end, const std::string& message)>;
    void openDem(const std::string& path, bool keepView = false, OpenDone done = {});
    void openWorld(const std::string& prefix = {}, OpenDone done = {});
    bool opening() const noexcept { return opening_; }
    // Runs then on the window's thread once no opening is under way (at
    // once if none is): what the view and the terrain are then is settled.
    void afterOpening(std::function<void()> then);
    const world::WorldOptions& worldOptions() const noexcept { return worldOptions_; }

    const std::shared_ptr<dem::TerrainSource>& source() const noexcept { return source_; }
    // Counts the sources opened; pictures and previews say which they show.
    unsigned sourceNumber() const noexcept { return sourceNumber_; }
    std::string sourcePath() const;
    // The system of the current source's heights; unknown without a source.
    HeightSystem sourceHeights() const;
    std::string sourceName() const;
    std::vector<std::string> sourceNotes() const;
    std::string attribution() const;
    // Why the last opening failed, empty after one that worked.
    const std::string& openFailure() const noexcept { return openFailure_; }

    const dem::ViewFrame& view() const noexcept { return view_; }
    // Throws std::invalid_argument with the reason for an unusable view.
    void setView(const dem::ViewFrame& view);
    // Moves the view to a centre ("31.05,114.2", degrees) and width (metres;
    // blank: the view's own), as typed; the error says what is wrong with
    // them, and the view stays.
    Result<void, GoToError> goTo(std::string_view centre, std::string_view width);
    void showWholeSource();

    // Asks for a picture of the current view at width × height; picture()
    // holds the latest one handed back (Change::picture says when).
    void requestPicture(int width, int height);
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

protected:
    // On the window's thread, after the change.
    virtual void changed(Change) {}
    virtual void finishedOpening(bool /*opened*/, const std::string& /*message*/) {}

private:
    struct ReaderSlot;
    static std::shared_ptr<ReaderSlot> makeReaderSlot();
    struct Pending {
        std::vector<ViewPosition> positions;
        AnswersDone done;
    };
    using Open = std::function<Result<std::shared_ptr<dem::TerrainSource>, std::string>()>;
    // What a job of a worker reads from: taken on the window's thread when it is asked for.
    struct Snapshot {
        std::shared_ptr<dem::TerrainSource> source;
        dem::ViewFrame view;
        unsigned sourceNumber = 0;
    };
    Snapshot snapshot() const { return {source_, view_, sourceNumber_}; }

    void openWith(std::string what, Open open, bool keepView, OpenDone done);
    void opened(Result<std::shared_ptr<dem::TerrainSource>, std::string> opened, bool keepView);
    void dispatch(Pending pending);
    void clearRunPoints();

    world::WorldOptions worldOptions_;
    std::shared_ptr<std::atomic<bool>> stop_;
    std::shared_ptr<dem::TerrainSource> source_;
    unsigned sourceNumber_ = 0;
    std::string openFailure_;
    std::string openingWhat_;  // the opening under way, for the message of one it gives up
    OpenDone openingDone_;
    bool opening_ = false;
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
    GridPreview preview_;

    // A worker each, so that none waits for another: pictures, the bus's
    // queries, grid previews (which may read as much as a run), openings;
    // each of the first three with the reader of its thread.
    std::unique_ptr<Worker> pictures_;
    std::unique_ptr<Worker> queries_;
    std::unique_ptr<Worker> previews_;
    std::unique_ptr<Worker> opener_;
    std::shared_ptr<ReaderSlot> pictureReader_;
    std::shared_ptr<ReaderSlot> queryReader_;
    std::shared_ptr<ReaderSlot> previewReader_;
};

}  // namespace vormelin::earth
