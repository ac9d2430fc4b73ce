# qz_require(<option> <part> <package> [find_package arguments...]): finds a
# package that the part built under <option> needs, or stops configuring with
# what to do about it.
macro(qz_require option part package)
  find_package(${package} ${ARGN} QUIET)
  if(NOT ${package}_FOUND)
    message(FATAL_ERROR "${part} needs ${package}, which CMake did not find. Install it (see README), "
      "or build without ${part}: -D${option}=OFF for CMake, ${option}=0 in the environment of pip.")
  endif()
endmacro()
