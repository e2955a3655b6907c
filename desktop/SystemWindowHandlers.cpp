#include "desktop/SystemWindowHandlers.h"

#include <cmath>

#include "desktop/Messages.h"
#include "table/CellText.h"

namespace vormelin {

SystemWindowHandlers::SystemWindowHandlers(SettingsStore& settings, WindowPort& window, ControlAccess& controls)
    : settings_(settings), window_(window), controls_(controls)
{
    const bool beyond = planeSystemsBeyondSeries();
    for (const ControlDefinition* control : kSystemWindow.beyondSeries)
        controls_.setEnabled(*control, beyond);
    controls_.setText(kSystemWindow.note, messages::systemWindowNote(beyond));
    show(loadSystemForm(settings_));
}

SystemForm SystemWindowHandlers::form() const
{
    const SystemWindowDefinition& w = kSystemWindow;
    SystemForm form;
    form.datum = controls_.choice(w.datum);
    form.sixDegree = controls_.checked(*w.zoneWidth[1]);
    form.zoneMode = controls_.checked(*w.zoneMode[1])   ? SystemForm::ZoneMode::fixedZone
        : controls_.checked(*w.zoneMode[2])             ? SystemForm::ZoneMode::centralMeridian
                                                        : SystemForm::ZoneMode::perPoint;
    form.zone = controls_.text(w.zone);
    form.centralMeridian = controls_.text(w.centralMeridian);
    form.zonePrefix = controls_.checked(w.zonePrefix);
    form.projectionHeight = controls_.text(w.projectionHeight);
    form.projectionLatitude = controls_.text(w.projectionLatitude);
    form.four = controls_.text(w.four);
    form.seven = controls_.text(w.seven);
    form.convention = controls_.choice(w.convention);
    form.definition = controls_.text(w.definition);
    form.heightOffset = controls_.text(w.heightOffset);
    form.keepNumbers = controls_.checked(w.keepNumbers);
    return form;
}

void SystemWindowHandlers::show(const SystemForm& form)
{
    const SystemWindowDefinition& w = kSystemWindow;
    // Without PROJ the series' own choices only: what the disabled fields
    // cannot hold is not shown as chosen.
    const bool beyond = planeSystemsBeyondSeries();
    controls_.setChoice(w.datum, beyond ? form.datum : 0);
    const bool six = beyond && form.sixDegree;
    controls_.setChecked(*w.zoneWidth[six ? 1 : 0], true);
    auto mode = form.zoneMode;
    if (!beyond && mode == SystemForm::ZoneMode::centralMeridian)
        mode = SystemForm::ZoneMode::perPoint;
    controls_.setChecked(*w.zoneMode[static_cast<std::size_t>(mode)], true);
    controls_.setText(w.zone, form.zone);
    controls_.setText(w.centralMeridian, beyond ? form.centralMeridian : std::string());
    controls_.setChecked(w.zonePrefix, beyond ? form.zonePrefix : true);
    controls_.setText(w.projectionHeight, beyond ? form.projectionHeight : std::string());
    controls_.setText(w.projectionLatitude, beyond ? form.projectionLatitude : std::string());
    controls_.setText(w.four, form.four);
    controls_.setText(w.seven, beyond ? form.seven : std::string());
    controls_.setChoice(w.convention, form.convention);
    controls_.setText(w.definition, beyond ? form.definition : std::string());
    controls_.setText(w.heightOffset, form.heightOffset);
    controls_.setChecked(w.keepNumbers, form.keepNumbers);
}

bool SystemWindowHandlers::ok()
{
    const SystemForm fields = form();
    auto system = readSystemForm(fields);
    if (!system) {
        window_.showFailure(messages::systemFormProblem(system.error()));
        return false;
    }
    saveSystemForm(settings_, fields);
    accepted_ = true;
    window_.closeWindow();
    return true;
}

std::optional<TargetSystem> SystemWindowHandlers::systemForFit(FitKind kind)
{
    SystemForm fields = form();
    // The parameters being fitted are not part of the system they are
    // fitted in.
    fields.four.clear();
    fields.seven.clear();
    auto system = readSystemForm(fields);
    if (!system) {
        window_.showFailure(messages::systemFormProblem(system.error()));
        return std::nullopt;
    }
    auto checked = checkSystemChoice(system->choice, kind == FitKind::four ? SystemUse::fourParameterFit
                                                                           : SystemUse::sevenParameterFit);
    if (!checked) {
        window_.showFailure(messages::systemFormProblem({SystemFormError::Field::none, {}, checked.error()}));
        return std::nullopt;
    }
    return std::move(*checked);
}

RotationConvention SystemWindowHandlers::convention() const
{
    return controls_.choice(kSystemWindow.convention) == 1 ? RotationConvention::coordinateFrame
                                                           : RotationConvention::positionVector;
}

std::string fieldText(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    double r = std::round(value * scale) / scale;
    if (r == 0)
        r = 0;
    return realText(r);
}

void SystemWindowHandlers::adopt(const ParameterFit& fit)
{
    if (fit.kind == FitKind::four) {
        const FourParameters& p = fit.four;
        controls_.setText(kSystemWindow.four, fieldText(p.dX, 4) + "," + fieldText(p.dY, 4) + ","
                                                  + fieldText(p.angleSeconds, 6) + "," + fieldText(p.scalePpm, 6));
    } else {
        const SevenParameters& p = fit.seven;
        controls_.setText(kSystemWindow.seven, fieldText(p.tx, 4) + "," + fieldText(p.ty, 4) + "," + fieldText(p.tz, 4)
                                                   + "," + fieldText(p.rx, 6) + "," + fieldText(p.ry, 6) + ","
                                                   + fieldText(p.rz, 6) + "," + fieldText(p.scalePpm, 6));
        controls_.setChoice(kSystemWindow.convention, p.convention == RotationConvention::coordinateFrame ? 1 : 0);
    }
}

}  // namespace vormelin
