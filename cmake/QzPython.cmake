# The CPython the extension modules are built for, and their file name suffix.
#
# Natively the interpreter is found (or named by Python3_EXECUTABLE) and
# asked. Cross compiling, no interpreter needs to run: QZ_WINDOWS_PYTHON
# names the root of the target's Windows install, whose headers (include/)
# and import library (libs/python3X.lib) are enough. QZ_EXTENSION_SUFFIX, when
# empty, is what the target interpreter reports as
# importlib.machinery.EXTENSION_SUFFIXES[0] (its EXT_SUFFIX says only ".pyd").

set(QZ_EXTENSION_SUFFIX "" CACHE STRING
  "File name suffix of the extension modules, e.g. .cp36-win_amd64.pyd (empty: ask the interpreter)")
set(QZ_WINDOWS_PYTHON "" CACHE PATH
  "Root of the Windows CPython install to build against when cross compiling (holds include/ and libs/)")

if(QZ_WINDOWS_PYTHON)
  if(NOT EXISTS "${QZ_WINDOWS_PYTHON}/include/Python.h")
    message(FATAL_ERROR "QZ_WINDOWS_PYTHON=${QZ_WINDOWS_PYTHON} holds no include/Python.h")
  endif()
  # libs/ holds python3X.lib and the stable ABI's python3.lib: take the former.
  file(GLOB qz_import_libraries "${QZ_WINDOWS_PYTHON}/libs/python3[0-9]*.lib")
  if(NOT qz_import_libraries)
    message(FATAL_ERROR "QZ_WINDOWS_PYTHON=${QZ_WINDOWS_PYTHON} holds no libs/python3X.lib")
  endif()
  list(GET qz_import_libraries 0 qz_import_library)
  set(Python3_INCLUDE_DIR "${QZ_WINDOWS_PYTHON}/include" CACHE PATH "" FORCE)
  set(Python3_LIBRARY "${qz_import_library}" CACHE FILEPATH "" FORCE)
endif()

if(CMAKE_CROSSCOMPILING)
  if(NOT Python3_INCLUDE_DIR OR NOT Python3_LIBRARY)
    message(FATAL_ERROR "Cross compiling, the target's CPython is named by QZ_WINDOWS_PYTHON "
      "(or Python3_INCLUDE_DIR and Python3_LIBRARY)")
  endif()
  find_package(Python3 REQUIRED COMPONENTS Development.Module)
else()
  find_package(Python3 REQUIRED COMPONENTS Interpreter Development.Module)
endif()

if(MINGW)
  # CPython's pyconfig.h sets MS_WIN64 for MSVC only (without it the headers
  # describe 32-bit pointers), and for GCC defines hypot as _hypot, which
  # breaks <cmath>: undo that by mapping the name back.
  set(qz_python_definitions _hypot=hypot)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    list(APPEND qz_python_definitions MS_WIN64)
  endif()
  set_property(TARGET Python3::Module APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS ${qz_python_definitions})
endif()

# The suffix asked or derived is not cached, so that naming another
# interpreter takes effect.
set(qz_module_suffix "${QZ_EXTENSION_SUFFIX}")
if(NOT qz_module_suffix)
  set(qz_status 1)
  if(NOT CMAKE_CROSSCOMPILING)
    execute_process(COMMAND "${Python3_EXECUTABLE}" -c
        "import importlib.machinery as m; print(m.EXTENSION_SUFFIXES[0])"
      OUTPUT_VARIABLE qz_module_suffix OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE qz_status)
  elseif(WIN32 AND DEFINED Python3_VERSION_MINOR)
    # No interpreter to ask: CPython on Windows names its suffix after its
    # version and platform, which the headers and the toolchain give.
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
      set(qz_platform win_amd64)
    else()
      set(qz_platform win32)
    endif()
    set(qz_module_suffix ".cp${Python3_VERSION_MAJOR}${Python3_VERSION_MINOR}-${qz_platform}.pyd")
    set(qz_status 0)
  endif()
  if(NOT qz_status EQUAL 0 OR NOT qz_module_suffix)
    message(FATAL_ERROR "Cannot tell the extension modules' file name suffix: set QZ_EXTENSION_SUFFIX "
      "to the target interpreter's importlib.machinery.EXTENSION_SUFFIXES[0]")
  endif()
