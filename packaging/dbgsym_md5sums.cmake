# SPDX-License-Identifier: GPL-3.0-or-later
# After cpack: CPack's -dbgsym package lists its files in md5sums by the absolute path of the
# packing folder, which dpkg cannot check and which differs from one build folder to the next.
# Rewrites that list relative to the root, as dpkg expects, and packs the control part again
# with fixed owners, order and time stamps (SOURCE_DATE_EPOCH), so two builds give the same bytes.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "-dbgsym_.*\\.ddeb$")
    continue()
  endif()
  set(work ${package}.fix)
  file(REMOVE_RECURSE ${work})
  file(MAKE_DIRECTORY ${work}/control)
  execute_process(COMMAND ar x ${package} WORKING_DIRECTORY ${work} COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND tar -xzf ../control.tar.gz WORKING_DIRECTORY ${work}/control COMMAND_ERROR_IS_FATAL ANY)
  file(READ ${work}/control/md5sums sums)
  string(REGEX REPLACE "  [^\n]*/usr/lib/debug/" "  usr/lib/debug/" sums "${sums}")
  file(WRITE ${work}/control/md5sums "${sums}")
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(stamp $ENV{SOURCE_DATE_EPOCH})
  else()
    set(stamp 0)
  endif()
  execute_process(COMMAND tar --sort=name --mtime=@${stamp} --owner=0 --group=0 --numeric-owner --format=gnu
                          -cf ../control.tar ./control ./md5sums
                  WORKING_DIRECTORY ${work}/control COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE ${work}/control.tar.gz)
  execute_process(COMMAND gzip -9n control.tar WORKING_DIRECTORY ${work} COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE ${package})
  execute_process(COMMAND ar rcD ${package} debian-binary control.tar.gz data.tar.gz
                  WORKING_DIRECTORY ${work} COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${work})
endforeach()
