// The DEM reader against GDAL's own reads of the same pixels, and the view
// geometry against PROJ's geodesics.
#include <gdal_frmts.h>
#include <gdal_priv.h>
#include <gdal_utils.h>
#include <geodesic.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <ogr_spatialref.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "earth/dem/Dem.h"
#include "earth/dem/DemTerrainQuery.h"
#include "earth/dem/ViewGeometry.h"

namespace vormelin::dem {
namespace {

const std::string kSampleDem = VORMELIN_SAMPLE_DEM;

// The raster as GDAL itself reads it, and where its pixels lie.
struct GdalReference {
    GDALDatasetUniquePtr dataset;
    double transform[6]{};
    double noData = 0;
    bool hasNoData = false;
    OGRSpatialReference crs;
    OGRSpatialReference wgs84;
    std::unique_ptr<OGRCoordinateTransformation> toWgs84;

    explicit GdalReference(const std::string& path)
    {
        GDALAllRegister();
        dataset.reset(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
        EXPECT_TRUE(dataset);
        dataset->GetGeoTransform(transform);
        int has = 0;
        noData = dataset->GetRasterBand(1)->GetNoDataValue(&has);
        hasNoData = has != 0;
        crs = *dataset->GetSpatialRef();
        crs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        wgs84.importFromEPSG(4326);
        wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        toWgs84.reset(OGRCreateCoordinateTransformation(&crs, &wgs84));
    }

    int width() const { return dataset->GetRasterXSize(); }
    int height() const { return dataset->GetRasterYSize(); }

    // The value GDAL reads for one pixel; NaN for NoData.
    double pixel(int column, int row) const
    {
        double value = 0;
        EXPECT_EQ(dataset->GetRasterBand(1)->RasterIO(GF_Read, column, row, 1, 1, &value, 1, 1, GDT_Float64, 0, 0,
                                                      nullptr),
                  CE_None);
        return hasNoData && value == noData ? std::nan("") : value;
    }

    // The WGS 84 position of a point in pixel space, by GDAL and PROJ.
    GeodeticPoint position(double column, double row) const
    {
        double x = transform[0] + transform[1] * column + transform[2] * row;
        double y = transform[3] + transform[4] * column + transform[5] * row;
        EXPECT_TRUE(toWgs84->Transform(1, &x, &y));
        return {y, x};
    }
};

std::filesystem::path scratchFolder()
{
    const auto folder = std::filesystem::temp_directory_path()
        / ("vormelin-dem-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(folder);
    return folder;
}

// A GeoTIFF written through GDAL: width × height Float32 pixels of 100 m in
// UTM zone 32 N (or with no CRS), values from value(column, row, band).
std::string writeGeoTiff(const std::string& name, int width, int height, int bands, bool withCrs,
                         double (*value)(int, int, int))
{
    GDALRegister_GTiff();
    const std::string path = (scratchFolder() / name).string();
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
    GDALDatasetUniquePtr dataset(driver->Create(path.c_str(), width, height, bands, GDT_Float32, nullptr));
    double transform[6] = {290000, 100, 0, 5500000, 0, -100};
    dataset->SetGeoTransform(transform);
    if (withCrs) {
        OGRSpatialReference utm;
        utm.importFromEPSG(32632);
        dataset->SetSpatialRef(&utm);
    }
    for (int band = 1; band <= bands; ++band) {
        std::vector<float> values;
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
                values.push_back(static_cast<float>(value(column, row, band)));
        dataset->GetRasterBand(band)->SetNoDataValue(-9999);
        EXPECT_EQ(dataset->GetRasterBand(band)->RasterIO(GF_Write, 0, 0, width, height, values.data(), width, height,
                                                         GDT_Float32, 0, 0, nullptr),
                  CE_None);
    }
    return path;
}

// 6 × 4 pixels, one NoData pixel at (4, 1).
double projectedValue(int column, int row, int band)
{
    if (column == 4 && row == 1)
        return -9999;
    return 100 * band + 10.25 * column + 3.5 * row * row + 0.125 * column * row;
}

TEST(DemSample, BundledPixelCentresAreGdalsValues)
{
    GdalReference gdal(kSampleDem);
    auto dem = Dem::open(kSampleDem);
    int withTerrain = 0, withoutTerrain = 0;
    for (int row = 0; row < gdal.height(); ++row) {
        for (int column = 0; column < gdal.width(); ++column) {
            const double expected = gdal.pixel(column, row);
            const DemSample sample = dem->sample(gdal.position(column + 0.5, row + 0.5));
            if (std::isnan(expected)) {
                ASSERT_EQ(sample.kind, DemSample::Kind::noData) << column << "," << row;
                ++withoutTerrain;
            } else {
                ASSERT_TRUE(sample.hasTerrain()) << column << "," << row;
                ASSERT_NEAR(sample.altitude, expected, 1e-9) << column << "," << row;
                ++withTerrain;
            }
        }
    }
    EXPECT_GT(withTerrain, 1000);
    EXPECT_GT(withoutTerrain, 100);
}

TEST(DemSample, BundledMidpointsAreMeansOfGdalsValues)
{
    GdalReference gdal(kSampleDem);
    auto dem = Dem::open(kSampleDem);
    int checked = 0;
    for (int row = 0; row + 1 < gdal.height(); row += 3) {
        for (int column = 0; column + 1 < gdal.width(); column += 2) {
            const double a = gdal.pixel(column, row), b = gdal.pixel(column + 1, row);
            const double c = gdal.pixel(column, row + 1), d = gdal.pixel(column + 1, row + 1);
            // Between four centres, and between two along a row.
            const DemSample corner = dem->sample(gdal.position(column + 1, row + 1));
            const DemSample between = dem->sample(gdal.position(column + 1, row + 0.5));
            // A quarter of the way: weights 3/4 and 1/4.
            const DemSample quarter = dem->sample(gdal.position(column + 0.75, row + 0.5));
            if (std::isnan(a + b + c + d)) {
                EXPECT_EQ(corner.kind, DemSample::Kind::noData);
                continue;
            }
            ASSERT_TRUE(corner.hasTerrain() && between.hasTerrain() && quarter.hasTerrain());
            EXPECT_NEAR(corner.altitude, (a + b + c + d) / 4, 1e-6);
            EXPECT_NEAR(between.altitude, (a + b) / 2, 1e-6);
            EXPECT_NEAR(quarter.altitude, 0.75 * a + 0.25 * b, 1e-6);
            ++checked;
        }
    }
    EXPECT_GT(checked, 100);
}

TEST(DemSample, ProjectedDemFromWgs84Positions)
{
    const std::string path = writeGeoTiff("utm.tif", 6, 4, 1, true, projectedValue);
    GdalReference gdal(path);
    auto dem = Dem::open(path);
    EXPECT_TRUE(dem->notes().empty());
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 6; ++column) {
            const DemSample sample = dem->sample(gdal.position(column + 0.5, row + 0.5));
            const double expected = gdal.pixel(column, row);
            if (std::isnan(expected)) {
                EXPECT_EQ(sample.kind, DemSample::Kind::noData);
            } else {
                ASSERT_TRUE(sample.hasTerrain());
                EXPECT_NEAR(sample.altitude, expected, 1e-6) << column << "," << row;
            }
        }
    }
    struct Case {
        double column, row;
        double expected;  // NaN: noData; inf: outside
    };
    const double p00 = gdal.pixel(0, 0), p10 = gdal.pixel(1, 0), p01 = gdal.pixel(0, 1), p11 = gdal.pixel(1, 1);
    const double p50 = gdal.pixel(5, 0), p53 = gdal.pixel(5, 3), p52 = gdal.pixel(5, 2);
    const double inf = INFINITY;
    const Case cases[] = {
        {1, 1, (p00 + p10 + p01 + p11) / 4},  // between four centres
        {0.1, 0.2, p00},                      // the top-left corner pixel's outer half: clamped
        {0.001, 0.001, p00},
        {0.2, 1, (p00 + p01) / 2},            // west edge, between two centres
        {1, 0.05, (p00 + p10) / 2},           // north edge
        {5.9, 3.9, p53},                      // bottom-right corner
        {5.75, 2.5, p52},                     // east edge, on a centre row
        {5.5, 0.5, p50},
        {4.5, 0.5, p50 * 0 + gdal.pixel(4, 0)},  // a centre next to the NoData pixel keeps its value
        {4.5, 0.9, NAN},                     // leaning towards the NoData pixel below
        {4, 2, NAN},                         // a corner of the NoData pixel
        {-0.01, 1, inf},                     // just west of the raster
        {3, 4.02, inf},                      // just south of it
        {6.05, 0.5, inf},
    };
    for (const Case& c : cases) {
        const DemSample sample = dem->sample(gdal.position(c.column, c.row));
        if (std::isinf(c.expected))
            EXPECT_EQ(sample.kind, DemSample::Kind::outside) << c.column << "," << c.row;
        else if (std::isnan(c.expected))
            EXPECT_EQ(sample.kind, DemSample::Kind::noData) << c.column << "," << c.row;
        else
            EXPECT_NEAR(sample.altitude, c.expected, 1e-6) << c.column << "," << c.row;
    }
}

// The heights' system is the vertical part of the DEM's system, however the
// format holds it (a GeoTIFF's vertical keys, a VRT's compound WKT); the
// positions are placed by the horizontal part alone, as without one.
TEST(DemOpen, TheHeightSystemIsTheVerticalPartOfTheDemsSystem)
{
    const std::string plain = writeGeoTiff("plain.tif", 6, 4, 1, true, projectedValue);
    GdalReference gdal(plain);
    const GeodeticPoint at = gdal.position(2.5, 1.5);
    struct Case {
        const char* name;
        const char* srs;  // nullptr: as written, UTM 32 N alone
        HeightSystem expected;
    };
    const Case cases[] = {
        {"plain.tif", nullptr, HeightSystem::unknown()},
        {"egm96.tif", "EPSG:32632+5773", HeightSystem::egm96()},
        {"egm2008.vrt", "EPSG:32632+3855", HeightSystem::egm2008()},
        {"yellow-sea.vrt", "EPSG:32632+5737", {"Yellow Sea 1985 height", 5737}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = plain;
        if (c.srs) {
            path = (scratchFolder() / c.name).string();
            const char* arguments[] = {"-q", "-of", path.ends_with(".vrt") ? "VRT" : "GTiff", "-a_srs", c.srs, nullptr};
            GDALTranslateOptions* options = GDALTranslateOptionsNew(const_cast<char**>(arguments), nullptr);
            GDALDatasetH written = GDALTranslate(path.c_str(), gdal.dataset.get(), options, nullptr);
            GDALTranslateOptionsFree(options);
            ASSERT_NE(written, nullptr);
            GDALClose(written);
        }
        const auto dem = Dem::open(path);
        EXPECT_EQ(dem->heightSystem(), c.expected) << dem->heightSystem().text();
        const DemSample sample = dem->sample(at);
        ASSERT_TRUE(sample.hasTerrain());
        EXPECT_NEAR(sample.altitude, gdal.pixel(2, 1), 1e-6);
    }
    // The bundled DEM is SRTM's, on EGM96.
    EXPECT_EQ(Dem::open(kSampleDem)->heightSystem(), HeightSystem::egm96());
}

TEST(DemOpen, OtherFormatsGiveTheSameTerrain)
{
    // The same raster as an ASCII grid (with its .prj) and as a VRT.
    const std::string tiff = writeGeoTiff("formats.tif", 6, 4, 1, true, projectedValue);
    GdalReference gdal(tiff);
    for (const char* driverName : {"AAIGrid", "VRT"}) {
        const std::string copy = tiff + "." + driverName;
        GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(driverName);
        GDALDatasetUniquePtr(driver->CreateCopy(copy.c_str(), gdal.dataset.get(), FALSE, nullptr, nullptr, nullptr));
        auto dem = Dem::open(copy);
        for (const auto& [column, row] : {std::pair{0.5, 0.5}, std::pair{3.0, 2.0}, std::pair{5.9, 3.9}}) {
            const DemSample fromTiff = Dem::open(tiff)->sample(gdal.position(column, row));
            const DemSample fromCopy = dem->sample(gdal.position(column, row));
            ASSERT_TRUE(fromCopy.hasTerrain()) << driverName;
            EXPECT_NEAR(fromCopy.altitude, fromTiff.altitude, 1e-3) << driverName;
        }
        EXPECT_EQ(dem->sample(gdal.position(4.5, 1.5)).kind, DemSample::Kind::noData) << driverName;
    }
}

TEST(DemOpen, AGeoTiffNeedsGdalsGeoTiffDriverAloneAndAnyOtherFormatStillOpens)
{
    if (GDALGetDriverCount() > 1)
        GTEST_SKIP() << "GDAL's drivers were registered by an earlier test: run this one in a process of its own";
    const std::string tiff = writeGeoTiff("alone.tif", 6, 4, 1, true, projectedValue);
    const std::string vrt = (scratchFolder() / "alone.vrt").string();
    std::ofstream(vrt) << R"(<VRTDataset rasterXSize="6" rasterYSize="4">
  <GeoTransform>290000, 100, 0, 5500000, 0, -100</GeoTransform>
  <SRS>EPSG:32632</SRS>
  <VRTRasterBand dataType="Float32" band="1">
    <NoDataValue>-9999</NoDataValue>
    <SimpleSource><SourceFilename relativeToVRT="1">alone.tif</SourceFilename><SourceBand>1</SourceBand></SimpleSource>
  </VRTRasterBand>
</VRTDataset>
)";
    auto fromTiff = Dem::open(tiff);
    EXPECT_EQ(GDALGetDriverCount(), 1);
    EXPECT_EQ(GDALGetDriverByName("VRT"), nullptr);
    auto fromVrt = Dem::open(vrt);
    EXPECT_NE(GDALGetDriverByName("VRT"), nullptr);
    const ViewFrame whole = fromTiff->wholeView();  // 600 m × 400 m, the NoData pixel to the north-east
    for (const double step : {-0.3, -0.15, 0.0}) {
        const GeodeticPoint position{whole.latitude + step * 0.003, whole.longitude + step * 0.007};
        const DemSample a = fromTiff->sample(position);
        const DemSample b = fromVrt->sample(position);
        ASSERT_TRUE(a.hasTerrain()) << step;
        EXPECT_EQ(b.kind, a.kind) << step;
        EXPECT_DOUBLE_EQ(b.altitude, a.altitude) << step;
    }
}

TEST(DemOpen, BadInputsSayWhatIsWrong)
{
    const auto folder = scratchFolder();
    std::ofstream(folder / "notes.txt") << "not a raster at all\n";
    const std::string noCrs = writeGeoTiff("nocrs.tif", 3, 3, 1, false, projectedValue);
    // A FIFO nobody writes to: GDAL would wait on it for ever.
    const std::string fifo = (folder / "pipe.tif").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    using Kind = DemError::Kind;
    struct Case {
        std::string path;
        std::string says;
        Kind kind;
    };
    const Case cases[] = {
        {(folder / "missing.tif").string(), "cannot open the DEM", Kind::cannotOpen},
        {(folder / "notes.txt").string(), "cannot open the DEM", Kind::cannotOpen},
        {noCrs, "has no coordinate reference system", Kind::notPlaced},
        {"/vsicurl/http://127.0.0.1:9/dem.tif", "cannot open the DEM /vsicurl/http://127.0.0.1:9/dem.tif", Kind::cannotOpen},
        {fifo, "cannot open the DEM " + fifo + ": it is a FIFO (named pipe), not a file", Kind::notAFile},
        {"/dev/null", "cannot open the DEM /dev/null: it is a character device, not a file", Kind::notAFile},
    };
    for (const Case& c : cases) {
        try {
            Dem::open(c.path);
            ADD_FAILURE() << c.path << " opened";
        } catch (const DemError& error) {
            EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
            EXPECT_EQ(error.kind(), c.kind) << error.what();
        }
    }
}

TEST(DemOpen, SeveralBandsReadBandOne)
{
    const std::string path = writeGeoTiff("bands.tif", 6, 4, 3, true, projectedValue);
    GdalReference gdal(path);
    auto dem = Dem::open(path);
    ASSERT_EQ(dem->notes().size(), 1u);
    EXPECT_NE(dem->notes()[0].find("has 3 bands; the elevations are read from band 1"), std::string::npos);
    EXPECT_NEAR(dem->sample(gdal.position(2.5, 1.5)).altitude, projectedValue(2, 1, 1), 1e-6);
}

TEST(DemOpen, HugeDemSamplesAndRefusesWholeViewPictures)
{
    // A VRT of 4,000,000 × 3,000,000 pixels with the small file in one corner.
    const std::string small = writeGeoTiff("corner.tif", 6, 4, 1, true, projectedValue);
    const std::string path = (scratchFolder() / "huge.vrt").string();
    std::ofstream(path) << R"(<VRTDataset rasterXSize="4000000" rasterYSize="3000000">
  <SRS>EPSG:32632</SRS>
  <GeoTransform>290000, 0.1, 0, 5500000, 0, -0.1</GeoTransform>
  <VRTRasterBand dataType="Float32" band="1">
    <NoDataValue>-9999</NoDataValue>
    <SimpleSource>
      <SourceFilename relativeToVRT="0">)" << small
                        << R"(</SourceFilename>
      <SourceBand>1</SourceBand>
      <SrcRect xOff="0" yOff="0" xSize="6" ySize="4"/>
      <DstRect xOff="0" yOff="0" xSize="6000" ySize="4000"/>
    </SimpleSource>
  </VRTRasterBand>
</VRTDataset>
)";
    auto dem = Dem::open(path);
    EXPECT_EQ(dem->rasterWidth(), 4000000);
    GdalReference gdal(path);
    const DemSample inside = dem->sample(gdal.position(2500.5, 1500.5));
    ASSERT_TRUE(inside.hasTerrain());
    EXPECT_NEAR(inside.altitude, gdal.pixel(2500, 1500), 1e-6);
    EXPECT_EQ(dem->sample(gdal.position(3000000.5, 2000000.5)).kind, DemSample::Kind::noData);

