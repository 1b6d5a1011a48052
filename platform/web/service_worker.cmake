# Writes the service worker of a browser build: sw.js, from the template beside this script,
# with its cache named by a hash of the files it caches. The name thus changes whenever one
# of those files changes, and only then, so a returning player's browser installs the new
# worker (sw.js differs) and fetches the new files into a new cache, and a rebuild of
# identical files leaves the players' caches alone.
#   cmake -DPIECES_WEB_DIR=build/web/web -P service_worker.cmake
if(NOT DEFINED PIECES_WEB_DIR)
  message(FATAL_ERROR "service_worker.cmake: PIECES_WEB_DIR (the built site's folder) is not set")
endif()
get_filename_component(PIECES_WEB_DIR "${PIECES_WEB_DIR}" ABSOLUTE)

# Every file of the site but the worker itself; "./" stands for index.html too.
set(files index.html pieces.js pieces.wasm pieces.data manifest.webmanifest icon.svg)

set(digests "")
set(list "'./'")
foreach(file IN LISTS files)
  set(path "${PIECES_WEB_DIR}/${file}")
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "service_worker.cmake: ${path}: the file to cache is missing")
  endif()
  if(file STREQUAL "pieces.js")
    # The file packager writes a new random package id into the program at every link. Only
    # Emscripten's own IndexedDB cache of the data reads it, and this build does not use that
    # cache, so the id is left out: relinking unchanged code and data keeps the name.
    file(READ "${path}" program)
    # (The closure compiler writes the key without its quotes.)
    string(REGEX REPLACE "\"?package_uuid\"?:\"[0-9a-f-]*\"" "package_uuid:\"\"" program
                         "${program}")
    string(SHA256 digest "${program}")
  else()
    file(SHA256 "${path}" digest)
  endif()
  string(APPEND digests "${file} ${digest}\n")
  string(APPEND list ", '${file}'")
endforeach()
string(SHA256 hash "${digests}")
string(SUBSTRING "${hash}" 0 16 PIECES_CACHE_HASH)
set(PIECES_CACHED_FILES "${list}")

# The worker as served: the template without its comment lines and indentation (they are
# for its readers). file(CONFIGURE), like configure_file, leaves an unchanged worker untouched.
file(READ "${CMAKE_CURRENT_LIST_DIR}/sw.js" worker)
string(REGEX REPLACE "(^|\n)[ ]*//[^\n]*" "" worker "${worker}")
string(REGEX REPLACE "\n[ ]+" "\n" worker "${worker}")
string(REGEX REPLACE "^\n+" "" worker "${worker}")
file(CONFIGURE OUTPUT "${PIECES_WEB_DIR}/sw.js" CONTENT "${worker}" @ONLY)
