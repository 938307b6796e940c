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
set(TORVANE_WINDOWS_HELP_PDF ${TORVANE_HELP_DIR}/windows/Help.pdf)
if(WIN32)
    set(TORVANE_OWN_HELP_PDF ${TORVANE_WINDOWS_HELP_PDF})
else()
    set(TORVANE_OWN_HELP_PDF ${TORVANE_HELP_PDF})
endif()
set(TORVANE_ICON_SIZES 256 128 72 64 48 32 24 16)
if(NOT DEFINED TORVANE_DEFAULT_PROFILE)
    set(TORVANE_DEFAULT_PROFILE ${PROJECT_SOURCE_DIR}/profile/Profiles/DefaultProfile.el)
endif()

# ---- Help.pdf ---------------------------------------------------------------------------
# make-help runs on the build machine while building and is never installed.
if(CMAKE_CROSSCOMPILING)
    # A cross-build installs the Help.pdf a Linux build laid out (scripts/windows.sh
    # passes it).
    set(TORVANE_HOST_HELP_PDF "" CACHE FILEPATH "Help.pdf laid out by a Linux build, for cross-builds")
    if(NOT EXISTS "${TORVANE_HOST_HELP_PDF}")
        message(WARNING "Cross-compiling without TORVANE_HOST_HELP_PDF: no Help.pdf")
    endif()