    const auto whole = dem->readView(dem->wholeView(), 400, 300);
    ASSERT_FALSE(whole);
    EXPECT_EQ(whole.error().kind, TerrainReadError::Kind::tooLarge);
    EXPECT_NE(whole.error().message.find("zoom in, or give the DEM overviews (gdaladdo)"), std::string::npos)
        << whole.error().message;
    const GeodeticPoint corner = gdal.position(300, 200);
    const auto near = dem->readView({corner.latitude, corner.longitude, 80}, 40, 30);
    EXPECT_TRUE(near) << near.error().message;
}

// A DEFLATE GeoTIFF of width × height Float32 pixels in tiles of 64 × 64,
// 1″ pixels from 30.1° N 113.2° E in the CRS given, values with decimals
// everywhere and NoData at one pixel (130, 70).
std::string writeTiledDem(const std::string& name, int width, int height, const char* crs)
{
    GDALAllRegister();
    const std::string path = (scratchFolder() / name).string();
    const char* options[] = {"TILED=YES", "BLOCKXSIZE=64", "BLOCKYSIZE=64", "COMPRESS=DEFLATE", nullptr};
    GDALDatasetUniquePtr dataset(GetGDALDriverManager()->GetDriverByName("GTiff")->Create(
        path.c_str(), width, height, 1, GDT_Float32, const_cast<char**>(options)));
    double transform[6] = {113.2, 1 / 3600.0, 0, 30.1, 0, -1 / 3600.0};
    dataset->SetGeoTransform(transform);
    OGRSpatialReference reference;
    EXPECT_EQ(reference.SetFromUserInput(crs), OGRERR_NONE) << crs;
    dataset->SetSpatialRef(&reference);
    std::vector<float> values;
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            values.push_back(column == 130 && row == 70 ? -9999.0f
                                                         : static_cast<float>(200 + 0.37 * column + 0.011 * row * row
                                                                              + 7 * std::sin(column * 0.3 + row)));
    dataset->GetRasterBand(1)->SetNoDataValue(-9999);
    EXPECT_EQ(dataset->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, width, height, values.data(), width, height,
                                                  GDT_Float32, 0, 0, nullptr),
              CE_None);
    return path;
}

