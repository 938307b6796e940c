# The command-line tool in the installation and the Debian package:
#   opt/torvane-config/torvane-cli            beside the program, sharing its Profiles
#   usr/bin/torvane-cli                       launcher on the PATH
#   usr/share/man/man1/torvane-cli.1.gz       manual page, made from --help by help2man
if(WIN32)
    install(TARGETS torvane-cli RUNTIME DESTINATION .)
    return()
endif()
install(TARGETS torvane-cli RUNTIME DESTINATION opt/torvane-config)
if(TARGET torvane-installables)
    add_dependencies(torvane-installables torvane-cli)
endif()
install(PROGRAMS ${PROJECT_SOURCE_DIR}/packaging/torvane-cli.sh
        DESTINATION usr/bin RENAME torvane-cli)

# help2man runs the tool's --help and --version, so the manual page cannot drift from
# the program. It needs the build machine to run the tool.
find_program(TORVANE_HELP2MAN help2man)
if(CMAKE_CROSSCOMPILING OR NOT TORVANE_HELP2MAN)
    message(WARNING "help2man not found (scripts/install-deps.sh installs it): no torvane-cli.1")
    return()
endif()
set(TORVANE_CLI_MAN ${CMAKE_CURRENT_BINARY_DIR}/man/torvane-cli.1)
add_custom_command(OUTPUT ${TORVANE_CLI_MAN}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
    COMMAND ${TORVANE_HELP2MAN} --no-info --section=1
            "--name=program an electric-bicycle motor controller from the command line"
            --include=${PROJECT_SOURCE_DIR}/packaging/man/torvane-cli.h2m
            --output=${TORVANE_CLI_MAN} $<TARGET_FILE:torvane-cli>
    # The --help text's "Exit status:" paragraph is the page's EXIT STATUS section.
    COMMAND sed -i "s/^\\.SS \"Exit status:\"$/.SH \"EXIT STATUS\"/" ${TORVANE_CLI_MAN}
    # -n: no name or time stamp inside, so the package builds the same every time.
    COMMAND gzip -9nf ${TORVANE_CLI_MAN}
    DEPENDS torvane-cli ${PROJECT_SOURCE_DIR}/packaging/man/torvane-cli.h2m
    COMMENT "Making the manual page torvane-cli.1"
    VERBATIM)
add_custom_target(torvane-cli-man ALL DEPENDS ${TORVANE_CLI_MAN}.gz)
if(TARGET torvane-installables)
    add_dependencies(torvane-installables torvane-cli-man)
endif()
install(FILES ${TORVANE_CLI_MAN}.gz DESTINATION usr/share/man/man1)
