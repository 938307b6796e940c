# Keeps the layers apart. Fails when
# - a file includes a folder its own folder may not use;
# - a file in link/ names a widget or a window, or calls a box: the link is the protocol
#   and the port, and tells its front end what happened instead;
# - a target of cli/ links Qt Widgets, directly or through a library it links;
# - the "Layers" list of docs/architecture.md and the table below disagree.
#
#   cmake -DROOT=<source tree> -P check_layers.cmake
#
# Tests, benchmarks and fuzz targets may use anything and are not checked.
cmake_minimum_required(VERSION 3.25)

if(NOT ROOT)
    message(FATAL_ERROR "Pass the source tree as -DROOT=...")
endif()

# The layers and the folders each may use besides itself. docs/architecture.md lists the
# same: change both.
set(layers settings system link profile ui cli tools)
set(uses_settings "")
set(uses_system "")
set(uses_link settings system)
set(uses_profile settings)
set(uses_ui settings system link profile)
set(uses_cli settings system link profile)
set(uses_tools settings system link)
set(ours ${layers} tests bench fuzz)


set(faults "")

# A file's code without its // comments, which may speak of windows and boxes freely.
function(read_code file out)
    file(READ ${ROOT}/${file} text)
    string(REGEX REPLACE "//[^\n]*" "" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Includes.
foreach(folder ${layers})
    file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp)
    foreach(file ${files})
        file(STRINGS ${ROOT}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
        foreach(line ${includes})
            if(NOT line MATCHES "#[ \t]*include[ \t]*[\"<]([^/\">]+)/")
                continue() # a file beside this one, or a library header
            endif()
            set(target ${CMAKE_MATCH_1})
            if(target IN_LIST ours AND NOT target STREQUAL folder
               AND NOT target IN_LIST uses_${folder})
                string(STRIP "${line}" line)
                string(APPEND faults "  ${file} includes ${target}/: ${line}\n")
            endif()
        endforeach()
    endforeach()
endforeach()

# Widgets, windows and boxes in the link. A window type is any name with "Window" in it
# (the operating system "Windows" aside); the widgets are Qt's own classes.
set(window_names "[A-Za-z0-9_]*(Window|Widget|Dialog|MessageBox)[A-Za-z0-9_]*")
set(widget_names
    "Q(Combo|Spin|DoubleSpin|Check|Group)Box|QPushButton|QLabel|QLineEdit|QApplication")
# The boxes the front ends show for the link today, and Qt's own.
set(box_calls
    "(showMessage|askYesNo|askBeforeRisk|Q[A-Za-z]*(MessageBox|Dialog)::[a-zA-Z]+)[ \t\n]*\\(")
file(GLOB_RECURSE link_files RELATIVE ${ROOT} ${ROOT}/link/*.h ${ROOT}/link/*.cpp)
foreach(file ${link_files})
    read_code(${file} code)
    string(REGEX MATCHALL "${window_names}|${widget_names}" named "${code}")
    list(FILTER named EXCLUDE REGEX "^Windows")
    list(REMOVE_DUPLICATES named)
    if(named)
        list(JOIN named ", " named)
        string(APPEND faults "  ${file} names a widget or a window: ${named}\n")
    endif()
    string(REGEX MATCHALL "${box_calls}" calls "${code}")
    if(calls)
        list(TRANSFORM calls REPLACE "[ \t\n(]+$" "")
        list(REMOVE_DUPLICATES calls)
        list(JOIN calls ", " calls)
        string(APPEND faults "  ${file} calls a box: ${calls}\n")
    endif()
endforeach()

# Qt Widgets in the command-line tool: the targets made from cli/, and everything they
# link, from the build files of the tree (comments dropped).
file(GLOB build_files ${ROOT}/CMakeLists.txt)
foreach(folder ${layers})
    file(GLOB_RECURSE folder_build_files ${ROOT}/${folder}/CMakeLists.txt)
    list(APPEND build_files ${folder_build_files})
endforeach()
set(build_text "")
foreach(build_file ${build_files})
    file(READ ${build_file} text)
    string(REGEX REPLACE "#[^\n]*" "" text "${text}")
    string(APPEND build_text "${text}\n")
endforeach()
set(cli_targets "")
string(REGEX MATCHALL "torvane_folder_library\\([ \t\n]*[A-Za-z0-9_.-]+[ \t\n]+cli[ \t\n]*\\)"
       found "${build_text}")
foreach(call ${found})
    string(REGEX REPLACE "^torvane_folder_library\\([ \t\n]*([A-Za-z0-9_.-]+).*" "\\1"
           target "${call}")
    list(APPEND cli_targets ${target})
endforeach()
string(REGEX MATCHALL "add_executable\\([ \t\n]*[A-Za-z0-9_.-]+[^)]*/cli/[^)]*\\)"
       found "${build_text}")
