# Third-party headers and libraries, all from Debian's packages.
#
# Under Emscripten, find_package finds nothing of the host, and /usr/include must never be
# on the include path (glibc's headers would shadow Emscripten's), so the header-only
# libraries are reached through a private folder of links.
if(EMSCRIPTEN)
  set(PIECES_HOST_INCLUDE "${CMAKE_BINARY_DIR}/host-include")
  file(MAKE_DIRECTORY "${PIECES_HOST_INCLUDE}")
  foreach(dir glm nlohmann)
    if(NOT EXISTS "${PIECES_HOST_INCLUDE}/${dir}")
      file(CREATE_LINK "/usr/include/${dir}" "${PIECES_HOST_INCLUDE}/${dir}" SYMBOLIC)
    endif()
  endforeach()
  add_library(pieces_deps INTERFACE)
  target_include_directories(pieces_deps SYSTEM INTERFACE "${PIECES_HOST_INCLUDE}")
else()
  find_package(glm REQUIRED)
  find_package(nlohmann_json 3.10 REQUIRED)
  add_library(pieces_deps INTERFACE)
  target_link_libraries(pieces_deps INTERFACE glm::glm nlohmann_json::nlohmann_json)
endif()
target_compile_definitions(pieces_deps INTERFACE GLM_FORCE_XYZW_ONLY GLM_ENABLE_EXPERIMENTAL
                                                 JSON_DIAGNOSTICS=1)