endif()
message(STATUS "Extension modules for CPython ${Python3_VERSION}: <name>${qz_module_suffix}")

# The wheel tag of the modules, from the version in the headers they are
# compiled against (patchlevel.h) and the suffix they are named with: the two
# must name the same CPython, or modules tagged for one interpreter would be
# built for another. QZ_WHEEL_TAG is the base wheel's tag (python-abi-platform),
# QZ_WHEEL_PLATFORM the platform part alone (empty where the project makes no
# wheels).
list(GET Python3_INCLUDE_DIRS 0 qz_python_include)
file(STRINGS "${qz_python_include}/patchlevel.h" qz_patchlevel REGEX "^#define[ \t]+PY_M(AJOR|INOR)_VERSION[ \t]")
string(REGEX MATCH "PY_MAJOR_VERSION[ \t]+([0-9]+)" qz_match "${qz_patchlevel}")
set(qz_headers_major "${CMAKE_MATCH_1}")
string(REGEX MATCH "PY_MINOR_VERSION[ \t]+([0-9]+)" qz_match "${qz_patchlevel}")
set(qz_headers_minor "${CMAKE_MATCH_1}")
if(NOT qz_headers_major OR qz_headers_minor STREQUAL "")
  message(FATAL_ERROR "${qz_python_include}/patchlevel.h names no PY_MAJOR_VERSION and PY_MINOR_VERSION")
endif()
set(qz_python_tag "cp${qz_headers_major}${qz_headers_minor}")
set(QZ_WHEEL_PLATFORM "")
if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(qz_suffix_platform win_amd64)
  else()
    set(qz_suffix_platform win32)
  endif()
  if(NOT qz_module_suffix STREQUAL ".${qz_python_tag}-${qz_suffix_platform}.pyd")
    set(qz_abi_tag "")
  elseif(qz_headers_minor LESS 8)
    set(qz_abi_tag "${qz_python_tag}m")  # pymalloc, the only build CPython < 3.8 has on Windows
  else()
    set(qz_abi_tag "${qz_python_tag}")
  endif()
  set(QZ_WHEEL_PLATFORM ${qz_suffix_platform})
else()
  if(qz_module_suffix MATCHES "^\\.cpython-${qz_headers_major}${qz_headers_minor}([a-z]*)-[^.]+\\.so$")
    set(qz_abi_tag "${qz_python_tag}${CMAKE_MATCH_1}")
  else()
    set(qz_abi_tag "")
  endif()
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    string(TOLOWER "linux_${CMAKE_SYSTEM_PROCESSOR}" QZ_WHEEL_PLATFORM)
  endif()
endif()
if(NOT qz_abi_tag OR NOT Python3_VERSION_MAJOR EQUAL qz_headers_major
   OR NOT Python3_VERSION_MINOR EQUAL qz_headers_minor)
  message(FATAL_ERROR "The extension modules' suffix ${qz_module_suffix} is not that of CPython "
    "${qz_headers_major}.${qz_headers_minor}, whose headers (${qz_python_include}) they would be compiled "
    "against: name the interpreter and its headers together (QZ_EXTENSION_SUFFIX, QZ_WINDOWS_PYTHON, "
    "Python3_EXECUTABLE)")
endif()
set(QZ_WHEEL_TAG "${qz_python_tag}-${qz_abi_tag}-${QZ_WHEEL_PLATFORM}")

# qz_extension_module(<name> <sources>...): one extension module of CPython,
# named <name><suffix>.
function(qz_extension_module name)
  Python3_add_library(${name} MODULE ${ARGN})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX "${qz_module_suffix}")
endfunction()
