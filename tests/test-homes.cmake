# SPDX-License-Identifier: GPL-3.0-or-later
# Makes an empty home for each test program:
#   cmake -DROOT=<folder> -DNAMES=<name>,<name>... -P test-homes.cmake
file(REMOVE_RECURSE ${ROOT})
string(REPLACE "," ";" names "${NAMES}")
foreach(name IN LISTS names)
  foreach(sub .config .local/share .cache .local/state)
    file(MAKE_DIRECTORY ${ROOT}/${name}/${sub})
  endforeach()
  # Qt wants its runtime folder private.
  file(MAKE_DIRECTORY ${ROOT}/${name}/run)
  file(CHMOD ${ROOT}/${name}/run DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endforeach()
