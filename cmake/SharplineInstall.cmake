# Installs Sharpline: the program, its camera SDK libraries in a private library folder, and what
# a desktop needs to list it in its menu (desktop entry, icons, AppStream metainfo).
set(SHARPLINE_SDK_DIR ${CMAKE_INSTALL_LIBDIR}/sharpline)
set(SHARPLINE_APP_ID io.sharpline.Sharpline)

# The installed program finds its SDK folder from its own location, so any prefix works.
file(RELATIVE_PATH SHARPLINE_BIN_TO_SDK ${CMAKE_INSTALL_FULL_BINDIR}
  ${CMAKE_INSTALL_PREFIX}/${SHARPLINE_SDK_DIR})
target_compile_definitions(sharpline_core PRIVATE SHARPLINE_SDK_FOLDER="${SHARPLINE_BIN_TO_SDK}")

# Installs a camera SDK library into the private folder, below `subdir` when one is given. Use
# the subfolder the library has below bin/ in the build tree, so that one relative name
# (e.g. "sdk-gphoto2/libQXSDK.so") finds it in both places.
function(sharpline_install_camera_sdk target)
  set(destination ${SHARPLINE_SDK_DIR})
  if(ARGC GREATER 1)
    set(destination ${destination}/${ARGV1})
  endif()
  install(TARGETS ${target} LIBRARY DESTINATION ${destination} COMPONENT sharpline)
endfunction()

if(TARGET Sharpline)
  install(TARGETS Sharpline RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT sharpline)
endif()
if(TARGET QXSDK)
  sharpline_install_camera_sdk(QXSDK)
endif()
if(TARGET QXSDK_gphoto2)
  sharpline_install_camera_sdk(QXSDK_gphoto2 sdk-gphoto2)
endif()

install(FILES ${PROJECT_SOURCE_DIR}/packaging/${SHARPLINE_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT sharpline)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/${SHARPLINE_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT sharpline)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/icons/${SHARPLINE_APP_ID}.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT sharpline)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/icons/${SHARPLINE_APP_ID}.png
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps COMPONENT sharpline)