else()
    add_executable(torvane-make-help ${PROJECT_SOURCE_DIR}/tools/make-help.cpp
                   ${PROJECT_SOURCE_DIR}/tools/help/PdfOutline.cpp
                   ${PROJECT_SOURCE_DIR}/tools/help/PdfOutline.h
                   ${PROJECT_SOURCE_DIR}/tools/help/SystemSections.cpp
                   ${PROJECT_SOURCE_DIR}/tools/help/SystemSections.h)
    target_include_directories(torvane-make-help PRIVATE ${PROJECT_SOURCE_DIR}/tools)
    target_link_libraries(torvane-make-help PRIVATE Qt6::Gui)
    torvane_warnings(torvane-make-help)

    # Screenshots may still be missing: they are dependencies only once they exist, and
    # make-help puts a note in place of a missing one.
    file(GLOB TORVANE_SCREENSHOTS CONFIGURE_DEPENDS ${TORVANE_DOCS_DIR}/screenshots/*.png)
    # One manual, laid out for each system with its own parts (installing, ports, folders).
    function(torvane_help_pdf system output)
        get_filename_component(dir ${output} DIRECTORY)
        add_custom_command(OUTPUT ${output}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
            COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
                    $<TARGET_FILE:torvane-make-help> --system ${system} ${TORVANE_MANUAL} ${output}
            DEPENDS torvane-make-help ${TORVANE_MANUAL} ${TORVANE_SCREENSHOTS}
            COMMENT "Laying out Help.pdf for ${system}"
            VERBATIM)
    endfunction()
    torvane_help_pdf(linux ${TORVANE_HELP_PDF})
    # The Windows package's (scripts/windows.sh builds this target for it); with the tests,
    # it is checked as the Linux one is.
    torvane_help_pdf(windows ${TORVANE_WINDOWS_HELP_PDF})
    if(TORVANE_BUILD_TESTS)
        add_custom_target(torvane-help-windows ALL DEPENDS ${TORVANE_WINDOWS_HELP_PDF})
    else()
        add_custom_target(torvane-help-windows DEPENDS ${TORVANE_WINDOWS_HELP_PDF})
    endif()
    # The program opens Help.pdf beside its executable: the one of the system it runs on.
    add_custom_target(torvane-help ALL
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${TORVANE_OWN_HELP_PDF}
                $<TARGET_FILE_DIR:torvane-config>/Help.pdf
        DEPENDS ${TORVANE_OWN_HELP_PDF}
        VERBATIM)
endif()

# ---- Windows resources ------------------------------------------------------------------
# Icon, manifest (asInvoker, common controls 6) and version of each program file. The icon
# is packed by torvane-make-ico on the build machine: a cross-build takes the one a Linux
# build made (TORVANE_HOST_MAKE_ICO, which scripts/windows.sh passes).
if(NOT CMAKE_CROSSCOMPILING AND (WIN32 OR TORVANE_BUILD_TESTS))
    add_executable(torvane-make-ico ${PROJECT_SOURCE_DIR}/packaging/windows/make-ico.cpp)
    target_link_libraries(torvane-make-ico PRIVATE Qt6::Core)
    torvane_warnings(torvane-make-ico)
endif()
if(WIN32)
    if(CMAKE_CROSSCOMPILING)
        set(TORVANE_HOST_MAKE_ICO "" CACHE FILEPATH
            "torvane-make-ico built for the build machine, for cross-builds")
        if(NOT EXISTS "${TORVANE_HOST_MAKE_ICO}")
            message(FATAL_ERROR "Cross-compiling: set TORVANE_HOST_MAKE_ICO to a torvane-make-ico "
                                "built for this machine (scripts/windows.sh does)")
        endif()
        set(make_ico ${TORVANE_HOST_MAKE_ICO})
    else()
        set(make_ico torvane-make-ico)
    endif()
    set(TORVANE_WINDOWS_DIR ${PROJECT_SOURCE_DIR}/packaging/windows)
    set(TORVANE_WINDOWS_OUT ${CMAKE_CURRENT_BINARY_DIR}/windows)
    set(TORVANE_ICO ${TORVANE_WINDOWS_OUT}/torvane-config.ico)
    set(icon_pictures)
    foreach(size ${TORVANE_ICON_SIZES})
        list(APPEND icon_pictures ${PROJECT_SOURCE_DIR}/ui/pictures/icon-${size}.png)
    endforeach()
    add_custom_command(OUTPUT ${TORVANE_ICO}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${TORVANE_WINDOWS_OUT}
        COMMAND ${make_ico} ${TORVANE_ICO} ${icon_pictures}
        DEPENDS ${make_ico} ${icon_pictures}
        COMMENT "Packing torvane-config.ico"
        VERBATIM)
    # The resource and the manifest carry the project's version and the program's name.
    function(torvane_windows_resources program description)
        set(TORVANE_RC_PROGRAM ${program})
        set(TORVANE_RC_DESCRIPTION ${description})
        set(out ${TORVANE_WINDOWS_OUT}/${program})
        configure_file(${TORVANE_WINDOWS_DIR}/torvane-config.rc.in ${out}/${program}.rc @ONLY)
        configure_file(${TORVANE_WINDOWS_DIR}/torvane-config.manifest.in
                       ${out}/${program}.manifest @ONLY)
        target_sources(${program} PRIVATE ${out}/${program}.rc)
        set_source_files_properties(${out}/${program}.rc PROPERTIES
            OBJECT_DEPENDS "${TORVANE_ICO};${out}/${program}.manifest")
        # The resource compiler finds the icon and the manifest through the include path.
        target_include_directories(${program} PRIVATE ${out} ${TORVANE_WINDOWS_OUT})
        if(MSVC)
            # The manifest comes from the .rc; the linker must not add a second one.
            target_link_options(${program} PRIVATE /MANIFEST:NO)
        endif()
    endfunction()
    torvane_windows_resources(torvane-config "KVX VOVUD ZMO CONTROLLER SOFTWARE")
    torvane_windows_resources(torvane-cli "KVX VOVUD ZMO CONTROLLER SOFTWARE (command line)")
    set_target_properties(torvane-config PROPERTIES WIN32_EXECUTABLE ON)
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
    install(FILES ${TORVANE_OWN_HELP_PDF} DESTINATION ${TORVANE_INSTALL_DIR})
elseif(CMAKE_CROSSCOMPILING AND EXISTS "${TORVANE_HOST_HELP_PDF}")
    install(FILES ${TORVANE_HOST_HELP_PDF} DESTINATION ${TORVANE_INSTALL_DIR})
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
                         ${TORVANE_HELP_PDF} ${TORVANE_MANUAL} linux)
        add_test(NAME packaging/help-pdf-windows
                 COMMAND sh ${PROJECT_SOURCE_DIR}/tests/packaging/check-help-pdf.sh
                         ${TORVANE_WINDOWS_HELP_PDF} ${TORVANE_MANUAL} windows)
        set_tests_properties(packaging/help-pdf packaging/help-pdf-windows PROPERTIES
                             LABELS packaging)
        add_test(NAME packaging/help-layout
                 COMMAND sh ${PROJECT_SOURCE_DIR}/tests/packaging/check-help-layout.sh
                         $<TARGET_FILE:torvane-make-help>
                         ${PROJECT_SOURCE_DIR}/tests/packaging/check-help-pdf.sh)
        set_tests_properties(packaging/help-layout PROPERTIES LABELS packaging
                             ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
    endif()
    # The Windows installer's script, built by makensis on this machine (skipped without it).
    add_test(NAME packaging/installer-script
             COMMAND sh ${PROJECT_SOURCE_DIR}/tests/packaging/check-installer-script.sh
                     ${PROJECT_SOURCE_DIR})
    set_tests_properties(packaging/installer-script PROPERTIES LABELS packaging
                         SKIP_RETURN_CODE 77)
    if(TORVANE_PYTHON3 AND TARGET torvane-make-ico)
        add_test(NAME packaging/make-ico
                 COMMAND ${TORVANE_PYTHON3} ${PROJECT_SOURCE_DIR}/tests/packaging/check-make-ico.py
                         $<TARGET_FILE:torvane-make-ico>)
        set_tests_properties(packaging/make-ico PROPERTIES LABELS packaging
                             ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
    endif()
endif()
