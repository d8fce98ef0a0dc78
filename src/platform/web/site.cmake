# Copies the files of a page, paths kept, into a folder of their own.
# cmake -DFROM=build/web -DTO=build/site -DFILES="index.html;icons/..." -P site.cmake
cmake_minimum_required(VERSION 3.25)
foreach(f ${FILES})
  get_filename_component(dir "${TO}/${f}" DIRECTORY)
  file(COPY "${FROM}/${f}" DESTINATION "${dir}")
endforeach()
