# qz_require(<option> <part> <package> [find_package arguments...]): finds a
# package that the part built under <option> needs, or stops configuring with
# what to do about it.
macro(qz_require option part package)
  find_package(${package} ${ARGN} QUIET)
  if(NOT ${package}_FOUND)
    message(FATAL_ERROR "${part} needs ${package}, which was not found. Install it (see README), "
      "or configure with -D${option}=OFF to build without ${part}.")
  endif()
endmacro()
