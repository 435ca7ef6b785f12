// ktostore: creates, imports, exports, generates and checks directory stores.
#include "Generator.h"
#include "Interchange.h"
#include "KtoStoreTool.h"
#include "KtoValue.h"
#include "PgCommands.h"

#include <CLI/CLI.hpp>

#include <fstream>
#include <iostream>

namespace {

int runImport(const std::string& input, const std::string& output, bool force) {
    std::ifstream file;
    if (input != "-") {
        file.open(input, std::ios::binary);
        if (!file) {
            std::cerr << "ktostore: cannot read " << input << "\n";
            return 1;
        }
    }
    std::istream& in = input == "-" ? std::cin : file;
    try {
        const std::size_t entries = kto::tool::isPostgresLocation(output)
                                        ? ktostore::importPostgres(in, output, force)
                                        : ktostore::importStore(in, output, force);
        std::cerr << "ktostore: wrote " << entries << " entries to "
                  << kto::tool::storeLabel(output) << "\n";
        return 0;
    } catch (const ktostore::InterchangeError& error) {
        std::cerr << "ktostore: " << input << ": " << error.what() << "\n";
    } catch (const std::exception& error) {
        std::cerr << "ktostore: " << error.what() << "\n";
    }
    return 1;
}

int runExport(const std::string& store, const std::string& output) {
    try {
        if (output.empty() || output == "-") {
            ktostore::exportStore(store, std::cout);
            std::cout.flush();
            return std::cout ? 0 : 1;
        }
        std::ofstream out(output, std::ios::binary);
        if (!out) {
            std::cerr << "ktostore: cannot write " << output << "\n";
            return 1;
        }
        ktostore::exportStore(store, out);
        out.close();
        return out ? 0 : 1;
    } catch (const std::exception& error) {
        std::cerr << "ktostore: " << error.what() << "\n";
        return 1;
    }
}

int runGenerate(ktostore::GenerateOptions options, const std::string& output) {
    // Long runs say how far they are: every 100,000 entries, or every million on big ones.
    if (options.entries >= 200'000) {
        const std::uint64_t total = options.entries;
        options.progress = [total](std::uint64_t done) {
            if (total < 2'000'000 || done % 1'000'000 == 0) {
                std::cerr << "ktostore: " << done << " of " << total << " entries\n";
            }
        };
    }
    try {
        if (kto::tool::isPostgresLocation(output)) {
            ktostore::generatePostgres(output, options);
        } else {
            ktostore::generateStore(output, options);
        }
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "ktostore: " << error.what() << "\n";
        return 1;
    }
}

int runCheck(const std::string& store) {
    const auto problems = kto::tool::checkStore(store);
    for (const auto& problem : problems) {
        std::cout << problem << "\n";
    }
    if (problems.empty()) {
        std::cout << kto::tool::storeLabel(store) << ": ok\n";
        return 0;
    }
    return 1;
}

int runInfo(const std::string& store) {
    kto::tool::StoreCounts counts;
    if (const KTO_STATUS status = kto::tool::countStore(store, counts); status != KTO_OK) {
        std::cerr << "ktostore: " << kto::tool::storeLabel(store) << ": " << kto::statusText(status)
                  << "\n";
        return 1;
    }
    std::cout << "entries: " << counts.entries << "\n"
              << "top-level entries: " << counts.topLevel << "\n"
              << "depth: " << counts.depth << "\n"
              << "attributes: " << counts.attributes << "\n"
              << "values: " << counts.values << "\n"
              << "value bytes: " << counts.valueBytes << "\n";
    return 0;
}

} // namespace

namespace {

int run(int argc, char** argv) {
    CLI::App app("Creates, imports, exports, generates and checks directory stores", "ktostore");
    app.require_subcommand(1);

    std::string input;
    std::string output;
    std::string store;
    bool force = false;
    ktostore::GenerateOptions generate;

    auto* import = app.add_subcommand("import", "Build a store from the interchange format");
    import->add_option("IN", input, "Interchange file (JSON Lines), - for standard input")
        ->required();
    import->add_option("OUT", output, "Store file or postgresql: location to create")->required();
    import->add_flag("--force", force, "Replace an existing store file");

    auto* exportCommand = app.add_subcommand("export", "Write a store in the interchange format");
    exportCommand->add_option("STORE", store, "Store file or postgresql: location")->required();
    exportCommand->add_option("OUT", output, "Output file (standard output by default)");

    auto* gen = app.add_subcommand("generate", "Make a synthetic store of realistic shape");
    gen->add_option("--entries", generate.entries, "Number of entries")
        ->required()
        ->check(CLI::Range(std::uint64_t{1}, ktostore::kMaxGeneratedEntries));
    gen->add_option("--seed", generate.seed, "Seed of the pseudo-random choices");
    gen->add_flag("--force", generate.overwrite, "Replace an existing store file");
    gen->add_option("OUT", output, "Store file or postgresql: location to create")->required();

    auto* check = app.add_subcommand("check", "Verify a store's schema and integrity");
    check->add_option("STORE", store, "Store file or postgresql: location")->required();

    auto* info = app.add_subcommand("info", "Print a store's counts");
    info->add_option("STORE", store, "Store file or postgresql: location")->required();

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return 2;
    }

    if (*import) {
        return runImport(input, output, force);
    }
    if (*exportCommand) {
        return runExport(store, output);
    }
    if (*gen) {
        return runGenerate(generate, output);
    }
    if (*check) {
        return runCheck(store);
    }
    return runInfo(store);
}

} // namespace

int main(int argc, char** argv) {
    // Whatever escapes (allocation, a failed write) ends the program with a message, not an abort.
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << "ktostore: " << error.what() << "\n";
    } catch (...) {
        std::cerr << "ktostore: unexpected error\n";
    }
    return 1;
}
