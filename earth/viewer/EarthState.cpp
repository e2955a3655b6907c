#include "earth/viewer/EarthState.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "earth/dem/Dem.h"
#include "earth/viewer/JobThread.h"
#include "earth/viewer/Relief.h"
#include "earth/world/WorldTerrain.h"
#include "sampling/GridSampling.h"

namespace vormelin::earth {
namespace {

using Token = std::weak_ptr<int>;

// Runs functor on the window's thread if the state that asked still exists
// by then (its token is checked there, where the state ends).
void post(Token alive, std::function<void()> functor)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return;
    QMetaObject::invokeMethod(
        application,
        [alive = std::move(alive), functor = std::move(functor)] {
            if (alive.lock())
                functor();
        },
        Qt::QueuedConnection);
}

// A reader of one thread, made again when the source changes.
struct ReaderSlot {
    std::shared_ptr<dem::TerrainSource> source;
    std::unique_ptr<dem::TerrainReader> reader;
    std::string failure;

    dem::TerrainReader* readerFor(const std::shared_ptr<dem::TerrainSource>& wanted)
    {
        if (source != wanted) {
            reader.reset();
            failure.clear();
            source = wanted;
            Result<std::unique_ptr<dem::TerrainReader>, std::string> made = wanted->makeReader();
            if (made)
                reader = std::move(*made);
            else
                failure = made.error();
        }
        return reader.get();
    }
};

// Picture pixels still unread (NaN) taken from the coarser picture before.
void fillFrom(dem::ViewRaster& raster, const dem::ViewRaster& coarse)
{
    if (coarse.width == 0)
        return;
    for (int r = 0; r < raster.height; ++r) {
        for (int c = 0; c < raster.width; ++c) {
            float& value = raster.elevation[static_cast<std::size_t>(r) * raster.width + c];
            if (std::isnan(value))
                value = coarse.at(std::min(coarse.width - 1, c * coarse.width / raster.width),
                                  std::min(coarse.height - 1, r * coarse.height / raster.height));
        }
    }
}

}  // namespace

struct EarthState::Lane {
    JobThread thread;
    std::shared_ptr<ReaderSlot> slot = std::make_shared<ReaderSlot>();
};

EarthState::EarthState(world::WorldOptions worldOptions, QObject* parent)
    : QObject(parent),
      worldOptions_(std::move(worldOptions)),
      stop_(std::make_shared<std::atomic<bool>>(false)),
      alive_(std::make_shared<int>(0)),
      pictureWanted_(std::make_shared<std::atomic<unsigned>>(0)),
      previewWanted_(std::make_shared<std::atomic<unsigned>>(0)),
      pictures_(std::make_shared<Lane>()),
      queries_(std::make_shared<Lane>()),
      previews_(std::make_shared<Lane>()),
      opener_(std::make_shared<Lane>())
{
    worldOptions_.stop = stop_;
}

EarthState::~EarthState()
{
    shutDown();
}

void EarthState::shutDown()
{
    // Fetches under way end now; each thread then has a moment to finish.
    *stop_ = true;
    ++*pictureWanted_;
    ++*previewWanted_;
    alive_.reset();
    for (const auto& lane : {pictures_, queries_, previews_, opener_})
        if (lane)
            lane->thread.requestStop();
    pictures_.reset();
    queries_.reset();
    previews_.reset();
    opener_.reset();
}

void EarthState::openDem(const QString& path, bool keepView, OpenDone done)
{
    const std::string file = path.toStdString();
    openWith(
        [file]() -> Result<std::shared_ptr<dem::TerrainSource>, std::string> {
            try {
                return std::shared_ptr<dem::TerrainSource>(dem::DemSource::open(file));
            } catch (const dem::DemError& error) {
                return fail(std::string(error.what()));
            }
        },
        keepView, std::move(done));
}

void EarthState::openWorld(const QString& prefix, OpenDone done)
{
    world::WorldOptions options = worldOptions_;
    if (!prefix.isEmpty())
        options.prefix = prefix.toStdString();
    openWith(
        [options]() -> Result<std::shared_ptr<dem::TerrainSource>, std::string> {
            Result<std::shared_ptr<world::WorldSource>, std::string> opened = world::WorldSource::open(options);
            if (!opened)
                return fail(std::move(opened).error());
            return std::shared_ptr<dem::TerrainSource>(std::move(*opened));
        },
        true, std::move(done));
}

