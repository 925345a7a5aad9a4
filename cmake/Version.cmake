# Generates the header that carries the build settings into the code.
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/launch/build_config.h.in
               ${CMAKE_CURRENT_BINARY_DIR}/generated/build_config.h @ONLY)