TEST(DemBlocks, ReadersOnManyThreadsShareBlocksDecodedOnce)
{
    const std::string path = writeTiledDem("tiled.tif", 300, 200, "EPSG:4326");
    GdalReference gdal(path);
    auto dem = Dem::open(path);
    // Where four tiles meet, a position between the pixel centres around it
    // takes their mean; beside the NoData pixel it has no terrain.
    const GeodeticPoint corner = gdal.position(64, 128);
    const double mean = (gdal.pixel(63, 127) + gdal.pixel(64, 127) + gdal.pixel(63, 128) + gdal.pixel(64, 128)) / 4;
    EXPECT_NEAR(dem->sample(corner).altitude, mean, 1e-9);
    EXPECT_EQ(dem->sample(gdal.position(130.9, 70.5)).kind, DemSample::Kind::noData);

    // Every pixel centre and the point between each and its south-east
    // neighbour, on one reader, then on eight threads with readers of their
    // own, each going through the positions in another order.
    std::vector<GeodeticPoint> positions;
    std::vector<std::pair<double, double>> pixels;
    for (int row = 0; row < 200; row += 3)
        for (int column = 0; column < 300; column += 3)
            for (const double in : {0.5, 1.0}) {
                positions.push_back(gdal.position(column + in, row + in));
                pixels.emplace_back(column + in, row + in);
            }
    const auto sampleAll = [&](Dem& reader, std::size_t start, const std::vector<GeodeticPoint>& at = {}) {
        const std::vector<GeodeticPoint>& list = at.empty() ? positions : at;
        std::vector<double> altitudes(list.size());
        for (std::size_t k = 0; k < list.size(); ++k) {
            const std::size_t i = (start + k * 7919) % list.size();
            const DemSample sample = reader.sample(list[i]);
            altitudes[i] = sample.hasTerrain() ? sample.altitude : -1e9;
        }
        return altitudes;
    };
    const std::vector<double> expected = sampleAll(*dem, 0);
    EXPECT_EQ(dem->blocks().decodedBlocks(), 5 * 4);  // 300 × 200 in tiles of 64

    auto fresh = Dem::open(path);
    std::vector<std::vector<double>> found(8);
    std::vector<std::thread> threads;
    std::vector<std::unique_ptr<Dem>> readers;
    for (int k = 0; k < 8; ++k)
        readers.push_back(fresh->another());
    for (int k = 0; k < 8; ++k)
        threads.emplace_back([&, k] { found[k] = sampleAll(*readers[k], static_cast<std::size_t>(k) * 1013); });
    for (std::thread& thread : threads)
        thread.join();
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(found[k], expected) << "thread " << k;
    EXPECT_EQ(fresh->blocks().decodedBlocks(), 5 * 4);
    // Blocks read ahead under a box (in the six tiles from 64 to 191 across
    // and 0 to 191 down), while the reader samples in it: the same
    // altitudes, each block decoded once, and of the blocks only the box
    // kept (a pixel wider, and one of rounding). Outside it, the same
    // altitudes again.
    std::vector<GeodeticPoint> inBox;
    std::vector<double> expectedInBox;
    for (std::size_t k = 0; k < positions.size(); ++k) {
        const auto [column, row] = pixels[k];
        if (column >= 100 && column <= 180 && row >= 40 && row <= 150) {
            inBox.push_back(positions[k]);
            expectedInBox.push_back(expected[k]);
        }
    }
    auto ahead = Dem::open(path);
    ahead->readAhead(gdal.position(100, 150), gdal.position(180, 40));
    EXPECT_EQ(sampleAll(*ahead, 0, inBox), expectedInBox);
    EXPECT_EQ(ahead->blocks().decodedBlocks(), 2 * 3);
    EXPECT_LE(ahead->blocks().heldBytes(), (81 + 3) * (111 + 3) * sizeof(float) + 6 * sizeof(DemBlock));
    EXPECT_EQ(sampleAll(*ahead, 0), expected);
    // A reader made for another thread reads pictures too.
    const auto picture = readers[0]->readView({30.07, 113.24, 2000}, 40, 30);
    ASSERT_TRUE(picture) << picture.error().message;
    EXPECT_TRUE(std::isfinite(picture->at(20, 15)));
}

