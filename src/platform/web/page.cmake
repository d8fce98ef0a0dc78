# Puts the program's JavaScript (wasm inlined) and the icon into the page template: one
# self-contained file.
# cmake -DTEMPLATE=index.html -DSCRIPT=danglewick.js -DICON=danglewick.svg -DOUT=page.html -P page.cmake
cmake_minimum_required(VERSION 3.25) # @name@ in quotes is text, not a variable
file(READ "${TEMPLATE}" page)
file(READ "${SCRIPT}" script)
string(FIND "${script}" "</script" closing)
if(NOT closing EQUAL -1)
  message(FATAL_ERROR "${SCRIPT} contains </script and cannot be inlined")
endif()

# The icon as a data: URL: without its XML declaration and comments, on one line, and with the
# characters that a URL or the attribute's quotes would misread escaped.
file(READ "${ICON}" icon)
string(REGEX REPLACE "<\\?xml[^>]*>" "" icon "${icon}")
string(REGEX REPLACE "<!--([^-]|-[^-])*-->" "" icon "${icon}")
string(REGEX REPLACE "[ \t\r\n]+" " " icon "${icon}")
string(STRIP "${icon}" icon)
foreach(pair "%;%25" "#;%23" "<;%3C" ">;%3E" "\";'" "&;%26")
  list(GET pair 0 from)
  list(GET pair 1 to)
  string(REPLACE "${from}" "${to}" icon "${icon}")
endforeach()

string(REPLACE "@icon@" "data:image/svg+xml,${icon}" page "${page}")
string(REPLACE "/*@program@*/" "${script}" page "${page}")
file(WRITE "${OUT}" "${page}")
