# The help document, installation, the Debian package and the Windows resources.
#
# Installed layout, relative to the installation prefix (the Debian package uses "/"):
#   opt/torvane-config/torvane-config             the program
#   opt/torvane-config/Help.pdf                   the manual, opened by F1
#   opt/torvane-config/Profiles/DefaultProfile.el read at every start
#   usr/bin/torvane-config                        launcher on the PATH
#   usr/share/man/man1/torvane-config.1.gz        its manual page
#   usr/share/applications/torvane-config.desktop desktop entry
#   usr/share/icons/hicolor/<n>x<n>/apps/torvane-config.png
#   usr/share/doc/torvane-config/copyright, changelog.gz
#   usr/share/lintian/overrides/torvane-config    why everything lives under /opt
#
# Every program in TORVANE_PACKAGED_PROGRAMS is installed the same way: the executable
# under opt/torvane-config, a launcher of the same name in usr/bin and the manual page
# packaging/man/<name>.1.in. scripts/package-check.sh checks each of them.

set(TORVANE_DOCS_DIR ${PROJECT_SOURCE_DIR}/docs)
set(TORVANE_MANUAL ${TORVANE_DOCS_DIR}/user-manual.md)
set(TORVANE_HELP_DIR ${CMAKE_CURRENT_BINARY_DIR}/help)
set(TORVANE_HELP_PDF ${TORVANE_HELP_DIR}/Help.pdf)
set(TORVANE_ICON_SIZES 256 128 72 64 48 32 24 16)
if(NOT DEFINED TORVANE_DEFAULT_PROFILE)
    set(TORVANE_DEFAULT_PROFILE ${PROJECT_SOURCE_DIR}/profile/Profiles/DefaultProfile.el)
endif()

# ---- Help.pdf ---------------------------------------------------------------------------
# make-help runs on the build machine while building and is never installed.
if(CMAKE_CROSSCOMPILING)
    message(WARNING "Cross-compiling: Help.pdf is not built (make-help must run on the build machine)")
