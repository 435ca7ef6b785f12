// The directory service: opens a named data source (the main store or the local host cache).
#pragma once

#include "KtoSystem.h"

class KTO_PS_Directory : public KTO_DIR_ServiceInterface {
public:
    KTO_PS_Directory();
    ~KTO_PS_Directory() override;

    // `name` null opens the main store, u"LHCDataSource" the local host cache; any other name
    // opens the section of that name in the data-source file. The two numbers are reserved.
    // An open while open first closes.
    virtual KTO_STATUS OpenDataSource(const char16_t* name, std::uint32_t reserved1,
                                      std::uint32_t reserved2);
    virtual KTO_STATUS CloseDataSource();
};

// ---- data-source locations for this process

// Makes `name` (null or empty: the main store) open `location` ("sqlite:/path/main.db"; a
// relative path is taken from the current folder; the scheme in any case, as StoreLocation
// reads it, KtoLocation.h) in place of the data-source file's, for every later OpenDataSource in
// this process; a null `location` goes back to the file. A location without a scheme or a target
// is refused with KTO_E_BAD_ARGUMENT, one that holds a password with
// KTO_E_CREDENTIALS_IN_LOCATION.
KTO_STATUS KTO_SetDataSourceLocation(const char16_t* name, const char* location);

// What a message about a data source needs to say.
struct KTO_DataSourceState {
    // The location as StoreLocation::shown() gives it ("sqlite:/srv/kto/main.db", a PostgreSQL
    // one only as far as it names the server and the store, never a password); empty if none
    std::string location;
    std::string file; // the data-source file consulted; empty when the location is set above
    // Why the data-source file gave no location, where the file itself is at fault: "not a
    // regular file", "larger than 1 MiB", "cannot be read", "line 3 is of no known form"
    std::string fileProblem;
    KTO_STATUS lastOpen = KTO_E_NOT_OPEN; // the last OpenDataSource of this name, if any
    // SQLite's or the server's own words on why that open failed, for a trace line; the status
    // is what a message says. Empty if there are none.
    std::string detail;
};
// Fills `state` for `name`; returns the status of finding the location (KTO_E_NO_SOURCE if
// there is none; a location that was found but is refused, as one with a password, is found).
KTO_STATUS KTO_GetDataSourceState(const char16_t* name, KTO_DataSourceState& state);
