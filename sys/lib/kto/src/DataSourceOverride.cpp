/*
 * Holds two process-wide tables under one lock, both keyed by section name: locations set at run
 * time and the outcome of the last open. Resolving a source looks in the first and reads the
 * data-source file only when nothing is set there. Opening a source resolves it, then notes the
 * outcome, which KTO_GetDataSourceState reports beside the location now in force.
 */
#include "DataSourceOverride.h"

#include "KtoDirect.h"
#include "KtoText.h"

#include <map>
#include <mutex>

namespace kto {
namespace {

struct LastOpen {
    KTO_STATUS status = KTO_E_NOT_OPEN;
    std::string detail;
};

// Walks on worker threads open their own connections, so every use takes the lock.
struct ProcessSources {
    std::mutex lock;
    std::map<std::string, StoreLocation> locations;
    std::map<std::string, LastOpen> lastOpen;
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

KTO_STATUS resolve(const std::string& name, StoreLocation& out, std::string& problem) {
    problem.clear();
    {
        // The lock covers the lookup and the copy into `out`, since another thread may replace or
        // erase the entry; it is released before the file is read.
        ProcessSources& sources = processSources();
        const std::lock_guard<std::mutex> hold(sources.lock);
        if (const auto found = sources.locations.find(sectionOf(name));
            found != sources.locations.end()) {
            out = found->second;
            return KTO_OK;
        }
    }
    return findDataSource(name, out, problem);
}

} // namespace

KTO_STATUS resolveDataSource(const std::string& name, StoreLocation& out) {
    std::string problem;
    return resolve(name, out, problem);
}

void noteOpenStatus(const std::string& name, KTO_STATUS status, std::string detail) {
    ProcessSources& sources = processSources();
    const std::lock_guard<std::mutex> hold(sources.lock);
    // Replaces the whole record, so a good open, noted with an empty detail, wipes the words of an
    // earlier failure.
    sources.lastOpen[sectionOf(name)] = LastOpen{status, std::move(detail)};
}

} // namespace kto

KTO_STATUS KTO_SetDataSourceLocation(const char16_t* name, const char* location) {
    try {
        const std::string section = kto::sectionOf(name);
        kto::ProcessSources& sources = kto::processSources();
        // Null removes the override and the file decides again; it is no error if none was set.
        if (location == nullptr) {
            const std::lock_guard<std::mutex> hold(sources.lock);
            sources.locations.erase(section);
            return KTO_OK;
        }
        kto::StoreLocation parsed = kto::StoreLocation::parse(location);
        // These two statuses refuse the location and leave an earlier override in place. Any other
        // is stored with it, so KTO_OK here does not promise that it opens: the opener checks
        // status() itself.
        if (parsed.status() == KTO_E_BAD_ARGUMENT ||
            parsed.status() == KTO_E_CREDENTIALS_IN_LOCATION) {
            return parsed.status();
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
            // Must be released before resolve() below, which locks the same non-recursive mutex.
            const std::lock_guard<std::mutex> hold(sources.lock);
            if (const auto found = sources.lastOpen.find(section);
                found != sources.lastOpen.end()) {
                state.lastOpen = found->second.status;
                state.detail = found->second.detail;
            }
            overridden = sources.locations.count(section) != 0;
        }
        if (!overridden) {
            state.file = kto::dataSourceFilePath();
        }
        kto::StoreLocation location;
        // The status returned tells whether a location is found now, not how the last open went.
        const KTO_STATUS status =
            kto::resolve(name ? kto::toUtf8(name) : "", location, state.fileProblem);
        if (status == KTO_OK) {
            state.location = location.shown();
        }
        return status;
    } catch (...) {
        return KTO_E_INTERNAL;
    }
}
