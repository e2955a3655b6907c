// Times "打开" on a 1,000,000-row collection file with the main window shown:
// from the click until the rows are in the table and the view has painted
// them, then a scroll to the end and back. Prints its figures; the target is
// at most 2 s for the open.
//
//   vormelin-app-bench [ROWS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTreeView>

#include "app/MainWindow.h"
#include "desktop/FileDialog.h"
#include "files/TextFile.h"
#include "table/CellText.h"

namespace {

using namespace vormelin;

class FixedFile final : public FilePrompt {
public:
    explicit FixedFile(QString path) : path_(std::move(path)) {}
    std::optional<QString> chooseFile(QWidget*, FileDialogMode, const QString&, const QString&) override
    {
        return path_;
    }

private:
    QString path_;
};

class PrintedMessages final : public MessageSink {
public:
    void showFailure(QWidget*, const QString& text) override
    {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    }
    // Nobody answers here: the question is printed and the safe answer taken.
    int ask(QWidget*, const Question& question) override
    {
        std::fprintf(stderr, "%s\n", question.text.c_str());
        return question.escapeButton;
    }
};

std::string collectionText(int rows)
{
    std::string text;
    text.reserve(static_cast<std::size_t>(rows) * 48);
    for (int r = 0; r < rows; ++r) {
        const double lat = 49.5 + (r % 1271) * 1e-4 + r * 1e-9;
        const double lon = 6.0 + (r / 1271) * 1e-4;
        text += wholeNumberText(r + 1) + "," + realText(lat) + "," + realText(lon) + "," + realText(300 + (r % 97) * 0.25)
            + "\r\n";
    }
    return text;
}

double msSince(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const int rows = argc > 1 ? std::stoi(argv[1]) : 1000000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("采集文本1.TXT"));
    const std::string text = collectionText(rows);
    if (const auto written = writeTextFile(fileSystemPath(path.toStdString()), text); !written) {
        std::fprintf(stderr, "%s\n", written.error().message().c_str());
        return 1;
    }
    std::printf("collection file: %d rows, %.1f MB\n", rows, static_cast<double>(text.size()) / 1e6);

    FixedFile files(path);
    PrintedMessages messages;
    EarthHandles handles;
    AppServices services{files, messages, platformTerrainFactory(), handles};
    std::vector<double> opens;
    std::vector<double> scrolls;
    for (int run = 0; run < 5; ++run) {
        MainWindow window(services);
        window.show();
        QApplication::processEvents();
        auto* view = window.findChild<QTreeView*>(QStringLiteral("超级列表框1"));

        QElapsedTimer timer;
        timer.start();
        window.openCollection();
        view->repaint();  // the first screen of rows, painted
        QApplication::processEvents();
        opens.push_back(msSince(timer));
        if (window.collectionTable().rowCount() != rows) {
            std::fprintf(stderr, "opened %d rows, expected %d\n", window.collectionTable().rowCount(), rows);
            return 1;
        }

        timer.restart();
        view->scrollToBottom();
        view->repaint();
        view->verticalScrollBar()->setValue(rows / 2);
        view->repaint();
        view->scrollToTop();
        view->repaint();
        scrolls.push_back(msSince(timer) / 3);
    }
    std::sort(opens.begin(), opens.end());
    std::sort(scrolls.begin(), scrolls.end());
    std::printf("open with view attached: min %.0f ms, median %.0f ms, max %.0f ms (target <= 2000 ms)\n",
                opens.front(), opens[opens.size() / 2], opens.back());
    std::printf("scroll jump and repaint: median %.2f ms\n", scrolls[scrolls.size() / 2]);
    return 0;
}
