# Writes the service worker for the files of one build: its name is a hash of their contents, so
# any change to any of them makes a new worker and a new cache.
# cmake -DTEMPLATE=serviceworker.js -DDIR=build/web -DFILES="index.html;..." -DOUT=... -P offline.cmake
cmake_minimum_required(VERSION 3.25) # @name@ in quotes is text, not a variable
set(hashes "")
set(quoted "")
foreach(f ${FILES})
  file(SHA256 "${DIR}/${f}" h)
  string(APPEND hashes "${h} ${f}\n")
  list(APPEND quoted "\"${f}\"")
endforeach()
string(SHA256 build "${hashes}")
string(SUBSTRING "${build}" 0 16 build)
list(JOIN quoted ", " quoted)
file(READ "${TEMPLATE}" worker)
string(REPLACE "@build@" "${build}" worker "${worker}")
string(REPLACE "@files@" "${quoted}" worker "${worker}")
file(WRITE "${OUT}" "${worker}")
