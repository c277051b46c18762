# SPDX-License-Identifier: GPL-3.0-or-later
# cmake -DFILE=<elf> -DRUNPATH=<value> -P setrunpath.cmake: replaces the file's run path (the new
# value must not be longer than the old one).
file(RPATH_SET FILE "${FILE}" NEW_RPATH "${RUNPATH}")
