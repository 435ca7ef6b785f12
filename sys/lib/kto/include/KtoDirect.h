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
