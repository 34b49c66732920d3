# Installs Rawmill for other programs to link: the library (runtime and development parts), its
# CMake package (find_package(Rawmill) -> Rawmill::rawmill), its pkg-config file, and the tool.
include(CMakePackageConfigHelpers)

set(RAWMILL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Rawmill)

install(TARGETS rawmill EXPORT RawmillTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT rawmill NAMELINK_COMPONENT rawmill-dev
  FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT rawmill-dev)
install(EXPORT RawmillTargets NAMESPACE Rawmill:: DESTINATION ${RAWMILL_CMAKE_DIR}
  COMPONENT rawmill-dev)

configure_package_config_file(${PROJECT_SOURCE_DIR}/packaging/RawmillConfig.cmake.in
  ${PROJECT_BINARY_DIR}/packaging/RawmillConfig.cmake INSTALL_DESTINATION ${RAWMILL_CMAKE_DIR})
# A new minor version only adds; a new major one breaks callers.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/packaging/RawmillConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/packaging/RawmillConfig.cmake
  ${PROJECT_BINARY_DIR}/packaging/RawmillConfigVersion.cmake
  DESTINATION ${RAWMILL_CMAKE_DIR} COMPONENT rawmill-dev)

# The .pc file names the prefix it is installed under (cmake --install --prefix, CPack's), so it
# is written at install time; a relative prefix would defeat pkg-config's system-folder filter.
set(RAWMILL_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
set(RAWMILL_INSTALL_PREFIX "@RAWMILL_INSTALL_PREFIX@")
configure_file(${PROJECT_SOURCE_DIR}/packaging/rawmill.pc.in
  ${PROJECT_BINARY_DIR}/packaging/rawmill.pc.in @ONLY)
install(CODE "
  set(RAWMILL_INSTALL_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  configure_file(\"${PROJECT_BINARY_DIR}/packaging/rawmill.pc.in\"
    \"${PROJECT_BINARY_DIR}/packaging/rawmill.pc\" @ONLY)" COMPONENT rawmill-dev)
install(FILES ${PROJECT_BINARY_DIR}/packaging/rawmill.pc DESTINATION ${RAWMILL_PC_DIR}
  COMPONENT rawmill-dev)

# The tool finds the library it was built with even when installed under another prefix.
file(RELATIVE_PATH RAWMILL_BIN_TO_LIB ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
set_target_properties(rawmill_tool PROPERTIES INSTALL_RPATH "$ORIGIN/${RAWMILL_BIN_TO_LIB}")
install(TARGETS rawmill_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT rawmill-tool)

configure_file(${PROJECT_SOURCE_DIR}/packaging/rawmill.1.in ${PROJECT_BINARY_DIR}/packaging/rawmill.1
  @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/rawmill.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
  COMPONENT rawmill-tool)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/rawmill.bash-completion
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME rawmill
  COMPONENT rawmill-tool)