foreach(call ${found})
    string(REGEX REPLACE "^add_executable\\([ \t\n]*([A-Za-z0-9_.-]+).*" "\\1" target "${call}")
    list(APPEND cli_targets ${target})
endforeach()
string(REGEX MATCHALL "target_link_libraries\\([^)]*\\)" found "${build_text}")
foreach(call ${found})
    string(REGEX REPLACE "^target_link_libraries\\(|\\)$" "" call "${call}")
    string(REGEX REPLACE "[ \t\n]+" ";" call "${call}")
    list(REMOVE_ITEM call "" PUBLIC PRIVATE INTERFACE)
    list(POP_FRONT call target)
    list(APPEND links_${target} ${call})
endforeach()
foreach(start ${cli_targets})
    set(queue ${start})
    set(seen ${start})
    set(via_${start} "")
    while(queue)
        list(POP_FRONT queue current)
        foreach(library ${links_${current}})
            if(library IN_LIST seen)
                continue()
            endif()
            list(APPEND seen ${library})
            set(via_${library} ${via_${current}} ${current})
            if(library MATCHES "^Qt[0-9]*::Widgets$|^Qt[0-9]*Widgets$")
                list(JOIN via_${library} " -> " path)
                string(APPEND faults "  ${start} links Qt Widgets: ${path} -> ${library}\n")
            endif()
            list(APPEND queue ${library})
        endforeach()
    endwhile()
endforeach()

# The page that draws the layers: each bullet of its "Layers" section names a folder and
# the folders it uses, "- `link/` uses `settings/` and `system/`: what it holds"; a bullet
# goes on over the indented lines below it.
set(page docs/architecture.md)
set(bullets "")
if(EXISTS ${ROOT}/${page})
    file(READ ${ROOT}/${page} text)
    string(REPLACE ";" "," text "${text}")
    string(REPLACE "\n" ";" lines "${text}")
    set(inside FALSE)
    foreach(line ${lines})
        if(line MATCHES "^#+ ")
            set(inside FALSE)
            if(line MATCHES "^#+ Layers$")
                set(inside TRUE)
            endif()
        elseif(inside AND line MATCHES "^- ")
            list(APPEND bullets "${line}")
        elseif(inside AND bullets AND line MATCHES "^[ \t]+([^ \t].*)")
            list(POP_BACK bullets bullet)
            list(APPEND bullets "${bullet} ${CMAKE_MATCH_1}")
        endif()
    endforeach()
endif()
set(listed "")
foreach(bullet ${bullets})
    if(NOT bullet MATCHES "^- `([a-z]+)/` uses ([^:]*)")
        continue()
    endif()
    set(folder ${CMAKE_MATCH_1})
    string(REGEX MATCHALL "`[a-z]+/`" page_uses "${CMAKE_MATCH_2}")
    list(TRANSFORM page_uses REPLACE "[`/]" "")
    list(SORT page_uses)
    list(APPEND listed ${folder})
    if(NOT folder IN_LIST layers)
        string(APPEND faults "  ${page} lists ${folder}/, a layer this check does not know\n")
        continue()
    endif()
    set(check_uses ${uses_${folder}})
    list(SORT check_uses)
    if(NOT "${page_uses}" STREQUAL "${check_uses}")
        string(APPEND faults
               "  ${page} says ${folder}/ uses (${page_uses}), this check (${check_uses})\n")
    endif()
endforeach()
foreach(folder ${layers})
    if(NOT folder IN_LIST listed)
        string(APPEND faults "  ${page} does not list the layer ${folder}/\n")
    endif()
endforeach()

if(faults)
    message(FATAL_ERROR "Code that runs against the layers:\n${faults}")
endif()
message(STATUS "Layers kept: no folder uses one it may not, the link shows no window, "
               "the command-line tool links no widgets, ${page} is true")
