/*
 * Parses the arguments with CLI11, then hands each store file that was given to the directory
 * library as a data-source location. Help, version and usage errors come back from the parser as
 * exceptions, and each ends in a StartUp that opens no window.
 */
#include "CommandLine.h"

#include "Directory.h"
#include "KtoNames.h"
#include "TarnelVersion.h"

#include <CLI/CLI.hpp>

#include <optional>
#include <ostream>
#include <string>
#include <utility>

namespace tarnel {

StartUp HandleCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    CLI::App app("Browses a directory store, read-only: the main store and the local host cache",
                 "tarnel");
    app.set_version_flag("--version", std::string("tarnel ") + kVersion + "\n" + kLicence);
    std::optional<std::string> mainStore;
    std::optional<std::string> cacheStore;
    app.add_option("MAIN.db", mainStore, "Store file to open as the main store");
    app.add_option("LHC.db", cacheStore, "Store file to open as the local host cache");
    app.footer("Store files named here stand in for the data-source file's locations "
               "(tarnel-datasources(5)).");
    try {
        app.parse(argc, argv);
        // The null name stands for the main store. With `tarnel a.db`, it gets "sqlite:a.db",
        // while cacheStore stays unset and the cache keeps its own location.
        const std::pair<const char16_t*, const std::optional<std::string>*> sources[] = {
            {nullptr, &mainStore}, {kto::names::kLocalHostCache, &cacheStore}};
        for (const auto& [name, file] : sources) {
            if (*file && KTO_SetDataSourceLocation(name, ("sqlite:" + **file).c_str()) != KTO_OK) {
                throw CLI::ValidationError("MAIN.db/LHC.db", "a store file must be named");
            }
        }
    } catch (const CLI::CallForHelp& e) {
        // Caught ahead of ParseError, its base class, which would otherwise report a plain --help
        // as bad usage.
        return {false, app.exit(e, out, err)};
    } catch (const CLI::CallForVersion& e) {
        return {false, app.exit(e, out, err)};
    } catch (const CLI::ParseError& e) {
        err << "tarnel: " << e.what()
            << "\nusage: tarnel [--help] [--version] [MAIN.db [LHC.db]]\n";
        return {false, 2};
    }
    return {true, 0};
}

} // namespace tarnel
