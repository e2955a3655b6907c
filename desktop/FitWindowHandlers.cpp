#include "desktop/FitWindowHandlers.h"

#include "desktop/Messages.h"
#include "files/TextFile.h"

namespace vormelin {

FitWindowHandlers::FitWindowHandlers(SystemWindowHandlers& system, WindowPort& window, ControlAccess& controls)
    : system_(system), window_(window), controls_(controls), fileDialog_(kFitWindow.fileDialog)
{
    controls_.setChecked(*kFitWindow.kind[0], true);
    controls_.setEnabled(*kFitWindow.kind[1], planeSystemsBeyondSeries());
}

FitKind FitWindowHandlers::kind() const
{
    return controls_.checked(*kFitWindow.kind[1]) ? FitKind::seven : FitKind::four;
}

void FitWindowHandlers::read()
{
    fileDialog_.setMode(FileDialogMode::Open);
    if (!fileDialog_.show(window_))
        return;
    const std::string fileName = fileDialog_.fileName();
    const Result<std::string, FileError> content = readTextFile(fileSystemPath(fileName));
    if (!content) {
        window_.showFailure(messages::commonPointsNotRead(fileName, messages::fileReason(content.error())));
        return;
    }
    auto points = parseCommonPoints(*content);
    if (!points) {
        window_.showFailure(messages::commonPointsNotParsed(fileName, points.error()));
        return;
    }
    points_ = std::move(*points);
    refit();
}

void FitWindowHandlers::kindChanged()
{
    if (!points_.empty())
        refit();
}

void FitWindowHandlers::refit()
{
    fit_.reset();
    controls_.setText(kFitWindow.result, "");
    const FitKind fitKind = kind();
    if (fitKind == FitKind::seven && !planeSystemsBeyondSeries()) {
        window_.showFailure(messages::sevenFitNeedsProj());
        return;
    }
    const std::optional<TargetSystem> system = system_.systemForFit(fitKind);
    if (!system)
        return;
    Result<ParameterFit, CrsError> fit = [&] {
        BusyScope busy(window_);
        return fitCommonPoints(*system, points_, fitKind, system_.convention());
    }();
    if (!fit) {
        window_.showFailure(messages::fitFailed(fit.error().message));
        return;
    }
    controls_.setText(kFitWindow.result, messages::fitReport(*fit, points_));
    fit_ = std::move(*fit);
}

void FitWindowHandlers::adopt()
{
    if (!fit_) {
        window_.showFailure(messages::nothingToAdopt());
        return;
    }
    if (fit_->kind == FitKind::seven && !fit_->geometryProblem.empty()
        && static_cast<messages::AdoptAnswer>(window_.ask(messages::adoptUndeterminedSevenQuestion()))
            != messages::AdoptAnswer::Adopt)
        return;
    system_.adopt(*fit_);
    window_.closeWindow();
}

}  // namespace vormelin
