# SPDX-License-Identifier: GPL-3.0-or-later
# The floors of the source tree, from the ground up. A folder may include its own headers and those
# of the floors below it, never a folder of its own floor or of one above: the configure step fails
# on an include that runs back up (velkaro_check_floors). One entry per floor; folders of one floor
# are separated by blanks. A sub-folder named here (links/bluez, buttons/ui) is a folder of its own;
# any other sub-folder belongs to its parent. Includes of "velkaro/..." are libs/include's C headers.
# tests/ and bench/ are not checked. A new source folder gets its place here.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  cmake_minimum_required(VERSION 3.25) # run on its own (-P): the project's policies
endif()

set(VELKARO_FLOORS
    "libs/include"                      # the C headers of the two run-time libraries
    "platform"                          # Linux services behind small interfaces
    "texts libs/hook libs/hiddriver"    # the language file; the two run-time libraries
    "profiles keys"                     # records, stores, export files; key codes and names
    "buttons"                           # the function catalog
    "protocol"                          # framing, sending, commands, status decoders
    "links"                             # HID families, driver-library and Bluetooth LE links
    "links/bluez sim"                   # BlueZ over D-Bus; the simulated mouse
    "ui"                                # the toolkit
    "buttons/ui"                        # the button and macro screens
    "page"                              # the configuration page
    "service"                           # the D-Bus service of the running program
    "wiring"                            # the choice of every seam's implementation
    "app cli")                          # the program; velkaro-cli

# Folders that only the named ones may include, whatever their floors: the simulated mouse is the
# wiring's choice alone, and the toolkit knows no mouse, profile or screen of the program.
set(VELKARO_FLOOR_USED_ONLY_BY_sim "wiring app cli")
set(VELKARO_FLOOR_MAY_USE_ONLY_ui "libs/include platform texts keys")
# Below the wiring no code names the variables that choose the simulation (a string literal of
# VELKARO_SIMULATE or another VELKARO_SIM_...: what getenv would be handed).
set(VELKARO_FLOOR_ENVIRONMENT_FROM "wiring")
set(VELKARO_FLOOR_ENVIRONMENT_REGEX "\"VELKARO_SIM[A-Z_]*\"")

# The folder (as named in VELKARO_FLOORS) that a path relative to the source root lies in, or "".
function(_velkaro_floor_unit path out)
  string(REGEX MATCH "^[^/]+/[^/]+" two "${path}")
  string(REGEX MATCH "^[^/]+" one "${path}")
  if(two AND DEFINED _velkaro_floor_of_${two})
    set(${out} "${two}" PARENT_SCOPE)
  elseif(one AND DEFINED _velkaro_floor_of_${one})
    set(${out} "${one}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# velkaro_floor_violations(ROOT <source root> OUT <list>): one line per include that breaks a rule.
function(velkaro_floor_violations)
  cmake_parse_arguments(ARG "" "ROOT;OUT" "" ${ARGN})
  set(units "")
  set(floor 0)
  foreach(entry IN LISTS VELKARO_FLOORS)
    string(REGEX REPLACE "[ \t]+" ";" folders "${entry}")
    foreach(folder IN LISTS folders)
      set(_velkaro_floor_of_${folder} ${floor})
      list(APPEND units ${folder})
    endforeach()
    math(EXPR floor "${floor} + 1")
  endforeach()
  set(env_floor "${_velkaro_floor_of_${VELKARO_FLOOR_ENVIRONMENT_FROM}}")

  set(violations "")
  foreach(unit IN LISTS units)
    if(NOT IS_DIRECTORY "${ARG_ROOT}/${unit}")
      continue()
    endif()
    set(own ${_velkaro_floor_of_${unit}})
    file(GLOB_RECURSE files RELATIVE "${ARG_ROOT}" "${ARG_ROOT}/${unit}/*.h" "${ARG_ROOT}/${unit}/*.cpp"
         "${ARG_ROOT}/${unit}/*.c")
    foreach(file IN LISTS files)
      _velkaro_floor_unit("${file}" home)
      if(NOT home STREQUAL unit)
        continue() # a sub-folder with a floor of its own
      endif()
      file(STRINGS "${ARG_ROOT}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"|\"VELKARO_SIM")
      foreach(line IN LISTS lines)
        if(own LESS env_floor AND line MATCHES "${VELKARO_FLOOR_ENVIRONMENT_REGEX}")
          list(APPEND violations
               "${file}: names ${CMAKE_MATCH_0}: only ${VELKARO_FLOOR_ENVIRONMENT_FROM}/ and the floors above read the simulation's environment")
        endif()
        if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
          continue()
        endif()
        set(included "${CMAKE_MATCH_1}")
        if(included MATCHES "^velkaro/")
          set(target "libs/include")
        else()
          _velkaro_floor_unit("${included}" target)
        endif()
        if(target STREQUAL "" OR target STREQUAL unit)
          continue() # its own folder, or outside the tree (Qt, generated files)
        endif()
        set(theirs ${_velkaro_floor_of_${target}})
        if(NOT theirs LESS own)
          list(APPEND violations
               "${file}: includes \"${included}\": ${unit}/ (floor ${own}) may use only lower floors, ${target}/ is on floor ${theirs}")
        endif()
        if(DEFINED VELKARO_FLOOR_USED_ONLY_BY_${target})
          string(REGEX REPLACE "[ \t]+" ";" users "${VELKARO_FLOOR_USED_ONLY_BY_${target}}")
          if(NOT unit IN_LIST users)
            list(APPEND violations "${file}: includes \"${included}\": only ${VELKARO_FLOOR_USED_ONLY_BY_${target}} may use ${target}/")
          endif()
        endif()
        if(DEFINED VELKARO_FLOOR_MAY_USE_ONLY_${unit})
          string(REGEX REPLACE "[ \t]+" ";" allowed "${VELKARO_FLOOR_MAY_USE_ONLY_${unit}}")
          if(NOT target IN_LIST allowed)
            list(APPEND violations "${file}: includes \"${included}\": ${unit}/ may use only ${VELKARO_FLOOR_MAY_USE_ONLY_${unit}}")
          endif()
        endif()
      endforeach()
    endforeach()
  endforeach()
  set(${ARG_OUT} "${violations}" PARENT_SCOPE)
endfunction()

function(velkaro_check_floors root)
  velkaro_floor_violations(ROOT "${root}" OUT violations)
  if(violations)
    list(JOIN violations "\n  " text)
    message(FATAL_ERROR "The floors of the source tree (cmake/VelkaroFloors.cmake) are broken:\n  ${text}")
  endif()
endfunction()

# cmake -DVELKARO_FLOOR_ROOT=<folder> -P cmake/VelkaroFloors.cmake checks a tree of its own.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE AND DEFINED VELKARO_FLOOR_ROOT)
  velkaro_check_floors("${VELKARO_FLOOR_ROOT}")
  message(STATUS "floors: no include runs back up in ${VELKARO_FLOOR_ROOT}")
endif()
