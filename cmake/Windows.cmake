# The Windows programs say in their manifest that their narrow text is UTF-8 (arguments, the C
# library's file names), and that they are ready for the current common controls and high DPI.
set(TARNEL_WINDOWS_MANIFEST_RC ${PROJECT_BINARY_DIR}/generated/TarnelManifest.rc)
configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/tarnel.manifest
    ${PROJECT_BINARY_DIR}/generated/tarnel.manifest COPYONLY)
file(WRITE ${TARNEL_WINDOWS_MANIFEST_RC}
    "1 24 \"${PROJECT_BINARY_DIR}/generated/tarnel.manifest\"\n")
foreach(program tarnel tarnel-dump ktostore)
    if(TARGET ${program})
        target_sources(${program} PRIVATE ${TARNEL_WINDOWS_MANIFEST_RC})
    endif()
endforeach()

# The window's files see windows.h first, with its macros that collide with our names undone.
if(TARGET tarnel_toolkit)
    target_compile_options(tarnel_toolkit INTERFACE
        -include ${PROJECT_SOURCE_DIR}/sys/lib/platform/windows/WindowsHeaderFirst.h)
endif()
