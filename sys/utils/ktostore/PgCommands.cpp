#include "PgCommands.h"

#include "Interchange.h"
#include "KtoStoreTool.h"
#include "KtoValue.h"
#include "PgStoreCopy.h"
#include "Scratch.h"

#include <cstdlib>
#include <istream>
#include <stdexcept>

namespace ktostore {
namespace {

// The connection string of a PostgreSQL location; a refused one is never written to.
std::string conninfoOf(const std::string& location) {
    const kto::StoreLocation parsed = kto::StoreLocation::ofToolArgument(location);
    if (!parsed.isPostgres()) {
        throw std::runtime_error(
            parsed.shown() + ": " +
            std::string(
                kto::statusText(parsed.status() == KTO_OK ? KTO_E_BAD_ARGUMENT : parsed.status())));
    }
    return parsed.target();
}

// A scratch folder removed with its contents when the object ends.
class ScratchDir {
public:
    ScratchDir() : path_(platform::makeScratchFolder("ktostore-")) {}
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace

std::size_t importPostgres(std::istream& in, const std::string& location, bool overwrite) {
    kto::PgStoreWriter writer(conninfoOf(location), overwrite);
    return importInto(in, writer);
}

void generatePostgres(const std::string& location, const GenerateOptions& options) {
    // Connect first, so a bad location fails before any generating.
    kto::PgStoreWriter writer(conninfoOf(location), options.overwrite);
    const ScratchDir scratch;
    const std::filesystem::path file = scratch.path() / "generated.db";
    generateStore(file, options);
    kto::copyStore(file, writer);
    writer.commit();
}

} // namespace ktostore