else()
    add_executable(torvane-make-help ${PROJECT_SOURCE_DIR}/tools/make-help.cpp
                   ${PROJECT_SOURCE_DIR}/tools/help/PdfOutline.cpp
                   ${PROJECT_SOURCE_DIR}/tools/help/PdfOutline.h)
    target_include_directories(torvane-make-help PRIVATE ${PROJECT_SOURCE_DIR}/tools)
    target_link_libraries(torvane-make-help PRIVATE Qt6::Gui)
    torvane_warnings(torvane-make-help)

    # Screenshots may still be missing: they are dependencies only once they exist, and
    # make-help puts a note in place of a missing one.
    file(GLOB TORVANE_SCREENSHOTS CONFIGURE_DEPENDS ${TORVANE_DOCS_DIR}/screenshots/*.png)
    add_custom_command(OUTPUT ${TORVANE_HELP_PDF}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${TORVANE_HELP_DIR}
        COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
                $<TARGET_FILE:torvane-make-help> ${TORVANE_MANUAL} ${TORVANE_HELP_PDF}
        DEPENDS torvane-make-help ${TORVANE_MANUAL} ${TORVANE_SCREENSHOTS}
        COMMENT "Laying out Help.pdf"
        VERBATIM)
    # The program opens Help.pdf beside its executable.
    add_custom_target(torvane-help ALL
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${TORVANE_HELP_PDF}
                $<TARGET_FILE_DIR:torvane-config>/Help.pdf
        DEPENDS ${TORVANE_HELP_PDF}
        VERBATIM)
endif()

# ---- Windows resources ------------------------------------------------------------------
# Icon, manifest (asInvoker, common controls 6) and version of the program file.
if(WIN32 OR TORVANE_BUILD_TESTS)
    add_executable(torvane-make-ico ${PROJECT_SOURCE_DIR}/packaging/windows/make-ico.cpp)
    target_link_libraries(torvane-make-ico PRIVATE Qt6::Core)
    torvane_warnings(torvane-make-ico)
endif()
if(WIN32)
    set(TORVANE_WINDOWS_DIR ${PROJECT_SOURCE_DIR}/packaging/windows)
    set(TORVANE_ICO ${CMAKE_CURRENT_BINARY_DIR}/windows/torvane-config.ico)
    set(icon_pictures)
    foreach(size ${TORVANE_ICON_SIZES})
        list(APPEND icon_pictures ${PROJECT_SOURCE_DIR}/ui/pictures/icon-${size}.png)
    endforeach()
    add_custom_command(OUTPUT ${TORVANE_ICO}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/windows
        COMMAND torvane-make-ico ${TORVANE_ICO} ${icon_pictures}
        DEPENDS torvane-make-ico ${icon_pictures}
        COMMENT "Packing torvane-config.ico"
        VERBATIM)
    # The resource and the manifest carry the project's version.
    set(TORVANE_WINDOWS_OUT ${CMAKE_CURRENT_BINARY_DIR}/windows)
    configure_file(${TORVANE_WINDOWS_DIR}/torvane-config.rc.in
                   ${TORVANE_WINDOWS_OUT}/torvane-config.rc @ONLY)
    configure_file(${TORVANE_WINDOWS_DIR}/torvane-config.manifest.in
                   ${TORVANE_WINDOWS_OUT}/torvane-config.manifest @ONLY)
    target_sources(torvane-config PRIVATE ${TORVANE_WINDOWS_OUT}/torvane-config.rc)
    set_source_files_properties(${TORVANE_WINDOWS_OUT}/torvane-config.rc PROPERTIES
        OBJECT_DEPENDS "${TORVANE_ICO};${TORVANE_WINDOWS_OUT}/torvane-config.manifest")
    # The resource compiler finds the icon and the manifest through the include path.
    target_include_directories(torvane-config PRIVATE ${TORVANE_WINDOWS_OUT})
    set_target_properties(torvane-config PROPERTIES WIN32_EXECUTABLE ON)
    if(MSVC)
        # The manifest comes from the .rc; the linker must not add a second one.
        target_link_options(torvane-config PRIVATE /MANIFEST:NO)
    endif()
endif()

# ---- Installation -----------------------------------------------------------------------
if(WIN32)
    set(TORVANE_INSTALL_DIR .)
else()
    set(TORVANE_INSTALL_DIR opt/torvane-config)
endif()

set(TORVANE_PACKAGED_PROGRAMS torvane-config)
install(TARGETS ${TORVANE_PACKAGED_PROGRAMS} RUNTIME DESTINATION ${TORVANE_INSTALL_DIR})
if(TARGET torvane-help)
    install(FILES ${TORVANE_HELP_PDF} DESTINATION ${TORVANE_INSTALL_DIR})
endif()
# The folder is the file dialogs' starting point even when it holds no default profile.
install(DIRECTORY DESTINATION ${TORVANE_INSTALL_DIR}/Profiles)
install(FILES ${TORVANE_DEFAULT_PROFILE} DESTINATION ${TORVANE_INSTALL_DIR}/Profiles OPTIONAL)

if(NOT WIN32)
    # gzip -n: no name or time stamp in the header, so a rebuild gives the same bytes.
    find_program(TORVANE_GZIP gzip REQUIRED)
    set(TORVANE_PACKAGING_OUT ${CMAKE_CURRENT_BINARY_DIR}/packaging)
    set(packaging_outputs)
    function(torvane_gzip_file source output)
        add_custom_command(OUTPUT ${output}
            COMMAND ${TORVANE_GZIP} -9nc ${source} > ${output}
            DEPENDS ${source}
            VERBATIM)
    endfunction()

    foreach(program ${TORVANE_PACKAGED_PROGRAMS})
        # The launcher starts the program from its folder under opt/, found relative to
        # the launcher itself, so an unpacked package runs from wherever it was unpacked.
        configure_file(${PROJECT_SOURCE_DIR}/packaging/launcher.sh.in
                       ${TORVANE_PACKAGING_OUT}/${program} @ONLY)
        install(PROGRAMS ${TORVANE_PACKAGING_OUT}/${program} DESTINATION usr/bin)
        configure_file(${PROJECT_SOURCE_DIR}/packaging/man/${program}.1.in
                       ${TORVANE_PACKAGING_OUT}/${program}.1 @ONLY)
        torvane_gzip_file(${TORVANE_PACKAGING_OUT}/${program}.1 ${TORVANE_PACKAGING_OUT}/${program}.1.gz)
        list(APPEND packaging_outputs ${TORVANE_PACKAGING_OUT}/${program}.1.gz)
        install(FILES ${TORVANE_PACKAGING_OUT}/${program}.1.gz DESTINATION usr/share/man/man1)
    endforeach()

    configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in
                   ${TORVANE_PACKAGING_OUT}/changelog @ONLY)
    torvane_gzip_file(${TORVANE_PACKAGING_OUT}/changelog ${TORVANE_PACKAGING_OUT}/changelog.gz)
    list(APPEND packaging_outputs ${TORVANE_PACKAGING_OUT}/changelog.gz)
    add_custom_target(torvane-packaging-files ALL DEPENDS ${packaging_outputs})
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright
                  ${TORVANE_PACKAGING_OUT}/changelog.gz
            DESTINATION usr/share/doc/torvane-config)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/lintian-overrides
            DESTINATION usr/share/lintian/overrides RENAME torvane-config)

    install(FILES ${PROJECT_SOURCE_DIR}/packaging/torvane-config.desktop
            DESTINATION usr/share/applications)
    foreach(size ${TORVANE_ICON_SIZES})
        install(FILES ${PROJECT_SOURCE_DIR}/ui/pictures/icon-${size}.png
                DESTINATION usr/share/icons/hicolor/${size}x${size}/apps
                RENAME torvane-config.png OPTIONAL)
    endforeach()
endif()

# Everything the installation takes from the build tree, for a check that builds no more
# than the package needs.
add_custom_target(torvane-installables DEPENDS ${TORVANE_PACKAGED_PROGRAMS})
foreach(target torvane-help torvane-packaging-files)
    if(TARGET ${target})
        add_dependencies(torvane-installables ${target})
    endif()
endforeach()

# ---- Debian package ---------------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME torvane-config)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Torvane")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "KVX VOVUD ZMO CONTROLLER SOFTWARE")
# The first line is the product name as the program carries it; the rest is wrapped
# for a terminal of 80 columns, as Debian's tools expect.
set(CPACK_PACKAGE_DESCRIPTION [=[
Reads and writes the settings of an electric-bicycle motor controller
over its serial programming lead, and keeps them in profile files.]=])
# The packaged program carries no symbols; the build tree's copy keeps them.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX "/")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Torvane Configuration Tool developers <support@torvane.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The platform plugins are loaded at run time, so no library scan finds them.
find_program(TORVANE_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TORVANE_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS
        "libqt6widgets6, libqt6gui6, libqt6core6, libqt6serialport6, qt6-qpa-plugins")
endif()
include(CPack)

# ---- Checks of the packaging outputs ----------------------------------------------------
if(TORVANE_BUILD_TESTS)
    find_program(TORVANE_PYTHON3 python3)
    if(TARGET torvane-help)
        add_test(NAME packaging/help-pdf
                 COMMAND sh ${PROJECT_SOURCE_DIR}/tests/packaging/check-help-pdf.sh
                         ${TORVANE_HELP_PDF} ${TORVANE_MANUAL})
        set_tests_properties(packaging/help-pdf PROPERTIES LABELS packaging)
        add_test(NAME packaging/help-layout
                 COMMAND sh ${PROJECT_SOURCE_DIR}/tests/packaging/check-help-layout.sh
                         $<TARGET_FILE:torvane-make-help>
                         ${PROJECT_SOURCE_DIR}/tests/packaging/check-help-pdf.sh)
        set_tests_properties(packaging/help-layout PROPERTIES LABELS packaging
                             ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
    endif()
    if(TORVANE_PYTHON3)
        add_test(NAME packaging/make-ico
                 COMMAND ${TORVANE_PYTHON3} ${PROJECT_SOURCE_DIR}/tests/packaging/check-make-ico.py
                         $<TARGET_FILE:torvane-make-ico>)
        set_tests_properties(packaging/make-ico PROPERTIES LABELS packaging
                             ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
    endif()
endif()
