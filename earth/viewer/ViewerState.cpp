#include "earth/viewer/ViewerState.h"

#include <stdexcept>

#include "earth/dem/Dem.h"
#include "earth/viewer/CentreText.h"
#include "earth/viewer/ViewerText.h"
#include "earth/world/WorldTerrain.h"
#include "table/CellText.h"

namespace vormelin::earth {
namespace {

std::string_view trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A number and nothing else, blanks around it aside.
std::optional<double> strictNumber(std::string_view text)
{
    const std::string_view bytes = trimmed(text);
    const ParsedNumber number = parseNumber(bytes);
    if (!number.hadNumber || number.end != bytes.size() || bytes.empty())
        return std::nullopt;
    return number.value;
}

}  // namespace

ViewerState::ViewerState(Worker::HandBack handBack, world::WorldOptions worldOptions)
    : worldOptions_(std::move(worldOptions)),
      stop_(std::make_shared<std::atomic<bool>>(false)),
      pictures_(std::make_unique<Worker>(handBack)),
      queries_(std::make_unique<Worker>(handBack)),
      previews_(std::make_unique<Worker>(handBack)),
      opener_(std::make_unique<Worker>(handBack, Worker::Overtaking::abandons)),
      pictureReader_(makeReaderSlot()),
      queryReader_(makeReaderSlot()),
      previewReader_(makeReaderSlot())
{
    worldOptions_.stop = stop_;
}

ViewerState::~ViewerState()
{
    shutDown();
}

void ViewerState::shutDown()
{
    // Fetches under way end now; each thread then has a moment to finish.
    *stop_ = true;
    for (Worker* worker : {pictures_.get(), queries_.get(), previews_.get(), opener_.get()})
        if (worker)
            worker->stop();
    pictures_.reset();
    queries_.reset();
    previews_.reset();
    opener_.reset();
}

void ViewerState::openDem(const std::string& path, bool keepView, OpenDone done)
{
    openWith(
        path,
        [path]() -> Result<std::shared_ptr<dem::TerrainSource>, std::string> {
            try {
                return std::shared_ptr<dem::TerrainSource>(dem::DemSource::open(path));
            } catch (const dem::DemError& error) {
                return fail(std::string(error.what()));
            }
        },
        keepView, std::move(done));
}

void ViewerState::openWorld(const std::string& prefix, OpenDone done)
{
    world::WorldOptions options = worldOptions_;
    // Another source than the options' has the fallback it has by default.
    if (!prefix.empty() && prefix != options.prefix) {
        options.prefix = prefix;
        options.fallbackPrefix = world::defaultFallbackPrefix(prefix);
    }
    openWith(
        "the world terrain at " + options.prefix,
        [options]() -> Result<std::shared_ptr<dem::TerrainSource>, std::string> {
            Result<std::shared_ptr<world::WorldSource>, std::string> opened = world::WorldSource::open(options);
            if (!opened)
                return fail(std::move(opened).error());
            return std::shared_ptr<dem::TerrainSource>(std::move(*opened));
        },
        true, std::move(done));
}

void ViewerState::openWith(std::string what, Open open, bool keepView, OpenDone done)
{
    if (!opener_)
        return;
    if (opening_) {
        // The latest opening wins; the one under way is left to end on its own.
        OpenDone overtaken = std::move(openingDone_);
        const std::string message = "opening " + openingWhat_ + " was given up for the newer opening of " + what;
        if (overtaken)
            overtaken(OpenEnd::overtaken, message);
    }
    opening_ = true;
    openingWhat_ = std::move(what);
    openingDone_ = std::move(done);
    changed(Change::opening);
    opener_->latest([this, open = std::move(open), keepView](const Worker::Ticket& ticket) {
        Result<std::shared_ptr<dem::TerrainSource>, std::string> result = fail(std::string("not opened"));
        try {
            result = open();
        } catch (const std::exception& error) {
            result = fail(std::string(error.what()));
        }
        ticket.handBack([this, result = std::move(result), keepView]() mutable { opened(std::move(result), keepView); });
    });
}

void ViewerState::opened(Result<std::shared_ptr<dem::TerrainSource>, std::string> result, bool keepView)
{
    opening_ = false;
    OpenDone done = std::move(openingDone_);
    openingDone_ = nullptr;
    if (result) {
        source_ = std::move(*result);
        ++sourceNumber_;
        openFailure_.clear();
        clearRunPoints();
        changed(Change::source);
        const std::optional<dem::ViewFrame> whole = source_->wholeView();
        if (!keepView && whole)
            setView(*whole);
        std::string notes;
        for (const std::string& note : sourceNotes())
            notes += (notes.empty() ? "" : "; ") + note;
        // The window hears first, the one who asked for the opening last:
        // what that one shows (advice after a failure) is not overwritten.
        finishedOpening(true, notes);
        if (done)
            done(OpenEnd::opened, notes);
    } else {
        openFailure_ = result.error();
        finishedOpening(false, openFailure_);
        if (done)
            done(OpenEnd::failed, openFailure_);
    }
    changed(Change::opening);
    // Only the latest opening gets here (an overtaken one's result is
    // stale): the source is settled.
    std::vector<Pending> waiting;
    waiting.swap(waiting_);
    for (Pending& pending : waiting)
        dispatch(std::move(pending));
    std::vector<std::function<void()>> then;
    then.swap(afterOpening_);
    for (const auto& functor : then)
        functor();
}

void ViewerState::afterOpening(std::function<void()> then)
{
    if (opening())
        afterOpening_.push_back(std::move(then));
    else
        then();
}

std::string ViewerState::sourcePath() const
{
    return source_ ? source_->path() : std::string();
}

HeightSystem ViewerState::sourceHeights() const
{
    return source_ ? source_->heightSystem() : HeightSystem::unknown();
}

std::string ViewerState::sourceName() const
{
    return source_ ? source_->displayName() : std::string();
}

std::vector<std::string> ViewerState::sourceNotes() const
{
    return source_ ? source_->notes() : std::vector<std::string>();
}

std::string ViewerState::attribution() const
{
    return source_ ? source_->attribution() : std::string();
}

void ViewerState::setView(const dem::ViewFrame& view)
{
    if (const Result<void, dem::ViewError> usable = dem::checkView(view); !usable)
        throw std::invalid_argument(usable.error().message);
    view_ = view;
    clearRunPoints();
    changed(Change::view);
}

Result<void, GoToError> ViewerState::goTo(std::string_view centre, std::string_view width)
{
    const std::optional<GeodeticPoint> at = parseCentre(centre);
    if (!at)
        return fail(GoToError{GoToError::Kind::centre, texts::centreNotUnderstood(centre)});
    std::optional<double> metres = strictNumber(width);
    if (trimmed(width).empty())
        metres = view_.width;
    if (!metres)
        return fail(GoToError{GoToError::Kind::width, texts::widthNotUnderstood(width)});
    const dem::ViewFrame view{at->latitude, at->longitude, *metres};
    if (Result<void, dem::ViewError> usable = dem::checkView(view); !usable)
        return fail(GoToError{GoToError::Kind::view, texts::unusableView(usable.error())});
    setView(view);
    return {};
}

void ViewerState::showWholeSource()
{
    if (source_)
        if (const std::optional<dem::ViewFrame> whole = source_->wholeView())
            setView(*whole);
}

void ViewerState::clearRunPoints()
{
    if (runPoints_.empty())
        return;
    runPoints_.clear();
    runPositions_.clear();
    ++runNumber_;
    changed(Change::runPoints);
}

void ViewerState::recordQueries(std::span<const QueriedPoint> points)
{
    if (points.empty())
        return;
    // A run is one grid: it begins at its first node, and no node comes twice.
    for (const QueriedPoint& point : points) {
        const bool first = point.x == -1 && point.y == -1;
        if (first || runPoints_.size() >= kMostRunPoints || !runPositions_.emplace(point.x, point.y).second) {
            runPoints_.clear();
            runPositions_.clear();
            runPositions_.emplace(point.x, point.y);
            ++runNumber_;
        }
        runPoints_.push_back(point);
    }
    changed(Change::runPoints);
}

}  // namespace vormelin::earth
