# Puts the program's JavaScript (wasm inlined) into the page template: one self-contained file.
# cmake -DTEMPLATE=index.html -DSCRIPT=danglewick.js -DOUT=page.html -P page.cmake
file(READ "${TEMPLATE}" page)
file(READ "${SCRIPT}" script)
string(FIND "${script}" "</script" closing)
if(NOT closing EQUAL -1)
  message(FATAL_ERROR "${SCRIPT} contains </script and cannot be inlined")
endif()
string(REPLACE "/*@program@*/" "${script}" page "${page}")
file(WRITE "${OUT}" "${page}")