void EarthState::openWith(std::function<Result<std::shared_ptr<dem::TerrainSource>, std::string>()> open,
                          bool keepView, OpenDone done)
{
    if (!opener_)
        return;
    ++openings_;
    emit openingChanged();
    Token alive = alive_;
    opener_->thread.post([this, alive, open = std::move(open), keepView, done = std::move(done)] {
        Result<std::shared_ptr<dem::TerrainSource>, std::string> opened = fail(std::string("not opened"));
        try {
            opened = open();
        } catch (const std::exception& error) {
            opened = fail(std::string(error.what()));
        }
        post(alive, [this, opened = std::move(opened), keepView, done = std::move(done)]() mutable {
            --openings_;
            if (opened) {
                source_ = std::move(*opened);
                ++sourceNumber_;
                openFailure_.clear();
                clearRunPoints();
                emit sourceChanged();
                const std::optional<dem::ViewFrame> whole = source_->wholeView();
                if (!keepView && whole)
                    setView(*whole);
                const QString notes = sourceNotes().join(QStringLiteral("; "));
                if (done)
                    done(true, notes);
                emit openFinished(true, notes);
            } else {
                openFailure_ = QString::fromStdString(opened.error());
                if (done)
                    done(false, openFailure_);
                emit openFinished(false, openFailure_);
            }
            emit openingChanged();
            if (!opening()) {
                std::vector<Pending> waiting;
                waiting.swap(waiting_);
                for (Pending& pending : waiting)
                    dispatch(std::move(pending));
                std::vector<std::function<void()>> then;
                then.swap(afterOpening_);
                for (const auto& functor : then)
                    functor();
            }
        });
    });
}

void EarthState::afterOpening(std::function<void()> then)
{
    if (opening())
        afterOpening_.push_back(std::move(then));
    else
        then();
}

QString EarthState::sourcePath() const
{
    return source_ ? QString::fromStdString(source_->path()) : QString();
}

QString EarthState::sourceName() const
{
    return source_ ? QString::fromStdString(source_->displayName()) : QString();
}

QStringList EarthState::sourceNotes() const
{
    QStringList notes;
    if (source_)
        for (const std::string& note : source_->notes())
            notes << QString::fromStdString(note);
    return notes;
}

QString EarthState::attribution() const
{
    return source_ ? QString::fromStdString(source_->attribution()) : QString();
}

void EarthState::setView(const dem::ViewFrame& view)
{
    if (const Result<void, std::string> usable = dem::checkView(view); !usable)
        throw std::invalid_argument(usable.error());
    view_ = view;
    clearRunPoints();
    emit viewChanged();
}

void EarthState::showWholeSource()
{
    if (source_)
        if (const std::optional<dem::ViewFrame> whole = source_->wholeView())
            setView(*whole);
}

void EarthState::clearRunPoints()
{
    if (runPoints_.empty())
        return;
    runPoints_.clear();
    runPositions_.clear();
    ++runNumber_;
    emit runPointsChanged();
}

void EarthState::requestPicture(QSize size)
{
    if (!pictures_)
        return;
    const unsigned wanted = ++*pictureWanted_;
    if (!source_ || size.width() < 1 || size.height() < 1) {
        picture_ = Picture{view_, size, sourceNumber_, {}, {}, {}, true};
        if (!source_)
            picture_.problem = opening() ? tr("Opening the terrain…")
                : openFailure_.isEmpty() ? tr("No terrain is open: open a DEM or the world terrain from the File menu.")
                                         : openFailure_;
        emit pictureChanged();
        return;
    }
    Token alive = alive_;
    const std::shared_ptr<std::atomic<unsigned>> wantedNow = pictureWanted_;
    const std::shared_ptr<ReaderSlot> slot = pictures_->slot;
    const std::shared_ptr<dem::TerrainSource> source = source_;
    const dem::ViewFrame view = view_;
    const unsigned number = sourceNumber_;
    pictures_->thread.postLatest([this, alive, wantedNow, wanted, slot, source, view, number, size] {
        const auto stillWanted = [&] { return wantedNow->load() == wanted; };
        if (!stillWanted())
            return;
        const auto hand = [&](const dem::ViewRaster& raster, QString problem, bool complete) {
            Picture picture{view, size, number, shadeRelief(raster, view.width / raster.width), raster,
                            std::move(problem), complete};
            post(alive, [this, picture = std::move(picture)]() mutable {
                picture_ = std::move(picture);
                emit pictureChanged();
            });
        };
        try {
            dem::TerrainReader* reader = slot->readerFor(source);
            if (!reader) {
                hand(dem::ViewRaster(1, 1), QString::fromStdString(slot->failure), true);
                return;
            }
            // A quarter of the size first: a whole picture soon, refined as
            // the data for the full one comes.
            dem::ViewRaster coarse;
            if (size.width() >= 64 && size.height() >= 48) {
                Result<dem::ViewRaster, std::string> quick =
                    reader->readView(view, size.width() / 4, size.height() / 4,
                                     [&](const dem::ViewRaster&) { return stillWanted(); });
                if (!stillWanted())
                    return;
                if (quick) {
                    coarse = std::move(*quick);
                    hand(coarse, tr("Reading the terrain…"), false);
                }
            }
            Result<dem::ViewRaster, std::string> full =
                reader->readView(view, size.width(), size.height(), [&](const dem::ViewRaster& soFar) {
                    if (!stillWanted())
                        return false;
                    dem::ViewRaster shown = soFar;
                    fillFrom(shown, coarse);
                    hand(shown, tr("Reading the terrain…"), false);
                    return true;
                });
            if (!stillWanted())
                return;
            if (full) {
                hand(*full, QString(), true);
            } else {
                dem::ViewRaster shown = coarse.width ? coarse : dem::ViewRaster(1, 1);
                hand(shown, QString::fromStdString(full.error()), true);
            }
        } catch (const std::exception& error) {
            hand(dem::ViewRaster(1, 1), QString::fromStdString(error.what()), true);
        }
    });
}

