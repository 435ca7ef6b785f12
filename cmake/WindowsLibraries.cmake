# What the static Windows libraries need beside them, which their find modules do not say: libpq
# its port and common parts and the system's sockets and security support; wxWidgets is found
# through the wx-config that its build installed.
if(TARGET PostgreSQL::PostgreSQL)
    find_library(TARNEL_PGCOMMON pgcommon REQUIRED)
    find_library(TARNEL_PGPORT pgport REQUIRED)
    set_property(TARGET PostgreSQL::PostgreSQL APPEND PROPERTY INTERFACE_LINK_LIBRARIES
        ${TARNEL_PGCOMMON} ${TARNEL_PGPORT} ws2_32 secur32 shell32 advapi32 wldap32 crypt32)
endif()
