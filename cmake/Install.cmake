# What goes into share/ besides the programs: manual pages (gzip-compressed, as Debian wants
# them), the licence in Debian's copyright form, the changelog and the README. The window's
# desktop file, metadata and icons are installed with it (sys/utils/tarnel).
include(GNUInstallDirs)

set(TARNEL_MAN_PAGES
    ${PROJECT_SOURCE_DIR}/docs/man/tarnel.1
    ${PROJECT_SOURCE_DIR}/docs/man/tarnel-dump.1
    ${PROJECT_SOURCE_DIR}/docs/man/ktostore.1
    ${PROJECT_SOURCE_DIR}/docs/man/tarnel-datasources.5)

find_program(GZIP gzip REQUIRED)
# Ninja makes an output's folder itself; Make does not.
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/man ${PROJECT_BINARY_DIR}/doc)
set(compressed "")
# -n leaves out the name and time, so the same source gives the same bytes.
function(tarnel_gzip source output)
    add_custom_command(OUTPUT ${output}
        COMMAND ${GZIP} -9nc ${source} > ${output}
        DEPENDS ${source} VERBATIM)
    set(compressed ${compressed} ${output} PARENT_SCOPE)
endfunction()

foreach(page ${TARNEL_MAN_PAGES})
    get_filename_component(name ${page} NAME)
    string(REGEX REPLACE ".*\\." "" section ${name})
    tarnel_gzip(${page} ${PROJECT_BINARY_DIR}/man/${name}.gz)
    install(FILES ${PROJECT_BINARY_DIR}/man/${name}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()

# Debian's machine-readable copyright file carries the licence's text, each line indented.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX REPLACE "^MIT License\n\nCopyright[^\n]*\n\n" "" licence "${licence}")
string(REGEX REPLACE "\n+$" "" licence "${licence}")
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " licence "${licence}")
set(TARNEL_LICENSE_BODY " ${licence}")
configure_file(cmake/debian/copyright.in ${PROJECT_BINARY_DIR}/doc/copyright @ONLY)
configure_file(cmake/debian/changelog.in ${PROJECT_BINARY_DIR}/doc/changelog @ONLY)
tarnel_gzip(${PROJECT_BINARY_DIR}/doc/changelog ${PROJECT_BINARY_DIR}/doc/changelog.gz)
tarnel_gzip(${PROJECT_SOURCE_DIR}/README.md ${PROJECT_BINARY_DIR}/doc/README.md.gz)
add_custom_target(tarnel_share_files ALL DEPENDS ${compressed})

install(FILES ${PROJECT_BINARY_DIR}/doc/copyright ${PROJECT_BINARY_DIR}/doc/changelog.gz
              ${PROJECT_BINARY_DIR}/doc/README.md.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/tarnel)

# The manual pages lint clean with both formatters.
find_program(MANDOC mandoc)
if(MANDOC)
    # Run beside the pages, so that their references to each other are checked too.
    add_test(NAME man-pages-mandoc
             COMMAND ${MANDOC} -Tlint -W style tarnel.1 tarnel-dump.1 ktostore.1
                     tarnel-datasources.5
             WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/docs/man)
    set_tests_properties(man-pages-mandoc PROPERTIES LABELS core)
endif()
find_program(GROFF groff)
if(GROFF)
    foreach(page ${TARNEL_MAN_PAGES})
        get_filename_component(name ${page} NAME)
        # groff says nothing and exits 0 on a clean page; any warning is a failure.
        add_test(NAME man-page-groff-${name}
                 COMMAND sh -c "out=$(${GROFF} -ww -z -mandoc \"$1\" 2>&1) && [ -z \"$out\" ] || { echo \"$out\"; exit 1; }" sh ${page})
        set_tests_properties(man-page-groff-${name} PROPERTIES LABELS core)
    endforeach()
endif()