TEST(DemOpen, WgsEightyFourWithHeightsOfItsOwnIsSampledInItsPixelGrid)
{
    // The Copernicus DEM's CRS: WGS 84 with EGM2008 heights. It samples as
    // the same raster on WGS 84 alone, to the bit.
    auto plain = Dem::open(writeTiledDem("plain.tif", 300, 200, "EPSG:4326"));
    auto compound = Dem::open(writeTiledDem("compound.tif", 300, 200, "EPSG:4326+3855"));
    for (double latitude = 30.046; latitude < 30.1; latitude += 0.0031)
        for (double longitude = 113.2; longitude < 113.283; longitude += 0.0047) {
            const DemSample a = plain->sample({latitude, longitude});
            const DemSample b = compound->sample({latitude, longitude});
            EXPECT_EQ(a.kind, b.kind);
            EXPECT_EQ(a.altitude, b.altitude) << latitude << " " << longitude;
        }
}

TEST(DemReadView, PictureAgreesWithSamplesAndIsNorthUp)
{
    auto dem = Dem::open(kSampleDem);
    // About one DEM pixel per screen pixel: the picture's values are the
    // samples at the screen pixel centres.
    const ViewFrame view{49.75, 6.05, 30000};
    const int width = 48, height = 36;
    const auto read = dem->readView(view, width, height);
    ASSERT_TRUE(read) << read.error().message;
    const ViewRaster& raster = *read;
    int compared = 0;
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            const double x = 2 * (c + 0.5) / width - 1;
            const double y = 1 - 2 * (r + 0.5) / height;
            const DemSample sample = dem->sample(viewPosition(view, x, y));
            const float shown = raster.elevation[static_cast<std::size_t>(r) * width + c];
            if (sample.hasTerrain() && std::isfinite(shown)) {
                EXPECT_NEAR(shown, sample.altitude, 2.0) << c << "," << r;
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, width * height / 2);
    // A view west of the DEM shows nothing.
    const auto west = dem->readView({49.8, 4.0, 20000}, 40, 30);
    ASSERT_TRUE(west);
    for (const float value : west->elevation)
        ASSERT_TRUE(std::isnan(value));
}

