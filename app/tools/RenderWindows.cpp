// Renders the four windows to PNG for the documentation: the main window
// after a "21×16 点" run, the collection window as it opens, the conversion
// window after one conversion, and the About window. Each picture is the
// window's client area inside a plain frame and title bar drawn to the outer
// size the window was designed for.
//
//   vormelin-render-windows OUTPUT_DIR            samples the platform's terrain
//                                                 service (vormelin-earth running)
//   vormelin-render-windows OUTPUT_DIR DEM.tif    samples an elevation model
//                                                 in-process, over central Luxembourg
#include <cstdio>
#include <memory>

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>

#include "app/AboutWindow.h"
#include "app/CollectionWindow.h"
#include "app/ConversionWindow.h"
#include "app/SystemWindow.h"
#include "app/MainWindow.h"
#include "app/WindowBuilder.h"
#include "earth/dem/Dem.h"
#include "earth/dem/DemTerrainQuery.h"

namespace vormelin {
namespace {

// Samples an elevation model over the view the script shows vormelin-earth,
// the same way the viewer does.
class DemTerrain final : public TerrainQuery {
public:
    explicit DemTerrain(const char* path)
        : dem_(dem::Dem::open(path)), query_(*dem_, "the DEM " + dem_->displayName(), dem::ViewFrame{49.75, 6.1, 24000})
    {
    }
    TerrainResult<TerrainPoint> pointOnTerrain(ViewPosition at) override { return query_.pointOnTerrain(at); }

private:
    std::unique_ptr<dem::Dem> dem_;
    dem::DemTerrainQuery query_;
};

class NoFiles final : public FilePrompt {
public:
    std::optional<QString> chooseFile(QWidget*, FileDialogMode, const QString&, const QString&) override
    {
        return std::nullopt;
    }
};

class PrintedMessages final : public MessageSink {
public:
    void showFailure(QWidget*, const QString& text) override
    {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        failed = true;
    }
    // Nobody answers here: the question is printed and the safe answer taken.
    int ask(QWidget*, const Question& question) override
    {
        std::fprintf(stderr, "%s\n", question.text.c_str());
        return question.escapeButton;
    }
    bool failed = false;
};

bool save(QWidget& window, const WindowDefinition& definition, const QString& path)
{
    window.show();
    QApplication::processEvents();
    const QPixmap client = window.grab();
    const int outerWidth = std::max(definition.outerWidth, client.width() + 2 * kFrameBorder);
    const int outerHeight = std::max(definition.outerHeight, client.height() + kTitleBarHeight + 2 * kFrameBorder);
    QImage image(outerWidth, outerHeight, QImage::Format_RGB32);
    image.fill(QColor(0, 84, 166));
    QPainter painter(&image);
    QFont title = QApplication::font();
    title.setPixelSize(13);
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(Qt::white);
    painter.drawText(QRect(kFrameBorder + 6, kFrameBorder, outerWidth - 40, kTitleBarHeight),
                     Qt::AlignVCenter | Qt::AlignLeft, window.windowTitle());
    painter.drawText(QRect(outerWidth - kFrameBorder - 24, kFrameBorder, 20, kTitleBarHeight), Qt::AlignCenter,
                     QStringLiteral("×"));
    painter.drawPixmap(kFrameBorder, kFrameBorder + kTitleBarHeight, client);
    painter.end();
    const bool saved = image.save(path);
    std::printf("%s %s (client %dx%d)\n", saved ? "wrote" : "could not write", path.toLocal8Bit().constData(),
                client.width(), client.height());
    return saved;
}

int render(const QString& outputDir, const char* demPath)
{
    QDir().mkpath(outputDir);
    NoFiles files;
    PrintedMessages messages;
    EarthHandles handles;
    // About 24 by 17 km around Mersch, in the middle of the country.
    TerrainFactory terrain = platformTerrainFactory();
    if (demPath)
        terrain = [demPath](EarthHandles&) -> TerrainResult<std::unique_ptr<TerrainQuery>> {
            return std::unique_ptr<TerrainQuery>(std::make_unique<DemTerrain>(demPath));
        };
    AppServices services{files, messages, terrain, handles};
    bool ok = true;
    {
        MainWindow main(services);
        main.show();
        {
            CollectionWindow collection(main.collectionTable(), services, &main);
            ok &= save(collection, kCollectionWindowDefinition, outputDir + QStringLiteral("/collection-window.png"));
            collection.startSampling();
        }
        ok &= !messages.failed;
        ok &= save(main, kMainWindowDefinition, outputDir + QStringLiteral("/main-window.png"));
        {
            ConversionWindow conversion(main.collectionTable(), services, &main);
            conversion.convert();
            ok &= save(conversion, kConversionWindowDefinition, outputDir + QStringLiteral("/conversion-window.png"));
        }
        AboutWindow about(&main);
        ok &= save(about, kAboutWindowDefinition, outputDir + QStringLiteral("/about-window.png"));
        {
            SystemWindow system(services, &main);
            ok &= save(system, kSystemWindowDefinition, outputDir + QStringLiteral("/system-window.png"));
            FitWindow fit(system.handlers(), services, &system);
            ok &= save(fit, kFitWindowDefinition, outputDir + QStringLiteral("/fit-window.png"));
        }
    }
    releaseEarthHandles(handles);
    return ok ? 0 : 1;
}

}  // namespace
}  // namespace vormelin

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: vormelin-render-windows OUTPUT_DIR [DEM.tif]\n");
        return 2;
    }
    try {
        return vormelin::render(QString::fromLocal8Bit(argv[1]), argc == 3 ? argv[2] : nullptr);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vormelin-render-windows: %s\n", error.what());
        return 1;
    }
}