void EarthState::answerPositions(std::vector<ViewPosition> positions, AnswersDone done)
{
    Pending pending{std::move(positions), std::move(done)};
    if (opening()) {
        waiting_.push_back(std::move(pending));
        return;
    }
    dispatch(std::move(pending));
}

void EarthState::dispatch(Pending pending)
{
    if (!queries_)
        return;
    Token alive = alive_;
    const std::shared_ptr<ReaderSlot> slot = queries_->slot;
    const std::shared_ptr<dem::TerrainSource> source = source_;
    const dem::ViewFrame view = view_;
    queries_->thread.post([alive, slot, source, view, pending = std::move(pending)]() mutable {
        PositionAnswers result;
        try {
            dem::TerrainReader* reader = source ? slot->readerFor(source) : nullptr;
            if (!source)
                result.noSource = true;
            else
                result.describedAs = source->describedAs();
            if (source && !reader)
                result.readFailure = slot->failure;
            else if (source)
                for (const ViewPosition& at : pending.positions) {
                    const GeodeticPoint position = dem::viewPosition(view, at.x, at.y);
                    result.answers.push_back({position, reader->sample(position)});
                    if (!result.answers.back().sample.hasTerrain())
                        break;
                }
        } catch (const std::exception& error) {
            result.readFailure = error.what();
        }
        post(alive, [view, done = std::move(pending.done), result = std::move(result)]() mutable {
            done(view, std::move(result));
        });
    });
}

void EarthState::requestPreview(GridDensity density)
{
    if (!previews_)
        return;
    const unsigned wanted = ++*previewWanted_;
    if (!source_ || !density.usable()) {
        preview_ = GridPreview{view_, density, sourceNumber_, {}, {}};
        emit previewChanged();
        return;
    }
    Token alive = alive_;
    const std::shared_ptr<std::atomic<unsigned>> wantedNow = previewWanted_;
    const std::shared_ptr<ReaderSlot> slot = previews_->slot;
    const std::shared_ptr<dem::TerrainSource> source = source_;
    const dem::ViewFrame view = view_;
    const unsigned number = sourceNumber_;
    previews_->thread.postLatest([this, alive, wantedNow, wanted, slot, source, view, number, density] {
        GridPreview preview{view, density, number, {}, {}};
        try {
            dem::TerrainReader* reader = slot->readerFor(source);
            if (!reader) {
                preview.problem = QString::fromStdString(slot->failure);
            } else {
                for (int i = 1; i <= density.gridRows(); ++i) {
                    if (wantedNow->load() != wanted)
                        return;
                    for (int j = 1; j <= density.nodesPerRow(); ++j) {
                        const GeodeticPoint at =
                            dem::viewPosition(view, gridNodeX(j, density), gridNodeY(i, density));
                        preview.hasTerrain.push_back(reader->sample(at).hasTerrain() ? 1 : 0);
                    }
                }
            }
        } catch (const std::exception& error) {
            preview.hasTerrain.clear();
            preview.problem = QString::fromStdString(error.what());
        }
        post(alive, [this, preview = std::move(preview)]() mutable {
            preview_ = std::move(preview);
            emit previewChanged();
        });
    });
}

void EarthState::recordQueries(std::span<const QueriedPoint> points)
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
    emit runPointsChanged();
}

}  // namespace vormelin::earth
