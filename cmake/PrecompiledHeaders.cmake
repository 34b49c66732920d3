# Precompiled headers for the Qt test programs and the program's core (SHARPLINE_PCH, used by
# CI): most of such a file's compile time is spent parsing Qt, so Qt is parsed once and reused by
# every Qt test program, in whatever folder it was added. GoogleTest programs go without: with
# GCC 12 a precompiled GoogleTest header turns on false -Warray-bounds reports in test code.

function(sharpline_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    sharpline_targets_below(${sub} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The first target of a kind makes its header; the others take it from there.
function(sharpline_precompile target kind)
  get_property(owner GLOBAL PROPERTY SHARPLINE_PCH_${kind})
  if(owner)
    target_precompile_headers(${target} REUSE_FROM ${owner})
    return()
  endif()
  set_property(GLOBAL PROPERTY SHARPLINE_PCH_${kind} ${target})
  if(kind STREQUAL "qttest")
    target_precompile_headers(${target} PRIVATE
      "$<$<COMPILE_LANGUAGE:CXX>:<QtTest$<ANGLE-R>>"
      "$<$<COMPILE_LANGUAGE:CXX>:<QtWidgets$<ANGLE-R>>")
  else()
    target_precompile_headers(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:<QtWidgets$<ANGLE-R>>")
  endif()
endfunction()

if(SHARPLINE_PCH)
  set(pch_targets)
  if(TARGET sharpline_core)
    sharpline_precompile(sharpline_core qtwidgets)
  endif()
  if(SHARPLINE_BUILD_TESTS)
    sharpline_targets_below(${PROJECT_SOURCE_DIR}/tests pch_targets)
  endif()
  foreach(target ${pch_targets})
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "EXECUTABLE")
      continue()
    endif()
    get_target_property(libraries ${target} LINK_LIBRARIES)
    if("Qt6::Test" IN_LIST libraries AND "sharpline_core" IN_LIST libraries)
      sharpline_precompile(${target} qttest)
    endif()
  endforeach()
endif()
