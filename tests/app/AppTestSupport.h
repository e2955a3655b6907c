// Stand-ins for what the windows ask of the outside world, so that the GUI
// tests never block on a real dialog or message box.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "app/AppServices.h"
#include "table/PointTable.h"

namespace vormelin::test {

// Answers file dialogs from a script and remembers what each one proposed.
class ScriptedFilePrompt final : public FilePrompt {
public:
    struct Call {
        FileDialogMode mode;
        QString proposal;
        QString filter;
    };

    std::optional<QString> chooseFile(QWidget*, FileDialogMode mode, const QString& proposal,
                                      const QString& filter) override
    {
        calls.push_back({mode, proposal, filter});
        if (answers.empty())
            return std::nullopt;
        const QString answer = answers.front();
        answers.pop_front();
        if (answer.isNull())
            return std::nullopt;
        return answer;
    }

    void confirm(const QString& path) { answers.push_back(path); }
    void cancel() { answers.push_back(QString()); }

    std::deque<QString> answers;  // a null text cancels
    std::vector<Call> calls;
};

class RecordingMessages final : public MessageSink {
public:
    void showFailure(QWidget* parent, const QString& text) override
    {
        texts.push_back(text);
        parents.push_back(parent);
    }
    // Questions are answered from a script; with none left, by the escape
    // button, as a closed box would.
    int ask(QWidget* parent, const Question& question) override
    {
        questions.push_back(question);
        parents.push_back(parent);
        if (answers.empty())
            return question.escapeButton;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::vector<QString> texts;
    std::vector<QWidget*> parents;
    std::vector<Question> questions;
    std::deque<int> answers;
};

// A terrain that answers (30 + y, 114 + x, 100 + x + y) everywhere, or fails
// from a given query on.
class FakeTerrain final : public TerrainQuery {
public:
    TerrainResult<TerrainPoint> pointOnTerrain(ViewPosition at) override
    {
        ++queries;
        if (onQuery)
            onQuery(queries);
        if (failFromQuery > 0 && queries >= failFromQuery)
            return terrainFailure("no terrain under this position: the view shows the sky", TerrainProblem::NoTerrain);
        return TerrainPoint{30 + at.y, 114 + at.x, 100 + at.x + at.y};
    }

    int queries = 0;
    int failFromQuery = 0;  // 0: never
    std::function<void(int query)> onQuery;
};

// Settings in memory, so that a test never reads the user's own.
class MemorySettings final : public SettingsStore {
public:
    std::optional<std::string> read(std::string_view key) const override
    {
        const auto found = values.find(std::string(key));
        return found == values.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    void write(std::string_view key, std::string_view value) override { values[std::string(key)] = value; }
    std::map<std::string, std::string> values;
};

// Everything a MainWindow needs, all of it fake but the windows themselves.
struct FakeServices {
    ScriptedFilePrompt files;
    RecordingMessages messages;
    EarthHandles handles;
    FakeTerrain terrain;
    MemorySettings settings;
    bool serviceMissing = false;
    int queriesMade = 0;
    AppServices services{files, messages,
                         [this](EarthHandles&) -> TerrainResult<std::unique_ptr<TerrainQuery>> {
                             ++queriesMade;
                             if (serviceMissing)
                                 return terrainFailure("vormelin-earth is not running: start it first",
                                                       TerrainProblem::NotRunning);
                             return std::unique_ptr<TerrainQuery>(std::make_unique<Forward>(terrain));
                         },
                         handles, &settings};

private:
    struct Forward final : TerrainQuery {
        explicit Forward(FakeTerrain& to) : to_(to) {}
        TerrainResult<TerrainPoint> pointOnTerrain(ViewPosition at) override { return to_.pointOnTerrain(at); }
        FakeTerrain& to_;
    };
};

template <typename Widget = QPushButton>
Widget* control(const QWidget& window, const char* name)
{
    return window.findChild<Widget*>(QString::fromUtf8(name));
}

// Clicks a control the way a user does: through its top-level window, so
// that a window blocked by a modal one does not see the click.
inline void userClick(QWidget* widget)
{
    QWidget* top = widget->window();
    QWindow* handle = top->windowHandle();
    QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, widget->mapTo(top, widget->rect().center()));
}

// Runs body once the next modal window is up (inside the nested loop of the
// click that opens it). body must close the window.
inline void whenModalOpens(std::function<void(QWidget*)> body)
{
    auto* poll = new QTimer;
    poll->setInterval(0);
    QObject::connect(poll, &QTimer::timeout, [poll, body = std::move(body)]() mutable {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        poll->stop();
        // The timer, and this lambda with it, may go while body runs its own
        // event loops: body is moved out first.
        std::function<void(QWidget*)> run = std::move(body);
        poll->deleteLater();
        run(modal);
    });
    poll->start();
}

inline std::vector<std::string> rowsOf(const PointTable& table)
{
    std::vector<std::string> rows;
    for (int r = 0; r < table.rowCount(); ++r)
        rows.push_back(table.cellText(r, 0) + "," + table.cellText(r, 1) + "," + table.cellText(r, 2) + ","
                       + table.cellText(r, 3));
    return rows;
}

}  // namespace vormelin::test