TEST(ViewGeometry, EdgesLieHalfTheWidthAndHeightAwayOnTheEllipsoid)
{
    geod_geodesic wgs84;
    geod_init(&wgs84, 6378137, 1 / 298.257223563);
    const ViewFrame views[] = {{49.6, 6.1, 20000}, {30.5, 114.25, 5000}, {-33.9, 151.2, 1000}, {0, 0, 80000},
                               {64.1, -21.9, 12000}};
    for (const ViewFrame& view : views) {
        const GeodeticPoint west = viewPosition(view, -1, 0), east = viewPosition(view, 1, 0);
        const GeodeticPoint south = viewPosition(view, 0, -1), north = viewPosition(view, 0, 1);
        double across = 0, down = 0;
        geod_inverse(&wgs84, west.latitude, west.longitude, east.latitude, east.longitude, &across, nullptr, nullptr);
        geod_inverse(&wgs84, south.latitude, south.longitude, north.latitude, north.longitude, &down, nullptr,
                     nullptr);
        EXPECT_NEAR(across, view.width, view.width * 1e-6) << view.latitude;
        EXPECT_NEAR(down, 0.75 * view.width, view.width * 1e-5) << view.latitude;
        EXPECT_EQ(west.latitude, view.latitude);
        EXPECT_LT(west.longitude, east.longitude);
        EXPECT_LT(south.latitude, north.latitude);
        const ViewPoint back = viewPointOf(view, viewPosition(view, 0.3, -0.7));
        EXPECT_NEAR(back.x, 0.3, 1e-12);
        EXPECT_NEAR(back.y, -0.7, 1e-12);
    }
}

