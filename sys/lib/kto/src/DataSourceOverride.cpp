#include "DataSourceOverride.h"

#include "KtoDirect.h"
#include "KtoText.h"
#include "postgres/PgConnection.h"

#include <filesystem>
#include <map>
#include <mutex>

namespace kto {
namespace {

// Walks on worker threads open their own connections, so every use takes the lock.
struct ProcessSources {
    std::mutex lock;
    std::map<std::string, DataSourceLocation> locations;
    std::map<std::string, KTO_STATUS> lastOpen;
};

ProcessSources& processSources() {
    static ProcessSources sources;
    return sources;
}

// The file's section names: the main store is "main", whichever way it is asked for.
std::string sectionOf(const std::string& name) {
    return name.empty() ? "main" : name;
}
std::string sectionOf(const char16_t* name) {
    return sectionOf(name ? toUtf8(name) : "");
}

bool splitLocation(const std::string& location, DataSourceLocation& out) {
    const auto colon = location.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == location.size()) {
        return false;
    }
    out.scheme = location.substr(0, colon);
    out.target = location.substr(colon + 1);
    return true;
}

} // namespace

KTO_STATUS resolveDataSource(const std::string& name, DataSourceLocation& out) {
    {
        ProcessSources& sources = processSources();
        const std::lock_guard<std::mutex> hold(sources.lock);
        if (const auto found = sources.locations.find(sectionOf(name));
            found != sources.locations.end()) {
            out = found->second;
            return KTO_OK;
        }
    }
    return findDataSource(name, out);
}

void noteOpenStatus(const std::string& name, KTO_STATUS status) {
    ProcessSources& sources = processSources();
    const std::lock_guard<std::mutex> hold(sources.lock);
    sources.lastOpen[sectionOf(name)] = status;
}

} // namespace kto

KTO_STATUS KTO_SetDataSourceLocation(const char16_t* name, const char* location) {
    try {
        const std::string section = kto::sectionOf(name);
        kto::ProcessSources& sources = kto::processSources();
        if (location == nullptr) {
            const std::lock_guard<std::mutex> hold(sources.lock);
            sources.locations.erase(section);
            return KTO_OK;
        }
        kto::DataSourceLocation parsed;
        if (!kto::splitLocation(location, parsed)) {
            return KTO_E_BAD_ARGUMENT;
        }
        if (parsed.scheme == "sqlite") {
            std::error_code ignored;
            parsed.target =
                std::filesystem::absolute(parsed.target, ignored).lexically_normal().string();
        }
        const std::lock_guard<std::mutex> hold(sources.lock);
        sources.locations[section] = std::move(parsed);
        return KTO_OK;
    } catch (...) {
        return KTO_E_INTERNAL;
    }
}

KTO_STATUS KTO_GetDataSourceState(const char16_t* name, KTO_DataSourceState& state) {
    try {
        state = KTO_DataSourceState();
        const std::string section = kto::sectionOf(name);
        kto::ProcessSources& sources = kto::processSources();
        bool overridden = false;
        {
            const std::lock_guard<std::mutex> hold(sources.lock);
            if (const auto found = sources.lastOpen.find(section);
                found != sources.lastOpen.end()) {
                state.lastOpen = found->second;
            }
            overridden = sources.locations.count(section) != 0;
        }
        if (!overridden) {
            state.file = kto::dataSourceFilePath();
        }
        kto::DataSourceLocation location;
        const KTO_STATUS status = kto::resolveDataSource(name ? kto::toUtf8(name) : "", location);
        if (status == KTO_OK) {
            // A PostgreSQL location is shown only as far as it names the server and store.
            state.location =
                location.scheme + ":" +
                (location.scheme == "postgresql" ? kto::pg::describeLocation(location.target)
                                                 : location.target);
        }
        return status;
    } catch (...) {
        return KTO_E_INTERNAL;
    }
}
