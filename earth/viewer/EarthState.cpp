#include "earth/viewer/EarthState.h"

#include <stdexcept>

namespace vormelin::earth {

EarthState::EarthState(QObject* parent) : QObject(parent) {}
EarthState::~EarthState() = default;

void EarthState::openDem(const QString& path)
{
    auto opened = dem::Dem::open(path.toStdString());
    dem_ = std::move(opened);
    emit demChanged();
    showWholeDem();
}

QString EarthState::demPath() const
{
    return dem_ ? QString::fromStdString(dem_->path()) : QString();
}

QStringList EarthState::demNotes() const
{
    QStringList notes;
    if (dem_)
        for (const std::string& note : dem_->notes())
            notes << QString::fromStdString(note);
    return notes;
}

void EarthState::setView(const dem::ViewFrame& view)
{
    if (const Result<void, std::string> usable = dem::checkView(view); !usable)
        throw std::invalid_argument(usable.error());
    view_ = view;
    if (!runPoints_.empty()) {
        runPoints_.clear();
        ++runNumber_;
        emit runPointsChanged();
    }
    emit viewChanged();
}

void EarthState::showWholeDem()
{
    if (dem_)
        setView(dem_->wholeView());
}

void EarthState::recordQuery(double x, double y, bool hasTerrain)
{
    if (x == -1 && y == -1) {
        runPoints_.clear();
        ++runNumber_;
    }
    runPoints_.push_back({x, y, hasTerrain});
    emit runPointsChanged();
}

}  // namespace vormelin::earth