TEST(ViewGeometry, UnusableViewsAndPositions)
{
    EXPECT_TRUE(checkView({49.6, 6.1, 20000}));
    using Kind = ViewError::Kind;
    const struct {
        ViewFrame view;
        Kind kind;
    } unusable[] = {
        {{49.6, 6.1, 0}, Kind::width},          {{49.6, 6.1, -5}, Kind::width},
        {{NAN, 6.1, 100}, Kind::notFinite},     {{49.6, INFINITY, 100}, Kind::notFinite},
        {{89.5, 6.1, 100}, Kind::nearPole},     {{49.6, 6.1, 1e9}, Kind::width},
        {{49.6, -360.5, 100}, Kind::longitude}, {{84.9, 6.1, 9e6}, Kind::pastPole},
    };
    for (const auto& bad : unusable) {
        const Result<void, ViewError> checked = checkView(bad.view);
        ASSERT_FALSE(checked) << bad.view.latitude << ", " << bad.view.longitude << ", " << bad.view.width;
        EXPECT_EQ(checked.error().kind, bad.kind) << checked.error().message;
    }
    // As the viewer refuses them: the message says what is accepted.
    EXPECT_EQ(checkView({49.6, 6.1, 5e-324}).error().message, "the view's width must be from 1 to 10000000 metres, not 5e-324");
    EXPECT_EQ(checkView({49.6, 6.1, 0.5}).error().message, "the view's width must be from 1 to 10000000 metres, not 0.5");
    EXPECT_TRUE(checkView({49.6, 6.1, 1}));
    EXPECT_TRUE(checkView({49.6, 200, 1000}));  // a DEM in 0 ... 360 has such centres
    EXPECT_EQ(checkView({49.6, 400, 1000}).error().message, "the view's centre longitude 400 is not from -360 to 360 degrees");
    EXPECT_EQ(checkView({1e300, 6.1, 1000}).error().message, "the view's centre latitude 1e+300 is nearer a pole than 85 degrees");
    EXPECT_TRUE(isViewPoint(-1, 1));
    EXPECT_FALSE(isViewPoint(1.0000001, 0));
    EXPECT_FALSE(isViewPoint(0, NAN));
    EXPECT_FALSE(isViewPoint(INFINITY, 0));
}

