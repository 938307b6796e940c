# Keeps the layers apart: fails when a file includes a folder its own folder may not use.
#
#   cmake -DROOT=<source tree> -P check_includes.cmake
#
# settings is the model and uses nothing of ours; link and profile build on settings and
# never on each other; the front ends (ui, cli) use the three below them and not each
# other; tools (the emulator) may use link and settings. Nothing below a front end
# includes it; tests, bench and fuzz may use anything and are not checked.
cmake_minimum_required(VERSION 3.25)

if(NOT ROOT)
    message(FATAL_ERROR "Pass the source tree as -DROOT=...")
endif()

set(ours settings link profile ui cli tools tests bench fuzz)
set(allowed_settings settings)
set(allowed_link settings link)
set(allowed_profile settings profile)
set(allowed_ui settings link profile ui)
set(allowed_cli settings link profile cli)
set(allowed_tools settings link tools)

set(faults "")
foreach(folder settings link profile ui cli tools)
    file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp)
    foreach(file ${files})
        file(STRINGS ${ROOT}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
        foreach(line ${includes})
            if(NOT line MATCHES "#[ \t]*include[ \t]*[\"<]([^/\">]+)/")
                continue() # a file beside this one, or a library header
            endif()
            set(target ${CMAKE_MATCH_1})
            if(target IN_LIST ours AND NOT target IN_LIST allowed_${folder})
                string(STRIP "${line}" line)
                string(APPEND faults "  ${file} includes ${target}/: ${line}\n")
            endif()
        endforeach()
    endforeach()
endforeach()

if(faults)
    message(FATAL_ERROR "Includes that run against the layers:\n${faults}")
endif()
message(STATUS "Layers kept: no folder includes one it may not use")
