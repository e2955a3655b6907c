// What the world terrain's disk cache reads back from its files: any bytes
// as a block file and as a size file. What reads must be exactly what the
// cache writes for it (a damaged file is never half taken, and never gives
// a length beyond sense), and what the cache writes must read back.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "earth/world/CacheRecords.h"

namespace {

void check(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "cache_records_fuzz: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vormelin::world;
    const std::string_view file(reinterpret_cast<const char*>(data), size);

    if (const auto payload = blockPayload(file))
        check(std::string(*payload) + blockTrailer(*payload) == file, "a block file read that is not one written");
    const std::string block = std::string(file) + blockTrailer(file);
    const auto back = blockPayload(block);
    check(back && *back == file, "a block written does not read back");

    if (const auto record = parseSizeRecord(file)) {
        check(record->bytes >= 1 && record->bytes <= kMaxTileBytes, "a size file read with a length beyond sense");
        const std::string lines = std::to_string(record->bytes) + "\n" + record->version + "\n";
        check(sizeRecord(record->bytes, record->version) == file || "vormelin tile 1\n" + lines == file,
              "a size file read that is not one written");
    }
    // The first 8 bytes as a length, the rest as a version.
    std::uint64_t bytes = 0;
    for (std::size_t k = 0; k < 8 && k < size; ++k)
        bytes = (bytes << 8) | data[k];
    const std::string_view version = size > 8 ? file.substr(8) : std::string_view();
    const auto record = parseSizeRecord(sizeRecord(bytes, version));
    if (bytes >= 1 && bytes <= kMaxTileBytes) {
        check(record && record->bytes == bytes, "a size file written does not read back");
        check(record->version == (keepableVersion(version) ? version : std::string_view()),
              "a size file's version does not read back");
    } else {
        check(!record, "a size file of a length beyond sense reads");
    }
    return 0;
}
