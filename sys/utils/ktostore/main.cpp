// ktostore: creates, imports, exports, generates and checks directory stores.
#include "AtomicFile.h"
#include "Generator.h"
#include "Interchange.h"
#include "KtoLocation.h"
#include "KtoStoreTool.h"
#include "KtoValue.h"
#include "PgCommands.h"
#include "ProgramStart.h"
#include "Progress.h"
#include "TarnelVersion.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>

namespace {

// Adds half a unit of 2^20 bytes before the shift, so the result is rounded to the nearest:
// 1600000 bytes show as 2 MB and 500000 as 0 MB.
std::string megabytes(std::uint64_t bytes) {
    return std::to_string((bytes + (1 << 19)) >> 20) + " MB";
}

int runImport(const std::string& input, const std::string& output, bool force) {
    // Only two file paths can name the same file, so standard input and a PostgreSQL location skip
    // this test.
    if (input != "-" && !kto::tool::isPostgresLocation(output)) {
        // Not even --force replaces the file being read.
        try {
            platform::refuseWritingOver(output, {input});
        } catch (const platform::FileWriteError& error) {
            std::cerr << "ktostore: " << error.what() << "\n";
            return 1;
        }
    }
    std::ifstream file;
    std::uint64_t size = 0; // unknown for standard input or a pipe
    if (input != "-") {
        file.open(input, std::ios::binary);
        if (!file) {
            std::cerr << "ktostore: cannot read " << input << "\n";
            return 1;
        }
        std::error_code ignored;
        if (std::filesystem::is_regular_file(input, ignored)) {
            size = std::filesystem::file_size(input, ignored);
        }
    }
    std::istream& source = input == "-" ? std::cin : file;
    ktostore::ProgressLine progress(std::cerr, ktostore::ProgressLine::standardErrorIsTerminal());
    // The importer's reads pull bytes through this buffer, and each block read calls back with the
    // total so far. The text is built only when the line is due.
    ktostore::CountingInput counted(*source.rdbuf(), [&](std::uint64_t done) {
        progress.update([&] {
            std::string text = "ktostore: importing " + input + ": " + megabytes(done);
            if (size > 0) {
                // Multiplies before dividing because the arithmetic is in whole numbers: 50 of 200
                // bytes gives 25. The min holds the figure at 100 if the file grows while it is
                // being read.
                text += " of " + megabytes(size) + " (" +
                        std::to_string(100 * std::min(done, size) / size) + "%)";
            }
            return text;
        });
    });
    // Works on the counter, which in turn refers to the source's buffer and the progress line, so
    // those are declared first and outlive it.
    std::istream in(&counted);
    try {
        const std::size_t entries = kto::tool::isPostgresLocation(output)
                                        ? ktostore::importPostgres(in, output, force)
                                        : ktostore::importStore(in, output, force);
        // Wiped before the summary is printed; otherwise the summary would begin on the same
        // terminal line, after the progress text.
        progress.clear();
        std::cerr << "ktostore: wrote " << ktostore::countOf(entries, "entry", "entries") << " to "
                  << kto::tool::storeLabel(output) << "\n";
        return 0;
    } catch (const ktostore::InterchangeError& error) {
        // The error tells which line of the input is bad but not which input, so the input's name
        // is added here. Other errors are printed without it.
        progress.clear();
        std::cerr << "ktostore: " << input << ": " << error.what() << "\n";
    } catch (const std::exception& error) {
        progress.clear();
        std::cerr << "ktostore: " << error.what() << "\n";
    }
    return 1;
}

// Writes the interchange lines through a counter, so a terminal sees how many are out.
std::size_t exportCounted(const std::string& store, std::ostream& out) {
    ktostore::ProgressLine progress(std::cerr, ktostore::ProgressLine::standardErrorIsTerminal());
    // The format has one entry a line, so the count of newlines is the count of entries written.
    ktostore::CountingOutput counted(*out.rdbuf(), [&](std::uint64_t lines) {
        progress.update(
            [&] { return "ktostore: exported " + ktostore::countOf(lines, "entry", "entries"); });
    });
    // This stream has an error state of its own: a write that fails in it leaves `out` looking
    // good until the state is copied across.
    std::ostream through(&counted);
    // A failed write shows on `out`, where the caller looks for it, whether or not it ended the
    // export.
    const auto passOnFailure = [&] {
        if (!through) {
            out.setstate(std::ios::badbit);
        }
    };
    std::size_t entries = 0;
    try {
        entries = ktostore::exportStore(store, through);
        // Flushing goes through the counter to the buffer of `out`, so a write error that shows
        // only now is still seen by passOnFailure.
        through.flush();
    } catch (...) {
        // Marks `out` before rethrowing, so that the caller can tell an export ended by a failed
        // write from one ended by the store.
        passOnFailure();
        throw;
    }
    passOnFailure();
    return entries;
}

int runExport(const std::string& store, const std::string& output) {
    try {
        // The output is empty when OUT was not given, and "-" asks for standard output by name.
        if (output.empty() || output == "-") {
            try {
                exportCounted(store, std::cout);
                // Pushes out what is still buffered, so that the test of the stream below covers
                // the last bytes too.
                std::cout.flush();
            } catch (const ktostore::InterchangeError&) {
                // With standard output still good the error is about the store and goes on to the
                // outer handler. With it failed the error is dropped, and the message below names
                // the output as the cause.
                if (std::cout) {
                    throw;
                }
            }
            if (!std::cout) {
                std::cerr << "ktostore: cannot write to standard output\n";
                return 1;
            }
            return 0;
        }
        // The output appears whole or not at all, and never in place of the store or its
        // journal.
        std::vector<std::filesystem::path> reading;
        // A PostgreSQL location is not a file that the output could replace, so the list then
        // stays empty.
        if (!kto::tool::isPostgresLocation(store)) {
            reading.emplace_back(store);
        }
        std::size_t entries = 0;
        // The count is set from inside the callback, which runs during this call, so it is read
        // only after the call returns.
        platform::writeFileAtomically(
            output, [&](std::ostream& out) { entries = exportCounted(store, out); }, reading);
        std::cerr << "ktostore: wrote " << ktostore::countOf(entries, "entry", "entries") << " to "
                  << output << "\n";
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "ktostore: " << error.what() << "\n";
        return 1;
    }
}

// Takes the options by value because it adds a progress callback to them. The callback refers to
// locals of this function, so it must not be used after the return.
int runGenerate(ktostore::GenerateOptions options, const std::string& output) {
    ktostore::ProgressLine progress(std::cerr, ktostore::ProgressLine::standardErrorIsTerminal());
    const std::uint64_t total = options.entries;
    options.progress = [&](std::uint64_t done) {
        progress.update([&] {
            return "ktostore: generated " + std::to_string(done) + " of " +
                   ktostore::countOf(total, "entry", "entries");
        });
    };
    try {
        if (kto::tool::isPostgresLocation(output)) {
            ktostore::generatePostgres(output, options);
        } else {
            ktostore::generateStore(output, options);
        }
        progress.clear();
        // Reports the number asked for, as neither generating call returns a count.
        std::cerr << "ktostore: wrote " << ktostore::countOf(total, "entry", "entries") << " to "
                  << kto::tool::storeLabel(output) << "\n";
        return 0;
    } catch (const std::exception& error) {
        progress.clear();
        std::cerr << "ktostore: " << error.what() << "\n";
        return 1;
    }
}

int runCheck(const std::string& store) {
    // Goes through the library's kto::tool functions, which take a PostgreSQL location as well as
    // a file; runInfo does the same.
    const auto problems = kto::tool::checkStore(store);
    for (const auto& problem : problems) {
        // Problems are the result of this command, so they go to standard output, one a line, and
        // the exit code is 1 if there are any.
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
    // The counts are printed only after a good status, so a failure leaves standard output empty.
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

// Declares the subcommands, looks at the first word itself, lets CLI11 parse the rest, checks the
// store's location and then runs the one subcommand chosen. Returns 2 for a command line that
// cannot be understood, 1 when the work fails or finds problems, and 0 otherwise.
int run(int argc, char** argv) {
    CLI::App app("Creates, imports, exports, generates and checks directory stores", "ktostore");
    // Exactly one subcommand must be given. The variables below can therefore be shared between
    // subcommands, and the last return of this function can assume info.
    app.require_subcommand(1);
    app.set_version_flag("--version",
                         std::string("ktostore ") + tarnel::kVersion + "\n" + tarnel::kLicence);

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
    // The range is tested during parsing, so 0 entries is refused as a command line error before
    // any store is touched.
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

    // Before a subcommand only --help and --version are options.
    if (argc > 1 && argv[1][0] == '-') {
        // Any first word with a leading dash comes here, so a lone "-" is also reported as an
        // unknown option.
        const std::string option = argv[1];
        if (option != "--help" && option != "-h" && option != "--version") {
            std::cerr << "ktostore: unknown option '" << option << "' (ktostore --help)\n";
            return 2;
        }
    }
    // A first word that names no subcommand is a mistyped one, not a missing one.
    if (argc > 1 && argv[1][0] != '-') {
        std::set<std::string> names;
        // An empty filter returns all the declared subcommands, used or not. Taking the names from
        // there keeps the message in step with the declarations, and the set lists them in
        // alphabetical order.
        for (const CLI::App* sub : app.get_subcommands({})) {
            names.insert(sub->get_name());
        }
        if (names.count(argv[1]) == 0) {
            std::cerr << "ktostore: unknown subcommand '" << argv[1] << "'; the subcommands are";
            for (const std::string& name : names) {
                std::cerr << ' ' << name;
            }
            std::cerr << " (ktostore --help)\n";
            return 2;
        }
    }
    try {
        // CLI11 signals help and version by exceptions derived from ParseError, so their handlers
        // must stand before the general one, or asking for help would return 2.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // Called here to print the message; its own exit code is dropped in favour of 2.
        app.exit(e);
        return 2;
    }

    // The store a subcommand reads or makes, as the library reads a location: one named with a
    // password, or by no usable location, is refused before anything is read or made.
    std::string& named = *import || *gen ? output : store;
    // Covers OUT for import and generate and STORE for the others. The OUT of an export is a plain
    // file and is not looked at here.
    const kto::StoreLocation location = kto::StoreLocation::ofToolArgument(named);
    if (location.status() != KTO_OK) {
        std::cerr << "ktostore: " << location.shown() << ": " << kto::statusText(location.status())
                  << "\n";
        return 1;
    }
    if (location.isSqlite()) {
        // Writes through the reference into output or store, so the calls below get the bare path.
        // A PostgreSQL location keeps its full form, because the later calls recognise it by that.
        named = location.target(); // "sqlite:PATH" names the file PATH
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
        // The arguments are taken from this object instead of from main's own parameters, and it
        // stays alive until run has returned.
        platform::ProgramStart start(argc, argv);
        return run(start.argc(), start.argv());
    } catch (const std::exception& error) {
        std::cerr << "ktostore: " << error.what() << "\n";
    } catch (...) {
        std::cerr << "ktostore: unexpected error\n";
    }
    return 1;
}
