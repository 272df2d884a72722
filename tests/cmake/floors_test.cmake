# SPDX-License-Identifier: GPL-3.0-or-later
# The floor check on scratch trees: each case writes a few files, and the check must name exactly
# the lines that break a rule (or none). The last case runs the check as the configure step does,
# in a cmake of its own, and wants it to fail.
cmake_minimum_required(VERSION 3.25)
include(${VELKARO_SOURCE}/cmake/VelkaroFloors.cmake)

set(failures "")

# check_case(NAME <name> FILES <path> <line> ... EXPECT <pattern> ...): every pattern matches one
# violation, and there are as many violations as patterns.
function(check_case)
  cmake_parse_arguments(ARG "" "NAME" "FILES;EXPECT" ${ARGN})
  set(root ${SCRATCH}/${ARG_NAME})
  file(REMOVE_RECURSE ${root})
  list(LENGTH ARG_FILES n)
  math(EXPR last "${n} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET ARG_FILES ${i} path)
    list(GET ARG_FILES ${j} line)
    file(APPEND ${root}/${path} "${line}\n")
  endforeach()
  velkaro_floor_violations(ROOT ${root} OUT found)
  list(LENGTH found count)
  list(LENGTH ARG_EXPECT wanted)
  set(problems "")
  if(NOT count EQUAL wanted)
    list(APPEND problems "${count} violations, ${wanted} expected")
  endif()
  foreach(pattern IN LISTS ARG_EXPECT)
    set(matched FALSE)
    foreach(v IN LISTS found)
      if(v MATCHES "${pattern}")
        set(matched TRUE)
      endif()
    endforeach()
    if(NOT matched)
      list(APPEND problems "nothing matches '${pattern}'")
    endif()
  endforeach()
  if(problems)
    list(JOIN found "\n    " got)
    set(failures "${failures}\n${ARG_NAME}: ${problems}\n    ${got}" PARENT_SCOPE)
  endif()
endfunction()

check_case(NAME downward_includes_pass
           FILES page/p.cpp "#include \"ui/controls.h\"" page/p.cpp "#include \"buttons/ui/cms_2_macro.h\""
                 page/p.cpp "#include \"page/p.h\"" ui/c.cpp "#include \"velkaro/hiddriver_api.h\""
                 ui/c.cpp "#include <QWidget>" ui/c.cpp "#include \"c.moc\"" app/m.cpp "#include \"sim/simulated_hid.h\""
                 app/m.cpp "#include \"wiring/seams.h\"" cli/m.cpp "#include \"wiring/seams.h\""
                 links/bluez/b.cpp "#include \"links/ble_gatt.h\"" wiring/s.cpp "#include \"sim/simulated_hid.h\""
                 wiring/s.cpp "const char* v = getenv(\"VELKARO_SIMULATE\");")
check_case(NAME toolkit_includes_the_program
           FILES ui/controls.h "#include \"app/main_wnd.h\""
           EXPECT "^ui/controls.h: includes \"app/main_wnd.h\": ui/ \\(floor [0-9]+\\) may use only lower floors"
                  "^ui/controls.h: includes \"app/main_wnd.h\": ui/ may use only")
check_case(NAME toolkit_knows_no_profiles
           FILES ui/menu.cpp "#include \"profiles/settings_store.h\""
           EXPECT "^ui/menu.cpp: includes \"profiles/settings_store.h\": ui/ may use only")
check_case(NAME same_floor_is_no_lower_floor
           FILES profiles/a.cpp "#include \"keys/key_names.h\"" app/m.cpp "#include \"cli/hex.h\""
           EXPECT "^profiles/a.cpp: includes \"keys/key_names.h\"" "^app/m.cpp: includes \"cli/hex.h\"")
check_case(NAME a_sub_folder_is_its_own_floor
           FILES links/l.cpp "#include \"links/bluez/bluez_ble_gatt.h\"" buttons/c.cpp "#include \"buttons/ui/x.h\""
           EXPECT "^links/l.cpp: includes \"links/bluez/bluez_ble_gatt.h\"" "^buttons/c.cpp: includes \"buttons/ui/x.h\"")
check_case(NAME only_the_wiring_and_above_use_the_simulation
           FILES links/bluez/f.cpp "#include \"sim/simulated_ble_gatt.h\"" page/p.cpp "#include \"sim/simulated_hid.h\""
           EXPECT "^links/bluez/f.cpp: includes \"sim/simulated_ble_gatt.h\": links/bluez/ \\(floor"
                  "^links/bluez/f.cpp: includes \"sim/simulated_ble_gatt.h\": only wiring app cli may use sim/"
                  "^page/p.cpp: includes \"sim/simulated_hid.h\": only wiring app cli may use sim/")
check_case(NAME only_the_wiring_and_above_read_the_simulation_environment
           FILES sim/f.cpp "    const std::string s = environment(\"VELKARO_SIMULATE\");"
                 ui/k.cpp "if (qEnvironmentVariableIsSet(\"VELKARO_SIM_FAST\")) return;"
                 sim/f.h "// VELKARO_SIMULATE set: the simulated receivers"
           EXPECT "^sim/f.cpp: names \"VELKARO_SIMULATE\"" "^ui/k.cpp: names \"VELKARO_SIM_FAST\"")
check_case(NAME a_service_folder_has_its_floor_already
           FILES service/s.cpp "#include \"page/cms_2_page.h\"" page/p.cpp "#include \"service/s.h\""
           EXPECT "^page/p.cpp: includes \"service/s.h\": page/ \\(floor")

# As the configure step runs it: a broken tree stops it with the offending line named.
set(root ${SCRATCH}/configure_fails)
file(REMOVE_RECURSE ${root})
file(WRITE ${root}/ui/controls.h "#include \"app/main_wnd.h\"\n")
execute_process(COMMAND ${CMAKE_COMMAND} -DVELKARO_FLOOR_ROOT=${root} -P ${VELKARO_SOURCE}/cmake/VelkaroFloors.cmake
                RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
if(rc EQUAL 0 OR NOT err MATCHES "ui/controls.h: includes \"app/main_wnd.h\"")
  set(failures "${failures}\nconfigure_fails: exit ${rc}, ${err}")
endif()

if(failures)
  message(FATAL_ERROR "floor check:${failures}")
endif()
