# Debian packages from the install components: cpack -G DEB in a build configured with
# -DCMAKE_INSTALL_PREFIX=/usr (scripts/package does this).
set(CPACK_PACKAGE_NAME sharpline)
set(CPACK_PACKAGE_VENDOR "Sharpline developers")
set(CPACK_PACKAGE_CONTACT "Sharpline developers <sharpline@localhost>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL rawmill rawmill-dev rawmill-tool)
if(SHARPLINE_BUILD_PYTHON)
  list(APPEND CPACK_COMPONENTS_ALL python3-rawmill)
endif()
if(SHARPLINE_BUILD_APP)
  list(APPEND CPACK_COMPONENTS_ALL sharpline)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The development files and the tool need the library package of the same version.
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# dpkg-shlibdeps works out the libraries every binary links (Qt, libjpeg, libpng, ...).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The tool's librawmill comes from its sibling package (a component dependency), not the system.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})

set(CPACK_DEBIAN_RAWMILL_PACKAGE_NAME librawmill1)
set(CPACK_DEBIAN_RAWMILL_PACKAGE_SECTION libs)
# A shlibs file, so packages built against the library depend on it by SONAME.
set(CPACK_DEBIAN_RAWMILL_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_RAWMILL_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_COMPONENT_RAWMILL_DESCRIPTION
  "RAW picture development library\n The shared library librawmill develops one camera RAW picture into RGB through\n one C export, Pixora_DevelopV27.")

set(CPACK_DEBIAN_RAWMILL-DEV_PACKAGE_NAME librawmill-dev)
set(CPACK_DEBIAN_RAWMILL-DEV_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_RAWMILL-DEV_DEPENDS rawmill)
set(CPACK_COMPONENT_RAWMILL-DEV_DESCRIPTION
  "RAW picture development library - development files\n The C header, the CMake package (find_package(Rawmill)) and the pkg-config file\n (rawmill.pc) for programs that link librawmill.")

set(CPACK_DEBIAN_RAWMILL-TOOL_PACKAGE_NAME rawmill)
set(CPACK_DEBIAN_RAWMILL-TOOL_PACKAGE_SECTION graphics)
set(CPACK_COMPONENT_RAWMILL-TOOL_DEPENDS rawmill)
set(CPACK_COMPONENT_RAWMILL-TOOL_DESCRIPTION
  "command-line RAW picture developer\n rawmill develops RAW pictures to PNG, TIFF or PPM through librawmill, shows\n what a container holds and writes synthetic RAW pictures.")

set(CPACK_DEBIAN_PYTHON3-RAWMILL_PACKAGE_NAME python3-rawmill)
set(CPACK_DEBIAN_PYTHON3-RAWMILL_PACKAGE_SECTION python)
set(CPACK_COMPONENT_PYTHON3-RAWMILL_DEPENDS rawmill)
# The extension is built for one interpreter's ABI; numpy is imported, not linked; Dask is only
# for batches on a cluster.
set(CPACK_DEBIAN_PYTHON3-RAWMILL_PACKAGE_DEPENDS "python3 (>= ${Python3_VERSION_MAJOR}.\
${Python3_VERSION_MINOR}), python3 (<< ${Python3_VERSION_MAJOR}.${RAWMILL_PYTHON_NEXT_MINOR}), \
python3-numpy")
set(CPACK_DEBIAN_PYTHON3-RAWMILL_PACKAGE_SUGGESTS python3-distributed)
set(CPACK_COMPONENT_PYTHON3-RAWMILL_DESCRIPTION
  "RAW picture development library - Python module\n The Python module rawmill develops RAW pictures into numpy arrays through\n librawmill, reads container facts and sensor planes, and develops batches of\n files to pictures on a thread pool or a Dask cluster.")

set(CPACK_DEBIAN_SHARPLINE_PACKAGE_NAME sharpline)
set(CPACK_DEBIAN_SHARPLINE_PACKAGE_SECTION graphics)
# Qt loads its X11 platform plug-in at run time, so no linked library names it.
set(CPACK_DEBIAN_SHARPLINE_PACKAGE_DEPENDS qt6-qpa-plugins)
set(CPACK_COMPONENT_SHARPLINE_DESCRIPTION
  "focus aid for a tethered camera\n Sharpline fires test shots, fetches each picture and shows it pixel for pixel\n at the same scroll position, with a magnifier and a history of the last\n three magnified views. It comes with a simulated camera.")

include(CPack)
