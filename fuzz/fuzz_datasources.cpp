// The data-source file of any bytes, read for the main store and the local host cache.
#include "DataSources.h"
#include "FuzzFile.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string file = [] {
        std::string path = fuzz::scratchFolder() + "/datasources.ini";
        ::setenv("KTO_DATASOURCES", path.c_str(), 1);
        return path;
    }();
    if (!fuzz::writeFile(file, data, size)) {
        return 0;
    }
    for (const char* source : {"", "LHCDataSource", "main"}) {
        kto::StoreLocation location;
        std::string problem;
        kto::findDataSource(source, location, problem);
    }
    return 0;
}