TEST(DemTerrainQuery, AnswersTheViewPositionOrSaysWhereTerrainIsMissing)
{
    auto dem = Dem::open(kSampleDem);
    DemTerrainQuery query(*dem, "the DEM " + dem->displayName(), ViewFrame{49.6, 6.1, 20000});
    const auto point = query.pointOnTerrain({-1, -1});
    const GeodeticPoint corner = viewPosition({49.6, 6.1, 20000}, -1, -1);
    EXPECT_EQ(point->latitude, corner.latitude);
    EXPECT_EQ(point->longitude, corner.longitude);
    EXPECT_EQ(point->altitude, dem->sample(corner).altitude);
    EXPECT_EQ(*query.altitudeAt(corner), point->altitude);

    DemTerrainQuery past(*dem, "the DEM " + dem->displayName(), ViewFrame{49.6, 5.5, 20000});
    const auto outside = past.pointOnTerrain({0, 0});
    ASSERT_FALSE(outside);
    EXPECT_EQ(outside.error().reason, "no terrain at latitude 49.6, longitude 5.5: outside the DEM luxembourg-30s.tif");
    EXPECT_EQ(outside.error().problem, TerrainProblem::NoTerrain);
    EXPECT_FALSE(query.pointOnTerrain({0, 1.5}));
    // Without a view it answers for latitudes and longitudes only.
    DemTerrainQuery positions(*dem, "the DEM " + dem->displayName());
    EXPECT_FALSE(positions.pointOnTerrain({0, 0}));
    EXPECT_EQ(*positions.altitudeAt(corner), point->altitude);
}

}  // namespace
}  // namespace vormelin::dem
