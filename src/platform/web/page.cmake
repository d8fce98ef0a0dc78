# Puts the program's JavaScript, its WebAssembly and the icon into the page template: one
# self-contained file, with a Content-Security-Policy that allows exactly its own inline blocks.
# cmake -DTEMPLATE=index.html -DSCRIPT=danglewick.js -DICON=danglewick.svg -DOUT=page.html -P page.cmake
cmake_minimum_required(VERSION 3.25) # @name@ in quotes is text, not a variable
file(READ "${TEMPLATE}" page)
file(READ "${SCRIPT}" script)
string(FIND "${script}" "</script" closing)
if(NOT closing EQUAL -1)
  message(FATAL_ERROR "${SCRIPT} contains </script and cannot be inlined")
endif()

# The WebAssembly moves from the script's data: URL to a data block that the page decodes itself:
# the URL stays, empty, so that the loader still takes the bytes it is given.
set(wasm_url "data:application/octet-stream;base64,")
string(REGEX MATCH "${wasm_url}([A-Za-z0-9+/=]+)" found "${script}")
if(NOT found)
  message(FATAL_ERROR "${SCRIPT} carries no WebAssembly as a data: URL")
endif()
set(wasm "${CMAKE_MATCH_1}")
string(REPLACE "${found}" "${wasm_url}" script "${script}")
string(REPLACE "@wasm@" "${wasm}" page "${page}")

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

# base64 of the SHA-256 of `text`, as a policy names an inline block.
function(sha256_base64 text out)
  set(digits "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
  string(SHA256 hex "${text}")
  string(APPEND hex "0000") # 32 bytes: ten groups of three and two left over, padded
  set(b64 "")
  foreach(i RANGE 0 10)
    math(EXPR at "${i} * 6")
    string(SUBSTRING "${hex}" ${at} 6 group)
    math(EXPR v "0x${group}")
    foreach(shift 18 12 6 0)
      math(EXPR d "(${v} >> ${shift}) & 63")
      string(SUBSTRING "${digits}" ${d} 1 c)
      string(APPEND b64 "${c}")
    endforeach()
  endforeach()
  string(SUBSTRING "${b64}" 0 43 b64)
  set(${out} "'sha256-${b64}='" PARENT_SCOPE)
endfunction()

# Every inline block as the browser hashes it: the text between its tags. Data blocks carry a
# type and run nothing; the policy needs no word about them.
function(inline_hashes tag out)
  set(hashes "")
  set(rest "${page}")
  while(TRUE)
    string(FIND "${rest}" "<${tag}>" start)
    if(start EQUAL -1)
      break()
    endif()
    string(LENGTH "<${tag}>" open)
    math(EXPR start "${start} + ${open}")
    string(SUBSTRING "${rest}" ${start} -1 rest)
    string(FIND "${rest}" "</${tag}>" end)
    string(SUBSTRING "${rest}" 0 ${end} body)
    sha256_base64("${body}" h)
    string(APPEND hashes " ${h}")
    string(SUBSTRING "${rest}" ${end} -1 rest)
  endwhile()
  set(${out} "${hashes}" PARENT_SCOPE)
endfunction()
inline_hashes(script scripts)
inline_hashes(style styles)

# Nothing but the page's own blocks runs; the WebAssembly may compile; the icon is a data: URL;
# served over http(s), the manifest, its icons and the service worker come from the page's
# origin. The policy is in no block, so writing it changes no hash.
set(policy "default-src 'none'"
           "script-src 'wasm-unsafe-eval'${scripts}"
           "style-src${styles}"
           "img-src 'self' data:"
           "manifest-src 'self'"
           "worker-src 'self'"
           "object-src 'none'"
           "base-uri 'none'"
           "form-action 'none'")
list(JOIN policy "; " policy)
string(REPLACE "@policy@" "${policy}" page "${page}")
file(WRITE "${OUT}" "${page}")
