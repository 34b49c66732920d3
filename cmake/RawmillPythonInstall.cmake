# Installs the Python package rawmill into the Python package folder under the prefix. Debian's
# interpreter looks in lib/python3/dist-packages under /usr (where python3-rawmill puts it) and
# in lib/python3.X/dist-packages under other prefixes (/usr/local); other systems' in their
# prefix scheme's folder. The extension finds librawmill relative to itself, so the install can
# move.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
math(EXPR RAWMILL_PYTHON_NEXT_MINOR "${Python3_VERSION_MINOR} + 1")
execute_process(COMMAND ${Python3_EXECUTABLE} -c [[
import sys, sysconfig
if "deb_system" in sysconfig.get_scheme_names():
    print("lib/python3/dist-packages" if sys.argv[1] == "/usr" else
          "lib/python%d.%d/dist-packages" % sys.version_info[:2])
else:
    print(sysconfig.get_path("platlib", "posix_prefix", vars={"platbase": ".", "base": "."}))
]] ${CMAKE_INSTALL_PREFIX}
  OUTPUT_VARIABLE RAWMILL_PYTHON_DEFAULT_DIR OUTPUT_STRIP_TRAILING_WHITESPACE
  COMMAND_ERROR_IS_FATAL ANY)
cmake_path(NORMAL_PATH RAWMILL_PYTHON_DEFAULT_DIR)
set(RAWMILL_PYTHON_INSTALL_DIR ${RAWMILL_PYTHON_DEFAULT_DIR} CACHE STRING
  "Where the Python package rawmill is installed, relative to the prefix")

set(RAWMILL_PYTHON_PACKAGE ${RAWMILL_PYTHON_INSTALL_DIR}/rawmill)
file(RELATIVE_PATH RAWMILL_PYTHON_TO_LIB ${CMAKE_INSTALL_PREFIX}/${RAWMILL_PYTHON_PACKAGE}
  ${CMAKE_INSTALL_FULL_LIBDIR})
set_target_properties(rawmill_python PROPERTIES INSTALL_RPATH "$ORIGIN/${RAWMILL_PYTHON_TO_LIB}")
install(TARGETS rawmill_python LIBRARY DESTINATION ${RAWMILL_PYTHON_PACKAGE}
  COMPONENT python3-rawmill)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/python/rawmill/ DESTINATION ${RAWMILL_PYTHON_PACKAGE}
  COMPONENT python3-rawmill FILES_MATCHING PATTERN "*.py" PATTERN "*.pyi" PATTERN "py.typed"
  PATTERN "__pycache__" EXCLUDE)
