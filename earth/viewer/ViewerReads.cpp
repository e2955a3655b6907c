// The jobs of the three readers' workers: pictures of the view, the answers
// to queries and grid previews, each thread with a reader of its own.
#include <algorithm>
#include <cmath>

#include "earth/viewer/ViewerState.h"
#include "earth/viewer/ViewerText.h"
#include "sampling/GridSampling.h"

namespace vormelin::earth {
namespace {

std::string readingNote()
{
    return std::string(texts::say(texts::kReadingNote));
}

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

// A reader of one thread, made again when the source changes.
struct ViewerState::ReaderSlot {
    std::shared_ptr<dem::TerrainSource> source;
    std::unique_ptr<dem::TerrainReader> reader;
    std::string failure;

    dem::TerrainReader* readerFor(const std::shared_ptr<dem::TerrainSource>& wanted)
    {
        if (source != wanted) {
            reader.reset();
            failure.clear();
            source = wanted;
            Result<std::unique_ptr<dem::TerrainReader>, dem::TerrainReadError> made = wanted->makeReader();
            if (made)
                reader = std::move(*made);
            else
                failure = std::move(made).error().message;
        }
        return reader.get();
    }
};

std::shared_ptr<ViewerState::ReaderSlot> ViewerState::makeReaderSlot()
{
    return std::make_shared<ReaderSlot>();
}

void ViewerState::requestPicture(int width, int height)
{
    if (!pictures_)
        return;
    if (!source_ || width < 1 || height < 1) {
        pictures_->latest({});  // what is under way is stale now
        picture_ = Picture{view_, width, height, sourceNumber_, {}, {}, {}, true};
        if (!source_)
            picture_.problem = opening()              ? std::string(texts::say(texts::kOpeningNote))
                : openFailure_.empty() ? std::string(texts::say(texts::kNothingOpen))
                                       : openFailure_;
        changed(Change::picture);
        return;
    }
    pictures_->latest([this, at = snapshot(), slot = pictureReader_, width, height](const Worker::Ticket& ticket) {
        // A quarter of the size first: a whole picture soon, refined as the
        // data for the full one comes.
        dem::ViewRaster coarse;
        const auto hand = [&](const dem::ViewRaster& raster, std::string problem, bool complete, bool full = false) {
            Picture picture{at.view,  width,  height, at.sourceNumber, shadeRelief(raster, at.view.width / raster.width),
                            raster, std::move(problem), complete, full};
            ticket.handBack([this, picture = std::move(picture)]() mutable {
                picture_ = std::move(picture);
                changed(Change::picture);
            });
        };
        try {
            dem::TerrainReader* reader = slot->readerFor(at.source);
            if (!reader) {
                hand(dem::ViewRaster(1, 1), slot->failure, true);
                return;
            }
            if (width >= 64 && height >= 48) {
                Result<dem::ViewRaster, dem::TerrainReadError> quick = reader->readView(
                    at.view, width / 4, height / 4, [&](const dem::ViewRaster&) { return ticket.wanted(); });
                if (!ticket.wanted())
                    return;
                if (quick) {
                    coarse = std::move(*quick);
                    hand(coarse, readingNote(), false);
                }
            }
            Result<dem::ViewRaster, dem::TerrainReadError> full =
                reader->readView(at.view, width, height, [&](const dem::ViewRaster& soFar) {
                    if (!ticket.wanted())
                        return false;
                    dem::ViewRaster shown = soFar;
                    fillFrom(shown, coarse);
                    hand(shown, readingNote(), false);
                    return true;
                });
            if (!ticket.wanted())
                return;
            if (full)
                hand(*full, texts::unreadParts(full->unread), true, true);
            else
                hand(coarse.width ? coarse : dem::ViewRaster(1, 1), full.error().message, true);
        } catch (const std::exception& error) {
            hand(dem::ViewRaster(1, 1), error.what(), true);
        }
    });
}

void ViewerState::answerPositions(std::vector<ViewPosition> positions, AnswersDone done)
{
    Pending pending{std::move(positions), std::move(done)};
    if (opening()) {
        waiting_.push_back(std::move(pending));
        return;
    }
    dispatch(std::move(pending));
}

void ViewerState::dispatch(Pending pending)
{
    if (!queries_)
        return;
    queries_->each([at = snapshot(), slot = queryReader_, pending = std::move(pending)](const Worker::Ticket& ticket) {
        PositionAnswers result;
        try {
            dem::TerrainReader* reader = at.source ? slot->readerFor(at.source) : nullptr;
            if (!at.source)
                result.noSource = true;
            else
                result.describedAs = at.source->describedAs();
            if (at.source && !reader)
                result.readFailure = slot->failure;
            else if (at.source) {
                if (reader->fetchesAhead()) {
                    std::vector<GeodeticPoint> asked;
                    for (const ViewPosition& position : pending.positions)
                        asked.push_back(dem::viewPosition(at.view, position.x, position.y));
                    reader->prefetch(asked);
                }
                for (const ViewPosition& position : pending.positions) {
                    const GeodeticPoint ground = dem::viewPosition(at.view, position.x, position.y);
                    result.answers.push_back({ground, reader->sample(ground)});
                    if (!result.answers.back().sample.hasTerrain())
                        break;
                }
            }
        } catch (const std::exception& error) {
            result.readFailure = error.what();
        }
        ticket.handBack([view = at.view, done = pending.done, result = std::move(result)]() mutable {
            done(view, std::move(result));
        });
    });
}

void ViewerState::requestPreview(GridDensity density)
{
    if (!previews_)
        return;
    if (!source_ || !density.usable()) {
        previews_->latest({});  // what is under way is stale now
        preview_ = GridPreview{view_, density, sourceNumber_, {}, {}};
        changed(Change::preview);
        return;
    }
    previews_->latest([this, at = snapshot(), slot = previewReader_, density](const Worker::Ticket& ticket) {
        GridPreview preview{at.view, density, at.sourceNumber, {}, {}};
        try {
            dem::TerrainReader* reader = slot->readerFor(at.source);
            if (!reader) {
                preview.problem = slot->failure;
            } else {
                if (reader->fetchesAhead()) {
                    std::vector<GeodeticPoint> nodes;
                    for (int i = 1; i <= density.gridRows(); ++i)
                        for (int j = 1; j <= density.nodesPerRow(); ++j)
                            nodes.push_back(dem::viewPosition(at.view, gridNodeX(j, density), gridNodeY(i, density)));
                    reader->prefetch(nodes);
                }
                for (int i = 1; i <= density.gridRows(); ++i) {
                    if (!ticket.wanted())
                        return;
                    for (int j = 1; j <= density.nodesPerRow(); ++j) {
                        const GeodeticPoint ground =
                            dem::viewPosition(at.view, gridNodeX(j, density), gridNodeY(i, density));
                        preview.hasTerrain.push_back(reader->sample(ground).hasTerrain() ? 1 : 0);
                    }
                }
            }
        } catch (const std::exception& error) {
            preview.hasTerrain.clear();
            preview.problem = error.what();
        }
        ticket.handBack([this, preview = std::move(preview)]() mutable {
            preview_ = std::move(preview);
            changed(Change::preview);
        });
    });
}

}  // namespace vormelin::earth
