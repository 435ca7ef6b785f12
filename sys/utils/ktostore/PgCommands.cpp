#include "PgCommands.h"

#include "Interchange.h"
#include "KtoText.h"
#include "KtoValue.h"
#include "PgStoreTool.h"

#include <cstdlib>
#include <istream>
#include <ostream>
#include <unistd.h>
#include <unordered_map>

namespace ktostore {
namespace {

std::string conninfoOf(const std::string& location) {
    return location.substr(kPostgresScheme.size());
}

// A scratch folder removed with its contents when the object ends.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "ktostore-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a scratch folder");
        }
        path_ = pattern;
    }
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

bool isPostgresLocation(std::string_view store) {
    return store.substr(0, kPostgresScheme.size()) == kPostgresScheme;
}

std::size_t importPostgres(std::istream& in, const std::string& location, bool overwrite) {
    kto::PgStoreWriter writer(conninfoOf(location), overwrite);
    std::string line;
    std::size_t number = 0;
    std::size_t entries = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.find_first_not_of(" \t\r") == std::string::npos) {
            continue;
        }
        try {
            const EntryRecord entry = parseEntryLine(line);
            const std::int64_t id =
                writer.addEntryAt(entry.dn, entry.className, entry.tag, entry.key);
            for (const AttributeRecord& attribute : entry.attributes) {
                writer.addAttribute(id, attribute.name, attribute.type, attribute.flag,
                                    attribute.values);
            }
            ++entries;
        } catch (const std::runtime_error& error) {
            throw InterchangeError("line " + std::to_string(number) + ": " + error.what());
        }
    }
    if (in.bad()) {
        throw InterchangeError("cannot read the input");
    }
    writer.commit();
    return entries;
}

std::size_t exportPostgres(const std::string& location, std::ostream& out) {
    kto::pgtool::StoreReader reader(conninfoOf(location));
    std::unordered_map<std::int64_t, std::u16string> dns;
    return reader.forEachEntry([&](const kto::pgtool::Entry& stored) {
        std::u16string dn;
        if (stored.parent != 0) {
            const auto found = dns.find(stored.parent);
            if (found == dns.end()) {
                throw InterchangeError("entry " + std::to_string(stored.id) +
                                       " has no parent in the store");
            }
            dn = found->second + u'/';
        }
        dn += kto::escapeDnName(kto::toUtf16(stored.name));
        EntryRecord entry;
        entry.dn = kto::toUtf8(dn);
        entry.className = stored.className;
        entry.tag = stored.tag;
        entry.key = stored.key;
        for (const kto::pgtool::Attribute& attribute : stored.attributes) {
            entry.attributes.push_back(
                {attribute.name, attribute.type, attribute.flag, attribute.values});
        }
        out << formatEntryLine(entry) << '\n';
        dns.emplace(stored.id, std::move(dn));
    });
}

std::vector<std::string> checkPostgres(const std::string& location) {
    std::vector<std::string> problems;
    try {
        kto::pgtool::StoreReader reader(conninfoOf(location));
        problems = reader.structuralProblems();
        reader.forEachValue([&](const kto::pgtool::Value& value) {
            const kto::ValueForm form = kto::intendedForm(static_cast<std::uint16_t>(value.type));
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(value.bytes.data());
            if (!kto::fitsForm(form, bytes, value.bytes.size())) {
                const std::string expected = form == kto::ValueForm::Text
                                                 ? "NUL-terminated UTF-16"
                                                 : std::to_string(kto::widthOf(form)) + " bytes";
                problems.push_back("entry " + std::to_string(value.entry) + " attribute \"" +
                                   value.attribute + "\" value " + std::to_string(value.seq) +
                                   ": " + std::to_string(value.bytes.size()) +
                                   " bytes where type " + std::to_string(value.type) + " takes " +
                                   expected);
            }
        });
    } catch (const std::runtime_error& error) {
        problems.push_back(error.what());
    }
    return problems;
}

kto::tool::StoreCounts countPostgres(const std::string& location) {
    kto::pgtool::StoreReader reader(conninfoOf(location));
    const kto::pgtool::Counts counts = reader.counts();
    kto::tool::StoreCounts out;
    out.entries = counts.entries;
    out.attributes = counts.attributes;
    out.values = counts.values;
    out.valueBytes = counts.valueBytes;
    out.topLevel = counts.topLevel;
    out.depth = counts.depth;
    return out;
}

void generatePostgres(const std::string& location, const GenerateOptions& options) {
    // Connect first, so a bad location fails before any generating.
    kto::PgStoreWriter writer(conninfoOf(location), options.overwrite);
    const ScratchDir scratch;
    const std::filesystem::path file = scratch.path() / "generated.db";
    generateStore(file, options);
    kto::pgtool::copyStore(file, writer);
    writer.commit();
}

} // namespace ktostore
