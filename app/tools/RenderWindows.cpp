// Renders the four windows to PNG for the documentation: the main window
// after a "21×16 点" run, the collection window as it opens, the conversion
// window after one conversion, and the About window. Each picture is the
// window's client area inside a plain frame and title bar drawn to the outer
// size the window was designed for.
//
//   vormelin-render-windows OUTPUT_DIR            samples the platform's terrain
//                                                 service (vormelin-earth running)
//   vormelin-render-windows OUTPUT_DIR DEM.tif    samples an elevation model
//                                                 directly, over central Luxembourg
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include <gdal.h>

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>

#include "app/AboutWindow.h"
#include "app/CollectionWindow.h"
#include "app/ConversionWindow.h"
#include "app/MainWindow.h"
#include "app/WindowDefinition.h"

namespace vormelin {
namespace {

// Elevations of a GDAL raster in geographic coordinates, bilinear between
// pixel centres; the view is a fixed rectangle of longitude and latitude.
class DemTerrain final : public TerrainQuery {
public:
    DemTerrain(const char* path, double west, double south, double east, double north)
        : west_(west), south_(south), east_(east), north_(north)
    {
        GDALAllRegister();
        GDALDatasetH dataset = GDALOpen(path, GA_ReadOnly);
        if (!dataset)
            throw TerrainError(std::string("cannot open the elevation model ") + path);
        GDALGetGeoTransform(dataset, transform_);
        width_ = GDALGetRasterXSize(dataset);
        height_ = GDALGetRasterYSize(dataset);
        GDALRasterBandH band = GDALGetRasterBand(dataset, 1);
        int hasNoData = 0;
        noData_ = GDALGetRasterNoDataValue(band, &hasNoData);
        heights_.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
        const CPLErr read = GDALRasterIO(band, GF_Read, 0, 0, width_, height_, heights_.data(), width_, height_,
                                         GDT_Float64, 0, 0);
        GDALClose(dataset);
        if (read != CE_None)
            throw TerrainError(std::string("cannot read the elevation model ") + path);
    }

    std::unique_ptr<TerrainPoint> pointOnTerrain(double x, double y) override
    {
        const double longitude = west_ + (x + 1) / 2 * (east_ - west_);
        const double latitude = south_ + (y + 1) / 2 * (north_ - south_);
        const double column = (longitude - transform_[0]) / transform_[1] - 0.5;
        const double row = (latitude - transform_[3]) / transform_[5] - 0.5;
        const int c = static_cast<int>(std::floor(column));
        const int r = static_cast<int>(std::floor(row));
        if (c < 0 || r < 0 || c + 1 >= width_ || r + 1 >= height_)
            throw TerrainError("the view lies outside the elevation model");
        const double fc = column - c;
        const double fr = row - r;
        const double h00 = at(r, c);
        const double h01 = at(r, c + 1);
        const double h10 = at(r + 1, c);
        const double h11 = at(r + 1, c + 1);
        const double altitude = (h00 * (1 - fc) + h01 * fc) * (1 - fr) + (h10 * (1 - fc) + h11 * fc) * fr;
        // Answers to the precision a viewer reports: 1e-7 degree, 1 cm.
        return std::make_unique<Point>(std::round(latitude * 1e7) / 1e7, std::round(longitude * 1e7) / 1e7,
                                       std::round(altitude * 100) / 100);
    }

private:
    class Point final : public TerrainPoint {
    public:
        Point(double latitude, double longitude, double altitude)
            : latitude_(latitude), longitude_(longitude), altitude_(altitude)
        {
        }
        double latitude() override { return latitude_; }
        double longitude() override { return longitude_; }
        double altitude() override { return altitude_; }

    private:
        double latitude_;
        double longitude_;
        double altitude_;
    };

    double at(int row, int column) const
    {
        const double h = heights_[static_cast<std::size_t>(row) * static_cast<std::size_t>(width_)
                                  + static_cast<std::size_t>(column)];
        if (h == noData_)
            throw TerrainError("no elevation under the view");
        return h;
    }

    double west_;
    double south_;
    double east_;
    double north_;
    double transform_[6]{};
    int width_ = 0;
    int height_ = 0;
    double noData_ = 0;
    std::vector<double> heights_;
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
        terrain = [demPath](EarthHandles&) { return std::make_unique<DemTerrain>(demPath, 5.95, 49.67, 6.28, 49.83); };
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
