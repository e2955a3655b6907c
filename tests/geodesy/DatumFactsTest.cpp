// The table of datums against PROJ's copy of the EPSG dataset: each
// geographic system's code names the datum the table says, by PROJ's name and
// code, on the ellipsoid the table holds; and --datum takes each datum's
// words in any case.
#include <gtest/gtest.h>
#include <proj.h>

#include <memory>
#include <string>

#include "geodesy/TargetSystem.h"

namespace vormelin {
namespace {

struct PjDeleter {
    void operator()(PJ* object) const { proj_destroy(object); }
};
using Pj = std::unique_ptr<PJ, PjDeleter>;

TEST(DatumFacts, AgreeWithTheEpsgDataset)
{
    PJ_CONTEXT* context = proj_context_create();
    for (const DatumFacts& facts : knownDatums()) {
        SCOPED_TRACE(std::string(facts.name));
        EXPECT_EQ(&datumFacts(facts.datum), &facts);
        const std::string code(facts.geographicCrs);
        Pj crs(proj_create_from_database(context, "EPSG", code.c_str(), PJ_CATEGORY_CRS, 0, nullptr));
        ASSERT_TRUE(crs);
        EXPECT_EQ(proj_get_type(crs.get()), PJ_TYPE_GEOGRAPHIC_2D_CRS);
        Pj datum(proj_crs_get_datum_forced(context, crs.get()));
        ASSERT_TRUE(datum);
        EXPECT_EQ(std::string(proj_get_name(datum.get())), facts.projDatumName);
        EXPECT_EQ(std::string(proj_get_id_code(datum.get(), 0)), facts.datumCode);
        Pj ellipsoid(proj_get_ellipsoid(context, crs.get()));
        ASSERT_TRUE(ellipsoid);
        double a = 0, b = 0, inverseFlattening = 0;
        int computed = 0;
        ASSERT_TRUE(proj_ellipsoid_get_parameters(context, ellipsoid.get(), &a, &b, &computed, &inverseFlattening));
        EXPECT_EQ(a, facts.ellipsoid.semiMajorAxis);
        EXPECT_EQ(inverseFlattening, facts.ellipsoid.inverseFlattening);
    }
    EXPECT_EQ(datumFacts(Datum::wgs84).ellipsoid.inverseFlattening, Ellipsoid::wgs84().inverseFlattening);
    proj_context_destroy(context);
}

TEST(DatumFacts, DatumOptionTakesEachDatumsWords)
{
    for (const DatumFacts& facts : knownDatums()) {
        EXPECT_EQ(parseDatum(facts.option), facts.datum);
        std::string upper(facts.option);
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(parseDatum(upper), facts.datum);
        if (!facts.optionAlias.empty()) {
            EXPECT_EQ(parseDatum(facts.optionAlias), facts.datum);
        }
        EXPECT_EQ(datumName(facts.datum), facts.name);
    }
    for (const char* unknown : {"", "wgs", "xian", "cgcs2000 ", "beijing"})
        EXPECT_EQ(parseDatum(unknown), std::nullopt) << unknown;
}

}  // namespace
}  // namespace vormelin
