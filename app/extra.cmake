# The SDK binding takes its function types from the simulated SDK's public header.
target_include_directories(sharpline_core PUBLIC ${CMAKE_SOURCE_DIR}/sdk-sim/include)
